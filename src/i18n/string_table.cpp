#include "i18n/string_table.h"

namespace quorvel {

void StringTable::build_defaults() {
    entries_.clear();
    entries_.reserve(String_Table_Size);
    for (int n = 0; n < String_Table_Size; ++n) entries_.emplace_back(default_text(n));
}

const std::string& StringTable::operator[](int n) const {
    static const std::string empty;
    if (n < 0 || n >= size()) return empty;
    return entries_[static_cast<std::size_t>(n)];
}

void StringTable::set(int n, std::string text) {
    if (n >= 0 && n < size()) entries_[static_cast<std::size_t>(n)] = std::move(text);
}

}  // namespace quorvel
