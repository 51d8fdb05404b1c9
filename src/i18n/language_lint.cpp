/*
 * Checks a language file the way the loader would read it and returns findings sorted by line.
 * lint_language_bytes first decodes through decode_language_bytes. For files without a byte-order
 * mark, it compares raw and decoded lines to flag UTF-8 text that would be read as Windows-1252,
 * or characters Windows-1252 cannot hold. It then parses each line with parse_language_line,
 * keeping the last Entry per index as the loader's repeated set would. It compares those texts
 * with the reference table for placeholders and edge blanks, and reports used entries absent from
 * the file as missing. format_finding turns one finding into a printable line.
 */
#include "i18n/language_lint.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>

#include "common/text.h"
#include "i18n/language_file.h"

namespace quorvel {

namespace {

constexpr std::string_view kPilcrow = "\xC2\xB6";

// Code points Windows-1252 holds in 0x80-0x9F (the five undefined bytes excluded).
constexpr std::uint32_t kCp1252Extras[] = {
    0x20AC, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x017D, 0x2018,
    0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x017E, 0x0178,
};

// ASCII and 0xA0-0xFF map to themselves. Every listed extra lies above 0xFF, so the C1 range
// 0x80-0x9F counts as not held.
bool cp1252_holds(std::uint32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return true;
    for (auto e : kCp1252Extras)
        if (e == cp) return true;
    return false;
}

std::string hex_code_point(std::uint32_t cp) {
    char buf[16];
    // At least four hex digits: 0xE9 gives "U+00E9" and 0x1F600 gives "U+1F600".
    std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(cp));
    return buf;
}

bool has_high_byte(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return true;
    return false;
}

std::string join(const std::vector<std::string>& v) {
    // Gives messages such as "has placeholders none where English has %d".
    if (v.empty()) return "none";
    std::string out;
    for (const auto& s : v) out += (out.empty() ? "" : " ") + s;
    return out;
}

// "Blank" here means any byte up to 0x20, the same test the template uses to decide on pilcrows.
bool blank_at_front(std::string_view t) { return !t.empty() && static_cast<unsigned char>(t.front()) <= 0x20; }
bool blank_at_back(std::string_view t) { return !t.empty() && static_cast<unsigned char>(t.back()) <= 0x20; }

// Lines that look like an entry but do not begin with the capital letters "STR":
// "str12 = ...", "Str 12 = ...". Anything else not beginning with "STR" is a comment.
bool looks_like_entry(std::string_view trimmed) {
    // Lines that already begin with "STR" are left to the parser. The OR with 0x20 folds ASCII
    // capitals to lower case, so "Str" and "sTR" match "str".
    if (trimmed.size() < 4 || trimmed.substr(0, 3) == "STR") return false;
    for (int i = 0; i < 3; ++i)
        if ((trimmed[i] | 0x20) != "str"[i]) return false;
    std::size_t k = 3;
    while (k < trimmed.size() && trimmed[k] == ' ') ++k;
    return k < trimmed.size() && trimmed[k] >= '0' && trimmed[k] <= '9' &&
           trimmed.find('=') != std::string_view::npos;
}

// The views point into `text`, which must outlive the returned vector.
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    for_each_language_line(text, [&](std::string_view l) { lines.push_back(l); });
    return lines;
}

}  // namespace

std::string_view lint_kind_name(LintFinding::Kind k) {
    switch (k) {
        case LintFinding::Skipped: return "skipped";
        case LintFinding::Index: return "index";
        case LintFinding::Missing: return "missing";
        case LintFinding::Placeholder: return "placeholder";
        case LintFinding::Blank: return "blank";
        case LintFinding::Encoding: return "encoding";
        case LintFinding::Duplicate: return "duplicate";
        case LintFinding::Fit: return "fit";
    }
    return "?";
}

bool entry_is_used(int n) { return default_text(n) != " "; }

