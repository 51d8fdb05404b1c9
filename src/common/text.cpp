/*
 * Byte-level text helpers. Trimming; strict decimal parsing through one template reader, plus
 * hexadecimal; IPv4 splitting and parsing; and one UTF-8 decoder, utf8_sequence, which the
 * validity checks, message quoting and JSON escaping all step through. A second, lenient decoder
 * turns text into the device's one-byte-per-UTF-16-unit form, replacing malformed input with
 * U+FFFD. device_text_to_utf8 reads those bytes back as Latin-1. text_altered_on_device chains the
 * two conversions to show what the device will display.
 */
#include "common/text.h"

#include <climits>
#include <limits>
#include <type_traits>

namespace quorvel {

// Both ends move inward over bytes up to 0x20. An empty or all-blank input gives an empty view.
// The result points into s, so it lives only as long as s's storage.
std::string_view trim_view(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= 0x20) ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= 0x20) --e;
    return s.substr(b, e - b);
}

std::string trim(std::string_view s) { return std::string(trim_view(s)); }

namespace {

// The one reader behind the three: an optional '-' (for a signed type) and one
// or more decimal digits, within Int's range. One pass: a build reads some
// twenty thousand numbers.
template <class Int>
std::optional<Int> read_whole_number(std::string_view text) {
    using Unsigned = std::make_unsigned_t<Int>;
    // Only a signed Int takes a '-'. For uint64_t a leading '-' is not a digit and fails in the
    // loop. "-" alone becomes empty and gives nullopt.
    const bool negative = std::is_signed_v<Int> && !text.empty() && text[0] == '-';
    if (negative) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    // The magnitude allowed: one more below zero than above it.
    const std::uint64_t limit = std::uint64_t{static_cast<Unsigned>(std::numeric_limits<Int>::max())} + (negative ? 1 : 0);
    std::uint64_t value = 0;
    for (const char c : text) {
        // Unsigned subtraction wraps bytes below '0' to huge values, so one comparison rejects
        // characters on both sides of the digit range.
        const unsigned digit = static_cast<unsigned char>(c) - unsigned{'0'};
        if (digit > 9) return std::nullopt;
        // Past the range it stays past it; the rest must still be digits.
        if (value > limit) continue;
        if constexpr (sizeof(Int) < sizeof(std::uint64_t)) {
            value = value * 10 + digit;  // at most limit * 10 + 9: no overflow
        } else if (__builtin_mul_overflow(value, 10u, &value) || __builtin_add_overflow(value, digit, &value)) {
            if (limit == UINT64_MAX) return std::nullopt;  // nothing past the range to mark it with
            value = UINT64_MAX;
        }
    }
    if (value > limit) return std::nullopt;
    // Negation happens in the unsigned type, avoiding signed overflow. For int32, value 2147483648
    // gives 0u - 0x80000000u = 0x80000000, which converts to INT32_MIN.
    return negative ? static_cast<Int>(Unsigned{0} - static_cast<Unsigned>(value)) : static_cast<Int>(value);
}

}  // namespace

std::optional<std::int32_t> parse_whole_number(std::string_view text) { return read_whole_number<std::int32_t>(text); }

std::optional<std::int64_t> parse_whole_number64(std::string_view text) {
    return read_whole_number<std::int64_t>(text);
}

std::optional<std::uint64_t> parse_unsigned_number(std::string_view text) {
    return read_whole_number<std::uint64_t>(text);
}

std::optional<std::uint64_t> parse_hex_digits(std::string_view text) {
    // Sixteen hex digits fill 64 bits exactly, so this size check alone keeps value * 16 from
    // overflowing. Leading zeros count toward the sixteen.
    if (text.empty() || text.size() > 16) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        unsigned digit;
        if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
        else return std::nullopt;
        value = value * 16 + digit;
    }
    return value;
}

std::int32_t whole_number_or(std::string_view text, std::int32_t fallback) {
    return parse_whole_number(text).value_or(fallback);
}

std::string to_upper_ascii(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return r;
}

// Only ASCII letters compare without case. Every other byte, including UTF-8 bytes, must match
// exactly.
bool equals_ignore_case_ascii(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i])) return false;
    return true;
}

std::optional<std::array<std::uint8_t, 4>> parse_dotted_ipv4(std::string_view text) {
    std::array<std::uint8_t, 4> out{};
    std::size_t pos = 0;
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            if (pos >= text.size() || text[pos] != '.') return std::nullopt;
            ++pos;
        }
        int value = 0;
        std::size_t digits = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            value = value * 10 + (text[pos] - '0');
            ++pos;
            if (++digits > 3) return std::nullopt;
        }
        if (digits == 0 || value > 255) return std::nullopt;
        out[i] = static_cast<std::uint8_t>(value);
    }
    // Anything after the fourth octet, such as a trailing blank or a fifth field, is refused.
    if (pos != text.size()) return std::nullopt;
    return out;
}

bool Split_IP_Address(std::string_view Address_Text, IpOctets& out) {
    std::string_view w = trim_view(Address_Text);
    // Blanks around each part are trimmed, and no part is checked until all four are cut. For
    // "10.0.0.1.5" the fourth part is "1.5", which is not a whole number, so the result is false.
    for (int i = 0; i < 3; ++i) {
        std::size_t dot = w.find('.');
        if (dot == std::string_view::npos) return false;
        out.octet[i] = trim(w.substr(0, dot));
        w = trim_view(w.substr(dot + 1));
    }
    // The fourth part is whatever follows, further dots included.
    out.octet[3] = std::string(w);
    bool all_octets = true;
    for (const auto& o : out.octet) {
        // 1000 lies outside 0..255, so any octet that is not a whole number, including an empty
        // one, fails.
        const std::int32_t v = whole_number_or(o, 1000);
        all_octets = all_octets && v >= 0 && v <= 255;
    }
    return all_octets;
}

