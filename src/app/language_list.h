#pragma once
// The language files offered by the options dialog: which files are listed, in
// what order, how they fall into pages of six and which flag each one shows.
#include <filesystem>
#include <string>
#include <vector>

namespace quorvel {

inline constexpr int kLanguagesPerPage = 6;
inline constexpr const char* Default_Flag_File = "DefaultFlag.bmp";

// File names (with ".lng") of the language files in `folder`, sorted ignoring
// letter case. Only plain files are listed: not links, and not read-only files.
std::vector<std::string> list_language_files(const std::filesystem::path& folder);

// Sorts names alphabetically ignoring ASCII letter case (stable for equal names).
void sort_ignoring_case(std::vector<std::string>& names);

// (files + 5) div 6: zero files give zero pages.
int language_page_count(int files);

// Language names (file names without their last four characters) shown on page
// `page` (from 1): list positions 6(page-1)+1 .. 6*page.
std::vector<std::string> language_page(const std::vector<std::string>& files, int page);

// The language name of slot `slot` (1..6) on page `page`; empty when the slot is empty.
std::string language_at(const std::vector<std::string>& files, int page, int slot);

// <name>.bmp when it exists, else DefaultFlag.bmp when that exists, else empty.
std::filesystem::path flag_file(const std::filesystem::path& folder, const std::string& name);

}  // namespace quorvel
