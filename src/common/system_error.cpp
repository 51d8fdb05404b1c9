/*
 * Turns system error codes into readable text. On Windows, FormatMessageW supplies the text, the
 * code number is appended, and Winsock is started once per process through a function-local
 * static. Elsewhere, socket errors are worded by strerror and starting sockets does nothing.
 */
#include "common/system_error.h"

#ifdef _WIN32
#include <winsock2.h>
#include <windows.h>

#include "common/paths.h"
#else
#include <cerrno>
#include <cstring>
#endif

namespace quorvel {

#ifdef _WIN32

// With ALLOCATE_BUFFER the system allocates the text itself, so it is freed with LocalFree once
// copied. Trailing CR, LF and blanks are stripped so the "(error N)" suffix follows the sentence
// directly. A code with no system text gives "unknown error (error N)".
std::string windows_error_text(unsigned long code) {
    wchar_t* text = nullptr;
    const DWORD n = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring wide = n && text ? std::wstring(text, n) : std::wstring();
    if (text) ::LocalFree(text);
    while (!wide.empty() && (wide.back() == L'\r' || wide.back() == L'\n' || wide.back() == L' ')) wide.pop_back();
    // The wide text converts through UTF-8, never the ANSI code page.
    std::string out = utf8_of(std::filesystem::path(wide));
    if (out.empty()) out = "unknown error";
    return out + " (error " + std::to_string(code) + ")";
}

void start_sockets() {
    struct Started {
        Started() {
            WSADATA d;
            ::WSAStartup(MAKEWORD(2, 2), &d);
        }
    };
    // The static is built on the first call only, so WSAStartup runs once however many parts call
    // this.
    static Started once;
}

std::string socket_error_text(int code) { return windows_error_text(static_cast<unsigned long>(code)); }

std::string last_socket_error() { return socket_error_text(::WSAGetLastError()); }

#else

void start_sockets() {}

std::string socket_error_text(int code) { return std::strerror(code); }

std::string last_socket_error() { return socket_error_text(errno); }

#endif

}  // namespace quorvel
