/*
 * Holds every entry in a vector that build_defaults fills to String_Table_Size. Reads outside the
 * table give an empty text and writes outside it are ignored.
 */
#include "i18n/string_table.h"

namespace quorvel {

void StringTable::build_defaults() {
    entries_.clear();
    entries_.reserve(String_Table_Size);
    for (int n = 0; n < String_Table_Size; ++n) entries_.emplace_back(default_text(n));
}

const std::string& StringTable::operator[](int n) const {
    // Static, so the returned reference stays valid; it also serves a table not yet built.
    static const std::string empty;
    if (n < 0 || n >= size()) return empty;
    return entries_[static_cast<std::size_t>(n)];
}

void StringTable::set(int n, std::string text) {
    if (n >= 0 && n < size()) entries_[static_cast<std::size_t>(n)] = std::move(text);
}

std::string fill_in(std::string_view pattern, const std::vector<std::string>& args) {
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size()) {
            const char next = pattern[i + 1];
            if (next == '%') {
                out += '%';
                ++i;
                continue;
            }
            // Only one digit is read: "%10" gives args[0] followed by "0". A "%n" with no matching
            // argument is copied as written.
            if (next >= '1' && next <= '9' && static_cast<std::size_t>(next - '1') < args.size()) {
                out += args[static_cast<std::size_t>(next - '1')];
                ++i;
                continue;
            }
        }
        out += pattern[i];
    }
    return out;
}

}  // namespace quorvel
