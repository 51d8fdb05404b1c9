/*
 * Turns the raw bytes of a language file into UTF-8, splits that text into lines, and parses each
 * "STR<index> = <text>" line into a LanguageLine that replaces one string table entry when it is
 * an Entry. decode_language_bytes picks the decoding from a byte-order mark or, without one, from
 * whether the bytes are valid UTF-8. for_each_language_line then feeds each line to
 * parse_language_line through apply_line. load_language rebuilds the defaults before any file is
 * applied, so entries a file leaves out or skips keep their English text. language_template goes
 * the other way: it writes the table in the form the parser reads back, with pilcrows around texts
 * whose edge blanks would otherwise be trimmed.
 */
#include "i18n/language_file.h"

#include <algorithm>

#include <cstdint>
#include <system_error>

#include "common/bounded_read.h"
#include "common/paths.h"
#include "common/text.h"

namespace quorvel {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPilcrow = "\xC2\xB6";  // U+00B6 in UTF-8
constexpr std::string_view kComment = "/#/";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Picks 1 to 4 bytes by the code point's range. For example, 0xE9 is below 0x800, so it becomes
// 0xC3 (0xC0 | 0xE9 >> 6) and 0xA9 (0x80 | 0x29).
void append_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Reads 2-byte units in the given order and joins a high surrogate with the low one that follows.
// An odd byte count, a lone low surrogate or a high one without its low half fails the whole file
// rather than producing partial text.
Result<std::string> decode_utf16(std::string_view body, bool big_endian) {
    if (body.size() % 2 != 0)
        return Error{"UTF-16 text with an odd number of bytes (" + std::to_string(body.size()) +
                     " after the byte-order mark)"};
    auto unit_at = [&](std::size_t i) -> std::uint32_t {
        const auto a = static_cast<unsigned char>(body[i]), b = static_cast<unsigned char>(body[i + 1]);
        return big_endian ? (a << 8 | b) : (b << 8 | a);
    };
    std::string out;
    out.reserve(body.size());
    for (std::size_t i = 0; i < body.size(); i += 2) {
        std::uint32_t u = unit_at(i);
        if (u >= 0xD800 && u <= 0xDBFF) {
            // At the end of the body the missing low half reads as 0, which fails the range check
            // below.
            const std::uint32_t low = i + 2 < body.size() ? unit_at(i + 2) : 0;
            if (low < 0xDC00 || low > 0xDFFF)
                return Error{"unpaired UTF-16 surrogate at byte " + std::to_string(i + 2)};
            // For example, units 0xD83D and 0xDE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
            // Steps over the low half; the loop's own i += 2 then moves past it.
            i += 2;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            return Error{"unpaired UTF-16 surrogate at byte " + std::to_string(i + 2)};
        }
        append_utf8(out, u);
    }
    return out;
}

// Windows-1252: Latin-1 except 0x80-0x9F. The five bytes Windows leaves
// undefined there map to the C1 controls of the same value, as Windows does.
constexpr std::uint16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Never fails: every byte yields exactly one character. Bytes below 0x80 are copied as they are,
// 0x80-0x9F go through the table, and 0xA0-0xFF are their own code points.
std::string decode_cp1252(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80)
            out += c;
        else if (b < 0xA0)
            append_utf8(out, kCp1252High[b - 0x80]);
        else
            append_utf8(out, b);
    }
    return out;
}

// Start of the UTF-8 character that ends just before byte `pos`.
std::size_t previous_char_start(std::string_view s, std::size_t pos) {
    // Walks back over continuation bytes (10xxxxxx) to the lead byte; at pos 0 it returns 0. In
    // "STR5 =", with "=" at 5, it returns 4, the blank.
    std::size_t p = pos;
    while (p > 0) {
        --p;
        if ((static_cast<unsigned char>(s[p]) & 0xC0) != 0x80) break;
    }
    return p;
}

}  // namespace

