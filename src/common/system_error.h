#pragma once
// Errors worded by the system. Windows' socket calls leave their error with Winsock,
// not in errno: strerror(errno) after one of them names some other, older error.
#include <string>

namespace quorvel {

// Windows wants Winsock started once in a process before its first socket call; elsewhere
// there is nothing to start. Every part that opens a socket calls this first.
void start_sockets();

// The error of the last failed socket call on this thread, worded by the system.
std::string last_socket_error();

// A socket error number (errno, or WSAGetLastError on Windows) as the system words it.
std::string socket_error_text(int code);

#ifdef _WIN32
// A Windows error code (GetLastError, WSAGetLastError) as the system words it, as UTF-8,
// with the number after it: "Access is denied. (error 5)".
std::string windows_error_text(unsigned long code);
#endif

}  // namespace quorvel