std::size_t utf8_sequence(std::string_view s, std::size_t i, char32_t* code) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    // The lead byte sets the length, the payload bits and the smallest code point that length may
    // encode. C0 80 decodes to 0, below 0x80, so it is rejected as overlong. E2 82 AC gives U+20AC
    // and returns 3.
    const unsigned char b0 = byte(i);
    std::size_t n;
    char32_t c;
    char32_t min;
    if (b0 < 0x80) {
        if (code) *code = b0;
        return 1;
    } else if ((b0 & 0xE0) == 0xC0) {
        n = 2, c = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        n = 3, c = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        n = 4, c = b0 & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    // Checked before any continuation byte is read, so a sequence cut by the end of s never reads
    // past it.
    if (s.size() - i < n) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        c = (c << 6) | (byte(i + k) & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    if (code) *code = c;
    return n;
}

std::optional<std::size_t> invalid_utf8_offset(std::string_view text) {
    // The walk goes sequence by sequence, so the offset returned is always the lead byte of the
    // bad sequence.
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = utf8_sequence(text, i);
        if (n == 0) return i;
        i += n;
    }
    return std::nullopt;
}

std::optional<std::size_t> not_xml_text_offset(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = 0;
        const std::size_t n = utf8_sequence(text, i, &c);
        if (n == 0) return i;
        // U+FFFE and U+FFFF are excluded along with every C0 control except tab, LF and CR.
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xFFFE || c == 0xFFFF) return i;
        i += n;
    }
    return std::nullopt;
}

namespace {
// Characters a message must not pass on as they are: the C0 and C1 controls and
// DEL, line and paragraph separators, and the marks and overrides that reorder
// text from right to left (a value could otherwise make a message read as
// something it does not say).
bool shown_escaped(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
           c == 0x2028 || c == 0x2029 || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}
}  // namespace

std::string quote_value(std::string_view value) {
    // About half a line of a message box.
    constexpr std::size_t kQuotedChars = 40;
    std::string out = "\"";
    // chars counts every character of the value, with a malformed byte counting as one, but only
    // the first 40 are written. A 100-character value gives those 40, then ..." (100 characters).
    std::size_t chars = 0, shown = 0, i = 0;
    for (; i < value.size(); ++chars) {
        char32_t c = 0;
        std::size_t n = utf8_sequence(value, i, &c);
        if (chars < kQuotedChars) {
            if (n == 0 || shown_escaped(c)) {
                // Every byte of the character, so the message says exactly what the value holds.
                static const char hex[] = "0123456789ABCDEF";
                // For a malformed byte only that byte is escaped, and the walk resumes at the next
                // one. A lone 0xFF shows as \xFF and counts as one character.
                for (std::size_t k = 0; k < (n == 0 ? 1 : n); ++k) {
                    const auto b = static_cast<unsigned char>(value[i + k]);
                    out += "\\x";
                    out += hex[b >> 4];
                    out += hex[b & 0xF];
                }
            } else {
                out.append(value, i, n);
            }
            ++shown;
        }
        i += n == 0 ? 1 : n;
    }
    if (shown < chars) return out + "...\" (" + std::to_string(chars) + " characters)";
    return out + "\"";
}

void append_json_string(std::string& out, std::string_view s) {
    out += '"';
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80) {
            const std::size_t n = utf8_sequence(s, i);
            if (n == 0) {
                out += "\\ufffd";
                ++i;
            } else {
                out.append(s.substr(i, n));
                i += n;
            }
            continue;
        }
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    static const char hex[] = "0123456789abcdef";
                    out += "\\u00";
                    out += hex[c >> 4];
                    out += hex[c & 15];
                } else {
                    out += static_cast<char>(c);
                }
        }
        ++i;
    }
    out += '"';
}

std::string json_string(std::string_view s) {
    std::string out;
    append_json_string(out, s);
    return out;
}

namespace {
// Appends the UTF-16 code units of one UTF-8 sequence starting at s[i]; returns
// the number of bytes used. A malformed sequence counts as one U+FFFD.
std::size_t decode_utf8(std::string_view s, std::size_t i, char16_t units[2], int& n_units) {
    // Only lead bytes C2..F4 are decoded, so C0, C1 and F5..FF give U+FFFD using one byte. An
    // overlong or surrogate three-byte form uses all three bytes but still gives one U+FFFD.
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
    // Above U+FFFF the code point becomes a surrogate pair. U+1F600 minus 0x10000 is 0xF600,
    // giving D83D and DE00.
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

// Each UTF-16 unit keeps only its low byte: "Ł" (U+0141) becomes 0x41, 'A'. max_units counts
// output bytes, so it can cut a surrogate pair after its first unit.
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

// Bytes below 0x80 pass unchanged. Any other byte becomes two UTF-8 bytes, for example 0xF3
// becomes C3 B3 ("ó").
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

// The text makes a round trip through the device form. "ó" survives, so nullopt is returned. A
// malformed byte becomes U+FFFD, whose low byte 0xFD comes back as "ý", so the altered text is
// returned.
std::optional<std::string> text_altered_on_device(std::string_view utf8) {
    std::string shown = device_text_to_utf8(to_device_text(utf8));
    if (shown == utf8) return std::nullopt;
    return shown;
}

}  // namespace quorvel

