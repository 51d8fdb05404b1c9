#include "image/image_records.h"

namespace quorvel::image {

namespace {
struct TypeCode {
    std::string_view name;
    std::uint32_t code;
};
// Codes 12 and 13 belong to types this gateway does not publish.
constexpr TypeCode kTypeCodes[] = {
    {"Boolean", 0}, {"Signed Byte", 1}, {"Byte", 2},        {"Int16", 3},  {"UInt16", 4},
    {"Int32", 5},   {"UInt32", 6},      {"Int64", 7},       {"UInt64", 8}, {"Float", 9},
    {"Double", 10}, {"String", 11},     {"ByteString", 14},
};

// Appends the UTF-16 code units of one UTF-8 sequence starting at s[i]; returns
// the number of bytes used. A malformed sequence counts as one U+FFFD.
std::size_t decode_utf8(std::string_view s, std::size_t i, char16_t units[2], int& n_units) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    auto cont = [&](std::size_t k) {
        return i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
    };
    auto bits = [&](std::size_t k) {
        return static_cast<char32_t>(static_cast<unsigned char>(s[i + k]) & 0x3F);
    };
    char32_t cp = 0xFFFD;
    std::size_t used = 1;
    if (b0 < 0x80) {
        cp = b0;
    } else if (b0 >= 0xC2 && b0 < 0xE0 && cont(1)) {
        cp = (static_cast<char32_t>(b0 & 0x1F) << 6) | bits(1);
        used = 2;
    } else if (b0 >= 0xE0 && b0 < 0xF0 && cont(1) && cont(2)) {
        cp = (static_cast<char32_t>(b0 & 0x0F) << 12) | (bits(1) << 6) | bits(2);
        used = 3;
        if (cp < 0x800 || (cp >= 0xD800 && cp < 0xE000)) cp = 0xFFFD;
    } else if (b0 >= 0xF0 && b0 < 0xF5 && cont(1) && cont(2) && cont(3)) {
        cp = (static_cast<char32_t>(b0 & 0x07) << 18) | (bits(1) << 12) | (bits(2) << 6) | bits(3);
        used = 4;
        if (cp < 0x10000 || cp > 0x10FFFF) cp = 0xFFFD;
    }
    if (cp >= 0x10000) {
        cp -= 0x10000;
        units[0] = static_cast<char16_t>(0xD800 + (cp >> 10));
        units[1] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        n_units = 2;
    } else {
        units[0] = static_cast<char16_t>(cp);
        n_units = 1;
    }
    return used;
}
}  // namespace

std::uint32_t Data_Type_Code(std::string_view type_text) {
    for (const auto& t : kTypeCodes)
        if (t.name == type_text) return t.code;
    return 0;
}

std::string_view data_type_name(std::uint32_t code) {
    for (const auto& t : kTypeCodes)
        if (t.code == code) return t.name;
    return {};
}

std::string to_device_text(std::string_view utf8, std::size_t max_units) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size() && out.size() < max_units) {
        char16_t units[2];
        int n = 0;
        i += decode_utf8(utf8, i, units, n);
        for (int k = 0; k < n && out.size() < max_units; ++k)
            out.push_back(static_cast<char>(units[k] & 0xFF));
    }
    return out;
}

std::string device_text_to_utf8(std::string_view device_bytes) {
    std::string out;
    out.reserve(device_bytes.size());
    for (char c : device_bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            out.push_back(c);
        } else {
            out.push_back(static_cast<char>(0xC0 | (b >> 6)));
            out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
        }
    }
    return out;
}

}  // namespace quorvel::image
