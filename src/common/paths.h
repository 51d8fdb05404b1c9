#pragma once
// Paths to and from UTF-8 text. Arguments, documents, job files and messages
// hold UTF-8 on every platform; Windows' own narrow conversions would go
// through its ANSI code page and lose every character that page cannot hold
// (a project "Łódź" became "Lódz"). Elsewhere the bytes pass unchanged.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

std::filesystem::path path_from_utf8(std::string_view utf8);
std::string utf8_of(const std::filesystem::path& p);

// The program's arguments, argv[0] included, as UTF-8: on Windows taken from
// the wide command line, which holds every character; elsewhere as given.
std::vector<std::string> utf8_arguments(int argc, char** argv);

// The folder the running program lies in.
std::filesystem::path program_folder(const char* argv0);

}  // namespace quorvel
