// Started by the tests of Start_Program: writes what it was started with into
// probe.txt in its working folder (its arguments, that folder, two variables), as UTF-8.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/paths.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {
std::string variable(const char* name) {
#ifdef _WIN32
    const std::wstring wide(name, name + std::char_traits<char>::length(name));
    const wchar_t* v = _wgetenv(wide.c_str());
    return v ? quorvel::utf8_of(std::filesystem::path(v)) : "<unset>";
#else
    const char* v = std::getenv(name);
    return v ? v : "<unset>";
#endif
}
}  // namespace

int main(int argc, char** argv) {
    const auto args = quorvel::utf8_arguments(argc, argv);
    std::ofstream out("probe.txt", std::ios::binary);
    out << args.size() - 1;
    for (std::size_t i = 1; i < args.size(); ++i) out << ':' << args[i];
    out << '\n' << quorvel::utf8_of(std::filesystem::current_path()) << '\n';
    for (const char* name : {"QUORVEL_PROBE_SET", "QUORVEL_PROBE_GONE"}) out << name << '=' << variable(name) << '\n';
    return 0;
}
