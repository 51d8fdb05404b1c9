/*
 * Reads and writes CSV text. parse_csv walks the text once with an index, builds each field in a
 * buffer, checks the field for valid UTF-8 when it ends, and collects fields into records along
 * with the physical line where each starts. The first syntax problem stops the parse and reports
 * its line and field column. append_csv_record writes a record, quoting only the fields that need
 * it.
 */
#include "tables/csv.h"

#include "common/text.h"

namespace quorvel {

namespace {
constexpr std::string_view kBom = "\xEF\xBB\xBF";

// Counts separators on the first line only and skips those inside quotes, so a quoted line break
// does not end the scan; a tie goes to ',' (for example, `a;b,c;d` has two ';' and one ',', giving
// ';').
char detect_separator(std::string_view text) {
    int commas = 0, semicolons = 0;
    bool quoted = false;
    for (char ch : text) {
        if (ch == '"') quoted = !quoted;
        if (quoted) continue;
        if (ch == '\n' || ch == '\r') break;
        if (ch == ',') ++commas;
        if (ch == ';') ++semicolons;
    }
    return semicolons > commas ? ';' : ',';
}
}  // namespace

CsvParse parse_csv(std::string_view text, std::optional<char> separator) {
    if (text.starts_with(kBom)) text.remove_prefix(kBom.size());
    CsvDocument doc;
    doc.separator = separator ? *separator : detect_separator(text);
    const char sep = doc.separator;

    int line = 1;
    CsvRecord record{line, {}, {}};
    std::string field;
    int field_line = line;
    std::size_t i = 0;
    const std::size_t n = text.size();

    // The column is the field being read: the record's completed fields plus one.
    auto fail = [&](CsvSyntax kind, int at_line) {
        return CsvParse{std::nullopt,
                        CsvSyntaxError{kind, at_line, static_cast<int>(record.fields.size()) + 1}};
    };
    auto end_field = [&]() -> bool {
        if (invalid_utf8_offset(field)) return false;
        record.fields.push_back(std::move(field));
        record.field_lines.push_back(field_line);
        field.clear();
        return true;
    };
    // Consumes a line end at i (CRLF, LF or a lone CR); true when there was one.
    auto line_end = [&]() -> bool {
        if (i < n && text[i] == '\r') {
            ++i;
            if (i < n && text[i] == '\n') ++i;
            return true;
        }
        if (i < n && text[i] == '\n') {
            ++i;
            return true;
        }
        return false;
    };

    while (i < n) {
        // At the start of a field.
        field_line = line;
        if (text[i] == '"') {
            ++i;
            const int opened = line;
            for (;;) {
                if (i >= n) return fail(CsvSyntax::UnclosedQuote, opened);
                const char ch = text[i];
                if (ch == '"') {
                    if (i + 1 < n && text[i + 1] == '"') {
                        field += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                // Inside quotes, a CRLF counts as one line at its LF, and a lone CR also counts as
                // a line.
                if (ch == '\n' || (ch == '\r' && !(i + 1 < n && text[i + 1] == '\n'))) ++line;
                field += ch;
                ++i;
            }
            // After the closing quote only a separator, a line end or the end of the text may
            // follow, so `"ab"c` is refused.
            if (i < n && text[i] != sep && text[i] != '\r' && text[i] != '\n')
                return fail(CsvSyntax::TextAfterClosingQuote, line);
        } else {
            while (i < n && text[i] != sep && text[i] != '\r' && text[i] != '\n') {
                if (text[i] == '"') return fail(CsvSyntax::QuoteInUnquotedField, line);
                field += text[i++];
            }
        }
        if (!end_field()) return fail(CsvSyntax::InvalidUtf8, field_line);
        if (i < n && text[i] == sep) {
            ++i;
            // Without this step the loop would stop at the end of the text and the trailing empty
            // field would be lost; the UTF-8 check cannot fail on an empty field.
            if (i == n) {  // a separator at the very end: one more empty field
                field_line = line;
                end_field();
            }
            continue;
        }
        // A blank line in the middle of the text becomes a record with one empty field; only such
        // records at the end are dropped below.
        line_end();
        doc.records.push_back(std::move(record));
        ++line;
        record = CsvRecord{line, {}, {}};
    }
    // Text without a final line break still yields its last record; when the text ends with a line
    // break, the fresh record is empty and nothing is added.
    if (!record.fields.empty()) doc.records.push_back(std::move(record));
    // Blank lines at the end of a file are no rows.
    while (!doc.records.empty() && doc.records.back().fields.size() == 1 &&
           doc.records.back().fields[0].empty())
        doc.records.pop_back();
    return CsvParse{std::move(doc), std::nullopt};
}

void append_csv_record(std::string& out, const std::vector<std::string>& fields, char separator) {
    bool first = true;
    for (const std::string& f : fields) {
        if (!first) out += separator;
        first = false;
        // A field is quoted only when it holds the separator, a quote, a CR or an LF; for example,
        // `say "hi"` becomes `"say ""hi"""`.
        const bool quote = f.find_first_of(std::string{separator, '"', '\r', '\n'}) != std::string::npos;
        if (!quote) {
            out += f;
            continue;
        }
        out += '"';
        for (char ch : f) {
            if (ch == '"') out += '"';
            out += ch;
        }
        out += '"';
    }
    out += "\r\n";
}

}  // namespace quorvel
