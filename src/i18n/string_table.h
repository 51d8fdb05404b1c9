#pragma once
// The indexed table of every text the user sees. Entry n is read by its index
// at the moment of use, so a language switch reaches every later message.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace quorvel {

constexpr int String_Table_Size = 4200;

// The entry by which a language file names the locale of Qt's own texts
// (standard buttons, shortcut names): "de", "it"; "en" in English.
inline constexpr int Entry_Qt_Locale = 3070;

// Built-in English default of entry n (" " for entries this product never shows).
std::string_view default_text(int n);

class StringTable {
public:
    // Created empty; build_defaults() fills it.
    StringTable() = default;

    // Clears the table and fills it with the English defaults.
    void build_defaults();

    // Entry n as UTF-8; an index outside the table reads as the empty text.
    const std::string& operator[](int n) const;
    std::string text(int n) const { return (*this)[n]; }
    void set(int n, std::string text);
    int size() const { return static_cast<int>(entries_.size()); }

private:
    std::vector<std::string> entries_;
};

// Fills %1 ... %9 of `pattern` with `args` in order; "%%" gives "%".
std::string fill_in(std::string_view pattern, const std::vector<std::string>& args);

}  // namespace quorvel