// The result starts as Ignored, and only a line whose trimmed form begins with the capital letters
// "STR" goes further. From then on, each failed check returns Skipped with its reason, and only a
// line that passes every check becomes an Entry.
LanguageLine parse_language_line(std::string_view raw) {
    LanguageLine r;
    const std::string_view line = trim_view(raw);
    if (line.substr(0, 3) != "STR") return r;

    r.kind = LanguageLine::Skipped;
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
        r.why = "no \"=\"";
        return r;
    }
    // The index runs from the fourth character up to, not including, the
    // character in front of the first "=" (that one is normally a blank).
    const std::size_t index_end = previous_char_start(line, eq);
    // Catches lines such as "STR=x" or "STR =x", where nothing lies between "STR" and the
    // character before "=".
    if (index_end <= 3) {
        r.why = "no index between \"STR\" and the character before \"=\"";
        return r;
    }
    // In "STR12= x" the character before "=" is "2", so index_text is "1", before_eq is "2" and
    // the line sets entry 1.
    r.index_text = std::string(trim_view(line.substr(3, index_end - 3)));
    r.before_eq = std::string(line.substr(index_end, eq - index_end));
    const auto index = parse_whole_number(r.index_text);
    if (!index) {
        r.why = "index \"" + r.index_text + "\" is not a whole number";
        return r;
    }
    // Stored before the range check, so a Skipped line with an out-of-range number still carries
    // it.
    r.index = *index;
    if (*index < 0 || *index >= String_Table_Size) {
        r.why = "index " + r.index_text + " is outside 0 to " + std::to_string(String_Table_Size - 1);
        return r;
    }

    std::string_view text = trim_view(line.substr(eq + 1));
    // A file therefore cannot blank an entry with "STRn ="; only "STRn = ¶¶" gives an empty Entry.
    if (text.empty()) {
        r.why = "no text after \"=\" (the entry keeps its text)";
        return r;
    }
    // The note marker cuts the text wherever it appears, so no text read from a file can contain
    // it. That is why the template leaves such texts out.
    if (const auto note = text.find(kComment); note != std::string_view::npos) {
        text = trim_view(text.substr(0, note));
        // "STRn = /#/ note" holds no text at all: keep the entry as it is
        // rather than blanking it.
        if (text.empty()) {
            r.why = "only a \"/#/\" note after \"=\" (the entry keeps its text)";
            return r;
        }
    }
    // Blanks between pilcrows survive because the trimming happened earlier: "¶ of ¶" becomes " of
    // ". Without a leading pilcrow, a pilcrow inside the text still ends it there.
    if (text.substr(0, kPilcrow.size()) == kPilcrow) text.remove_prefix(kPilcrow.size());
    if (const auto end = text.find(kPilcrow); end != std::string_view::npos) text = text.substr(0, end);
    r.kind = LanguageLine::Entry;
    r.text = std::string(text);
    return r;
}

namespace {

// Only Entry lines change the table; Ignored and Skipped lines leave the entry at whatever an
// earlier line or the defaults gave it.
void apply_line(StringTable& table, std::string_view raw) {
    LanguageLine l = parse_language_line(raw);
    if (l.kind == LanguageLine::Entry) table.set(l.index, std::move(l.text));
}

// Covers exactly the texts the parser would otherwise lose: it trims bytes up to 0x20 at both ends
// and skips an empty text.
bool needs_pilcrows(std::string_view text) {
    return text.empty() || static_cast<unsigned char>(text.front()) <= 0x20 ||
           static_cast<unsigned char>(text.back()) <= 0x20;
}

// Why a text cannot be written as one language file line, or nullptr.
const char* unwritable_reason(std::string_view text) {
    // Each check matches something the parser would cut off or treat as the end of the line.
    if (text.find(kComment) != std::string_view::npos) return "contains \"/#/\"";
    if (text.find(kPilcrow) != std::string_view::npos) return "contains a pilcrow";
    if (text.find_first_of("\r\n") != std::string_view::npos) return "contains a line break";
    return nullptr;
}

}  // namespace

Result<std::string> decode_language_bytes(std::string_view bytes) {
    if (bytes.substr(0, 3) == kUtf8Bom) {
        const std::string_view body = bytes.substr(3);
        if (const auto bad = invalid_utf8_offset(body))
            return Error{"invalid UTF-8 at byte " + std::to_string(*bad + 3)};
        return std::string(body);
    }
    if (bytes.substr(0, 2) == "\xFF\xFE") return decode_utf16(bytes.substr(2), false);
    if (bytes.substr(0, 2) == "\xFE\xFF") return decode_utf16(bytes.substr(2), true);
    // Without a mark: what editors on Linux write is UTF-8, which is recognised
    // by being valid UTF-8 with some non-ASCII byte; anything else is read as
    // Windows-1252, as files written for Windows always were.
    const bool non_ascii =
        std::any_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    // A pure-ASCII file takes the Windows-1252 path, which copies it unchanged, so it reads the
    // same either way.
    if (non_ascii && !invalid_utf8_offset(bytes)) return std::string(bytes);
    return decode_cp1252(bytes);
}

