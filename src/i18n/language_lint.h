#pragma once
// The translators' checker: reads a language file through the loader's own
// decoding and line rules and reports what would go wrong in the program.
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "i18n/string_table.h"

namespace quorvel {

struct LintFinding {
    enum Kind { Skipped, Index, Missing, Placeholder, Blank, Encoding, Duplicate, Fit };
    Kind kind;
    int line = 0;   // 1-based line of the file; 0 when the finding has no line (a missing entry)
    int entry = -1;
    std::string message;
};

// Short name of a kind as printed ("skipped", "missing", ...).
std::string_view lint_kind_name(LintFinding::Kind k);

// Entries this program shows: every entry whose built-in text is not a single blank.
bool entry_is_used(int n);

// Checks the bytes of one language file against `reference` (normally the
// English table). Fails only when the loader could not decode the bytes.
Result<std::vector<LintFinding>> lint_language_bytes(std::string_view bytes, const StringTable& reference);

// The placeholders of a text in order: "%" and a letter ("%d", "%s") or a number
// ("%1"); "%%" is not one.
std::vector<std::string> placeholders_of(std::string_view text);
// Same "%d"/"%s" in the same order and the same numbered ones in any order.
bool same_placeholders(std::string_view english, std::string_view translated);

// "FILE:LINE: kind: message" (or "FILE: kind: message" without a line).
std::string format_finding(const std::string& file, const LintFinding& f);

}  // namespace quorvel
