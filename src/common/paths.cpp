/*
 * Converts between paths and UTF-8 through char8_t strings; on Windows it also reads the arguments
 * and the program's path through wide system calls.
 */
#include "common/paths.h"

#include <system_error>

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#endif

namespace quorvel {
namespace fs = std::filesystem;

fs::path path_from_utf8(std::string_view utf8) {
    return fs::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

std::string utf8_of(const fs::path& p) {
    const std::u8string u = p.u8string();
    return std::string(reinterpret_cast<const char*>(u.data()), u.size());
}

#ifdef _WIN32

namespace {
std::string utf8_of_wide(const wchar_t* w) {
    // With length -1 the first call returns the size needed including the terminator, so 1 or less
    // means an empty string or a failed conversion.
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return {};
    std::string out(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, w, -1, out.data(), n, nullptr, nullptr);
    out.pop_back();  // the terminating 0
    return out;
}
}  // namespace

std::vector<std::string> utf8_arguments(int argc, char** argv) {
    int n = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &n);
    // When the wide command line cannot be split, or gives a count other than argc, the narrow
    // arguments are returned as given.
    if (!wide || n != argc) {
        if (wide) ::LocalFree(wide);
        return {argv, argv + argc};
    }
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.push_back(utf8_of_wide(wide[i]));
    ::LocalFree(wide);
    return out;
}

fs::path program_folder(const char* argv0) {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) break;
        // A result as long as the buffer means the name was cut off, so the buffer doubles and the
        // call repeats.
        if (n < buffer.size()) return fs::path(buffer.substr(0, n)).parent_path();
        buffer.resize(buffer.size() * 2);
    }
    // Failing that, argv0 is made absolute against the current folder, and the error code keeps a
    // failure from throwing.
    std::error_code ec;
    return fs::absolute(argv0, ec).parent_path();
}

#else

std::vector<std::string> utf8_arguments(int argc, char** argv) { return {argv, argv + argc}; }

fs::path program_folder(const char* argv0) {
    std::error_code ec;
    auto self = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) return self.parent_path();
    return fs::absolute(argv0, ec).parent_path();
}

#endif

}  // namespace quorvel