// Each CR, LF or CR LF ends one line. Because the loop runs while start <= size, text ending in a
// line break yields a final empty line, and empty input yields one empty line.
void for_each_language_line(std::string_view utf8, const std::function<void(std::string_view)>& f) {
    std::size_t start = 0;
    while (start <= utf8.size()) {
        const std::size_t end = utf8.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            f(utf8.substr(start));
            break;
        }
        f(utf8.substr(start, end - start));
        start = end + 1;
        // Only CR followed by LF counts as one break; "\r\r" and "\n\r" each count as two.
        if (utf8[end] == '\r' && start < utf8.size() && utf8[start] == '\n') ++start;
    }
}

void apply_language_text(StringTable& table, std::string_view utf8) {
    for_each_language_line(utf8, [&](std::string_view line) { apply_line(table, line); });
}

// The table is touched only after reading and decoding both succeed, so a failed file leaves it as
// it was. Decoding errors get the file name prefixed; read errors are returned as read_file_bytes
// gives them.
Status load_language_file(StringTable& table, const fs::path& file) {
    auto bytes = read_file_bytes(file, kMaxLanguageFileBytes);
    if (!bytes) return bytes.error();
    auto text = decode_language_bytes(*bytes);
    if (!text) return text.error().within("Cannot read language file \"" + utf8_of(file) + "\": ");
    apply_language_text(table, *text);
    return success();
}

// language_name is rewritten to "English" whenever the chosen file is not used. This also happens
// when English.lng is absent, in which case the defaults stay and the result is success.
Status load_language(StringTable& table, std::string& language_name, const fs::path& language_folder) {
    table.build_defaults();
    auto is_file = [](const fs::path& p) {
        std::error_code ec;
        return fs::is_regular_file(p, ec);
    };
    // An empty name (an empty settings value) means no file; it must not pick up a hidden ".lng".
    // A name with a separator (a hand-edited settings file) must not reach outside the folder.
    const bool plain_name = !language_name.empty() && language_name.find('/') == std::string::npos &&
                            language_name.find('\\') == std::string::npos;
    if (plain_name) {
        const fs::path chosen = language_folder / (language_name + ".lng");
        // If the chosen file exists but cannot be read, its error is returned without trying
        // English. The table then holds the defaults built above.
        if (is_file(chosen)) return load_language_file(table, chosen);
    }
    language_name = "English";
    const fs::path english = language_folder / "English.lng";
    if (is_file(english)) return load_language_file(table, english);
    return success();
}

std::string language_template(const StringTable& table) {
    std::string out(kUtf8Bom);
    out +=
        "# Language file of the configurator: the built-in English texts.\r\n"
        "# To translate, copy it to LANGUAGE/<Language>.lng and change the texts after \" = \".\r\n"
        "# One entry per line: STR<index> = <text>. Lines that do not begin with STR are ignored;\r\n"
        "# entries left out keep their English text. \"/#/\" starts a note to the end of the line.\r\n"
        "# A text between two \xC2\xB6 keeps its leading and trailing blanks.\r\n";
    for (int n = 0; n < table.size(); ++n) {
        const std::string& text = table[n];
        // Single-blank entries are the ones the product never shows (see entry_is_used in the
        // checker), so they are not offered for translation.
        if (text == " ") continue;
        if (const char* why = unwritable_reason(text)) {
            // Written as a "#" line, which the parser ignores because it does not begin with
            // "STR".
            out += "# STR" + std::to_string(n) + " is left out: its text " + why + ".\r\n";
            continue;
        }
        out += "STR" + std::to_string(n) + " = ";
        if (needs_pilcrows(text))
            out += std::string(kPilcrow) + text + std::string(kPilcrow);
        else
            out += text;
        out += "\r\n";
    }
    return out;
}

}  // namespace quorvel
