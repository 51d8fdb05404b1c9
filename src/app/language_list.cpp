/*
 * Lists the writable, plain ".lng" files of a folder in case-blind order, then cuts that list into
 * pages of kLanguagesPerPage slots, where each slot gives a language name without its extension.
 * flag_file picks the picture shown for a name. language_page and language_at index the vector
 * that list_language_files returns, so both must be given that same sorted vector for pages and
 * slots to agree.
 */
#include "app/language_list.h"

#include <algorithm>
#include <system_error>

#include "common/text.h"

namespace quorvel {
namespace fs = std::filesystem;

namespace {
bool less_ignoring_case(const std::string& a, const std::string& b) {
    // Only ASCII letters are folded, so names that differ in other characters keep their byte
    // order.
    return to_upper_ascii(a) < to_upper_ascii(b);
}

// Exactly ".lng": the language is loaded as <name>.lng, so on a file system that
// tells letter case apart a "Deutsch.LNG" could be chosen but never loaded.
bool ends_with_lng(const std::string& name) {
    return name.size() >= 4 && std::string_view(name).substr(name.size() - 4) == ".lng";
}
}  // namespace

void sort_ignoring_case(std::vector<std::string>& names) {
    // A stable sort keeps names that compare equal, such as "abc.lng" and "ABC.lng", in the order
    // the folder gave them.
    std::stable_sort(names.begin(), names.end(), less_ignoring_case);
}

std::vector<std::string> list_language_files(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    // Any error while opening or advancing the folder ends the loop and keeps what was found so
    // far; a missing folder gives an empty list.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code st_ec;
        // symlink_status: a link is not listed, whatever it points to.
        const fs::file_status st = it->symlink_status(st_ec);
        if (st_ec || !fs::is_regular_file(st)) continue;
        // A file without owner write permission is skipped even when it is readable.
        if ((st.permissions() & fs::perms::owner_write) == fs::perms::none) continue;
        const auto u8 = it->path().filename().u8string();
        std::string name(u8.begin(), u8.end());
        if (ends_with_lng(name)) names.push_back(std::move(name));
    }
    sort_ignoring_case(names);
    return names;
}

// Rounds up: 7 files give (7 + 5) / 6 = 2 pages, and 6 files give 1.
int language_page_count(int files) { return (files + kLanguagesPerPage - 1) / kLanguagesPerPage; }

std::string language_at(const std::vector<std::string>& files, int page, int slot) {
    if (page < 1 || slot < 1 || slot > kLanguagesPerPage) return {};
    // Page 2, slot 3 gives position (2 - 1) * 6 + 3 - 1 = 8, the ninth file.
    const std::size_t pos = static_cast<std::size_t>((page - 1) * kLanguagesPerPage + slot - 1);
    if (pos >= files.size()) return {};
    const std::string& f = files[pos];
    return f.substr(0, f.size() >= 4 ? f.size() - 4 : 0);
}

std::vector<std::string> language_page(const std::vector<std::string>& files, int page) {
    std::vector<std::string> names;
    if (page < 1) return names;
    const int first = (page - 1) * kLanguagesPerPage;
    // On a page past the end, n is zero or negative, so the page comes back empty.
    const int n = std::min<int>(kLanguagesPerPage, static_cast<int>(files.size()) - first);
    for (int slot = 1; slot <= n; ++slot) names.push_back(language_at(files, page, slot));
    return names;
}

fs::path flag_file(const fs::path& folder, const std::string& name) {
    std::error_code ec;
    fs::path own = folder / fs::u8path(name + ".bmp");
    // exists with an error code returns false on failure, so an unreadable path is treated like a
    // missing one.
    if (fs::exists(own, ec)) return own;
    fs::path fallback = folder / Default_Flag_File;
    if (fs::exists(fallback, ec)) return fallback;
    return {};
}

}  // namespace quorvel
