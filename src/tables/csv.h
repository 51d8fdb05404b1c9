#pragma once
// Comma-separated text as spreadsheets read and write it (RFC 4180): fields
// with a separator, a quote or a line break are quoted, quotes doubled, lines
// end with CRLF. The reader also takes LF line ends, a UTF-8 byte order mark,
// and ';' as separator when the header line uses it (European spreadsheets).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

struct CsvRecord {
    int line = 0;  // physical line where the record starts, from 1
    std::vector<std::string> fields;
    std::vector<int> field_lines;  // physical line where each field starts
};

// Why a text is not CSV; `line` and `column` (field, from 1) say where.
enum class CsvSyntax { InvalidUtf8, QuoteInUnquotedField, TextAfterClosingQuote, UnclosedQuote };
struct CsvSyntaxError {
    CsvSyntax kind;
    int line;
    int column;
};

struct CsvDocument {
    char separator = ',';
    std::vector<CsvRecord> records;  // the header first
};

struct CsvParse {
    std::optional<CsvDocument> document;
    std::optional<CsvSyntaxError> error;
};

// Parses `bytes`. The separator is ';' when the first line, outside quotes,
// holds more ';' than ','; the tab when `separator` is given as '\t' (pasted
// spreadsheet cells). A line break at the end of the text ends the last
// record and adds none.
CsvParse parse_csv(std::string_view bytes, std::optional<char> separator = std::nullopt);

// One line of fields, quoted where needed, ended by CRLF.
void append_csv_record(std::string& out, const std::vector<std::string>& fields, char separator = ',');

}  // namespace quorvel
