#pragma once
// Errors worded by the system. Windows' socket calls leave their error with Winsock,
// not in errno: strerror(errno) after one of them names some other, older error.
#include <string>

namespace quorvel {

// The error of the last failed socket call on this thread, worded by the system.
std::string last_socket_error();

#ifdef _WIN32
// A Windows error code (GetLastError, WSAGetLastError) as the system words it, as UTF-8,
// with the number after it: "Access is denied. (error 5)".
std::string windows_error_text(unsigned long code);
#endif

}  // namespace quorvel
