#pragma once
// Language files (<name>.lng): plain-text files that replace entries of the
// string table, one "STR<index> = <text>" line per entry.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "i18n/string_table.h"

namespace quorvel {

// Decodes a language file's bytes to UTF-8: BOM UTF-8 / UTF-16 LE / UTF-16 BE;
// without a mark, UTF-8 when the bytes are valid UTF-8 with a non-ASCII byte,
// else Windows-1252.
Result<std::string> decode_language_bytes(std::string_view bytes);

// What the loader makes of one line (the language checker reads files through this too).
struct LanguageLine {
    enum Kind { Ignored, Skipped, Entry };
    Kind kind = Ignored;      // Ignored: not an "STR" line (a comment or heading)
    std::string why;          // Skipped: the reason
    std::string index_text;   // the index as written (trimmed), once found
    std::string before_eq;    // the character in front of the first "=", not part of the index
    int index = -1;           // Entry (and Skipped when the index was a number)
    std::string text;         // Entry: the text the entry gets
};
LanguageLine parse_language_line(std::string_view line);

// Calls f with each line of decoded text (ends CR LF, LF or CR), the last one too.
void for_each_language_line(std::string_view utf8, const std::function<void(std::string_view)>& f);

// Applies decoded UTF-8 text (lines ending CR LF, LF or CR) to the table, as the loader rules say.
void apply_language_text(StringTable& table, std::string_view utf8);

// Reads, decodes and applies one file; on failure the table is untouched and the error names the file and
// why.
Status load_language_file(StringTable& table, const std::filesystem::path& file);

// "Load language": build defaults, then <folder>/<name>.lng, else name := "English" and <folder>/English.lng,
// else defaults. Returns an error (naming the file and the reason) only when a file existed but could not be
// read/decoded; defaults stay then.
Status load_language(StringTable& table, std::string& language_name,
                     const std::filesystem::path& language_folder);

// The table as a language file (UTF-8 with BOM, CR LF line ends): a few comment lines, then one
// "STR<n> = <text>" line per entry whose text is not a single blank, in index order. A text that
// begins or ends with a blank or control character is written between pilcrows. The loader reads
// the file back to the same table.
std::string language_template(const StringTable& table);

}  // namespace quorvel