// "%" followed by a letter gives two characters. "%" followed by 1-9 takes every following digit,
// so "%12" is one placeholder. "%0", "%" before any other character, and a final "%" give none.
// For example, "%1 of %s, 100%%" gives {"%1", "%s"}.
std::vector<std::string> placeholders_of(std::string_view t) {
    // "%d" and "%s" are filled in order; "%1", "%2" ... by number, so a translation
    // may reorder those. "%%" is a plain "%".
    std::vector<std::string> out;
    for (std::size_t i = 0; i + 1 < t.size(); ++i) {
        if (t[i] != '%') continue;
        const char c = t[i + 1];
        if (c == '%') {
            ++i;
        } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            out.emplace_back(t.substr(i, 2));
            ++i;
        } else if (c >= '1' && c <= '9') {
            std::size_t k = i + 1;
            while (k < t.size() && t[k] >= '0' && t[k] <= '9') ++k;
            out.emplace_back(t.substr(i, k - i));
            // Set to the last digit so the loop's ++i lands on the first character after the
            // number.
            i = k - 1;
        }
    }
    return out;
}

// Lettered placeholders must match in order. Numbered ones are sorted, so only their multiset
// counts: "%1 %2" equals "%2 %1", but "%d %s" differs from "%s %d", and "%1" differs from "%1 %1".
bool same_placeholders(std::string_view english, std::string_view translated) {
    auto split = [](std::string_view t) {
        std::vector<std::string> ordered, numbered;
        for (auto& p : placeholders_of(t)) (p[1] >= '1' && p[1] <= '9' ? numbered : ordered).push_back(p);
        std::sort(numbered.begin(), numbered.end());
        return std::pair{ordered, numbered};
    };
    return split(english) == split(translated);
}

Result<std::vector<LintFinding>> lint_language_bytes(std::string_view bytes, const StringTable& reference) {
    auto decoded = decode_language_bytes(bytes);
    if (!decoded) return decoded.error();
    std::vector<LintFinding> f;

    // Without a byte-order mark the encoding is a guess; say where it goes wrong.
    const bool has_bom = bytes.substr(0, 3) == "\xEF\xBB\xBF" || bytes.substr(0, 2) == "\xFF\xFE" ||
                         bytes.substr(0, 2) == "\xFE\xFF";
    if (!has_bom && has_high_byte(bytes)) {
        // Windows-1252 decoding turns every high byte into two or three bytes, so the decoded text
        // equals the input only when the file was taken as UTF-8.
        const bool read_as_utf8 = *decoded == bytes;
        // Both decodings keep CR and LF bytes as they are, so raw line i and decoded line i are
        // the same line.
        const auto raw_lines = split_lines(bytes);
        const auto read_lines = split_lines(*decoded);
        for (std::size_t i = 0; i < raw_lines.size(); ++i) {
            const std::string_view raw = raw_lines[i];
            if (!has_high_byte(raw) || trim_view(raw).substr(0, 3) != "STR") continue;
            // A line that is not UTF-8 throughout holds Windows-1252 bytes, read as meant.
            if (invalid_utf8_offset(raw).has_value()) continue;
            const int line = static_cast<int>(i) + 1;
            // The file as a whole was read as Windows-1252, yet this line is valid UTF-8, so its
            // characters come out wrong. The decoded form is quoted to show how.
            if (!read_as_utf8) {
                const std::string shown = i < read_lines.size() ? std::string(trim_view(read_lines[i])) : "";
                f.push_back({LintFinding::Encoding, line, -1,
                             "UTF-8 text in a file without byte-order mark: the program reads it as "
                             "Windows-1252 (\"" + shown + "\"); save the file as UTF-8 with BOM"});
                continue;
            }
            // The file was taken as UTF-8, so each character is checked on its own, advancing by
            // the length utf8_sequence returns. Every character outside Windows-1252 gets its own
            // finding.
            for (std::size_t at = 0; at < raw.size();) {
                char32_t cp = 0;
                const std::size_t len = utf8_sequence(raw, at, &cp);
                if (!cp1252_holds(cp)) {
                    f.push_back({LintFinding::Encoding, line, -1,
                                 "\"" + std::string(raw.substr(at, len)) + "\" (" + hex_code_point(cp) +
                                     ") cannot be held in Windows-1252 and the file has no byte-order mark; "
                                     "save it as UTF-8 with BOM"});
                }
                at += len;
            }
        }
    }

    // The entries as the loader applies them, line by line.
    struct Seen {
        int line;
        std::string text;
    };
    // Keyed by index, so a later line replaces an earlier one just as the loader's later set wins.
    // The map also visits entries in index order below.
    std::map<int, Seen> last;
    const auto lines = split_lines(*decoded);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const int line = static_cast<int>(i) + 1;
        const std::string_view raw = lines[i];
        const LanguageLine l = parse_language_line(raw);
        if (l.kind == LanguageLine::Ignored) {
            // Only lines that look like a miswritten entry are reported; other non-"STR" lines are
            // comments.
            if (looks_like_entry(trim_view(raw)))
                f.push_back({LintFinding::Skipped, line, -1,
                             "the line does not begin with the capital letters \"STR\"; the program ignores it"});
            continue;
        }
        if (l.kind == LanguageLine::Skipped) {
            f.push_back({LintFinding::Skipped, line, l.index, l.why + "; the program skips the line"});
            continue;
        }
        if (l.before_eq != " " && !l.before_eq.empty()) {
            const std::string_view b = l.before_eq;
            // "STR305= x" sets entry 30 with before_eq "5", so the message reads "sets STR30, not
            // STR305".
            if (b.size() == 1 && b[0] >= '0' && b[0] <= '9')
                f.push_back({LintFinding::Index, line, l.index,
                             "the character in front of \"=\" is not part of the index: this line sets STR" +
                                 std::to_string(l.index) + ", not STR" + l.index_text + l.before_eq +
                                 "; put a blank before \"=\""});
        }
        if (const auto it = last.find(l.index); it != last.end())
            f.push_back({LintFinding::Duplicate, line, l.index,
                         "STR" + std::to_string(l.index) + " is set again (first on line " +
                             std::to_string(it->second.line) + "); this later line wins"});
        // Records the line even when it is a duplicate, so later checks point at the line that
        // wins.
        last[l.index] = {line, l.text};
    }

    for (const auto& [n, seen] : last) {
        // Entries the product never shows are not compared, even when the file sets them.
        if (!entry_is_used(n)) continue;
        const std::string& english = reference[n];
        // Both lists serve only the message; the comparison is made by same_placeholders.
        const auto want = placeholders_of(english), got = placeholders_of(seen.text);
        if (!same_placeholders(english, seen.text))
            f.push_back({LintFinding::Placeholder, seen.line, n,
                         "STR" + std::to_string(n) + " has placeholders " + join(got) + " where English has " +
                             join(want) + " (the same ones needed, %d and %s in the same order)"});
        // Only blanks the English text has can be lost; extra blanks in the translation are not
        // reported.
        const bool lost_front = blank_at_front(english) && !blank_at_front(seen.text);
        const bool lost_back = blank_at_back(english) && !blank_at_back(seen.text);
        if (lost_front || lost_back)
            f.push_back({LintFinding::Blank, seen.line, n,
                         "STR" + std::to_string(n) + " lost the " +
                             (lost_front && lost_back ? "leading and trailing blanks"
                              : lost_front            ? "leading blank"
                                                      : "trailing blank") +
                             " of the English text; write the text between two " + std::string(kPilcrow) +
                             " to keep them"});
    }
    for (int n = 0; n < String_Table_Size; ++n) {
        // Unused entries and entries the file sets are not missing.
        if (!entry_is_used(n) || last.count(n)) continue;
        // A text with a line break cannot be written in a language file (the template
        // leaves it out too): it stays English, nothing to report.
        if (reference[n].find_first_of("\r\n") != std::string::npos) continue;
        f.push_back({LintFinding::Missing, 0, n,
                     "STR" + std::to_string(n) + " is not in the file; the program shows the English \"" +
                         reference[n] + "\""});
    }
    // In file order; entries without a line (missing ones) last.
    std::stable_sort(f.begin(), f.end(), [](const LintFinding& a, const LintFinding& b) {
        const auto key = [](const LintFinding& x) { return x.line > 0 ? x.line : 1 << 30; };
        return key(a) < key(b);
    });
    return f;
}

std::string format_finding(const std::string& file, const LintFinding& f) {
    std::string out = file;
    if (f.line > 0) out += ":" + std::to_string(f.line);
    out += ": ";
    out += lint_kind_name(f.kind);
    out += ": " + f.message;
    return out;
}

}  // namespace quorvel
