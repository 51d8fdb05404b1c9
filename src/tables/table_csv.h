#pragma once
// CSV export and import of the three tables (variables, read rules, write
// rules): one header line of the document's attribute names, then one line
// per row. An import puts every field through the rules that typing in the
// editor follows, then runs the table's check; on the first problem it keeps
// nothing and says where (line, column, attribute) and what.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "i18n/string_table.h"
#include "tables/grid.h"
#include "tables/modbus_check.h"
#include "tables/modbus_document.h"
#include "tables/opcua_check.h"
#include "tables/opcua_document.h"

namespace quorvel {

enum class CsvTableKind { Variables, ReadRules, WriteRules };

// "variables", "read" or "write".
std::optional<CsvTableKind> csv_table_kind(std::string_view name);

// The header of each table: the document's attribute names in document order.
std::vector<std::string> csv_header(CsvTableKind kind);

// The rows the document keeps (up to the first row without its key), CRLF
// line ends, no byte order mark.
std::string variables_to_csv(const std::vector<OpcUaVariable>& rows);
std::string read_rules_to_csv(const std::vector<ModbusReadRule>& rules,
                              const std::vector<std::string>& List_Publish_Topic = {});
std::string write_rules_to_csv(const std::vector<ModbusWriteRule>& rules);

// Whether `file` names one of the project's three documents, by any spelling
// of its path: an export there would replace the document with CSV.
bool is_project_document(const std::filesystem::path& project, const std::filesystem::path& file);

// What stopped an import. `entry` is the string-table entry of the problem
// with its %1, %2 ... in `args`; `line` and `column` (field from 1) locate it
// in the file (0: the whole file). A failed table check carries the check's
// own failure; when it lies in a row the table held before (append),
// `table_row` names that row and the file has no location.
struct CsvImportProblem {
    int entry = 0;
    std::vector<std::string> args;
    int line = 0;
    int column = 0;
    std::string attribute;
    int table_row = 0;
    std::variant<std::monostate, VariableCheckFailure, RuleCheckFailure> check;
};

// The message: entry 2761, the location, then the problem.
std::string csv_problem_message(const StringTable& table, const CsvImportProblem& problem);

template <class Row>
struct CsvImport {
    std::vector<Row> rows;  // the table's new list (the old entries first when appending)
    std::optional<CsvImportProblem> problem;
    bool ok() const { return !problem; }
};

// `current` is the table as it stands; its entries (rows before the first
// without a key) stay in front of the file's rows when `append` is set.
CsvImport<OpcUaVariable> import_variables_csv(std::string_view bytes,
                                              const std::vector<OpcUaVariable>& current, bool append);
CsvImport<ModbusReadRule> import_read_rules_csv(std::string_view bytes,
                                                const std::vector<ModbusReadRule>& current, bool append,
                                                const std::vector<std::string>& List_Publish_Topic = {},
                                                int nbyte_in = NByte_IN);
CsvImport<ModbusWriteRule> import_write_rules_csv(std::string_view bytes,
                                                  const std::vector<ModbusWriteRule>& current, bool append,
                                                  int nbyte_out = NByte_OUT);

// How a typed or pasted text becomes a cell value: a check-box column takes
// Y/N, 1/0, true/false (any case) as "Y" / "N"; a list column takes its
// items (a different case or surrounding blanks name the item) or the empty
// text. Returns the value to store, or nothing with the problem's entry.
struct CellValue {
    std::string value;
    int problem_entry = 0;  // 0: accepted
    std::vector<std::string> problem_args;
};
CellValue flag_value(std::string_view text, bool empty_allowed);
CellValue list_value(std::string_view text, const std::vector<std::string>& items);
// Whether a field leaves a derived value (a fixed type's Length, its R/W) as the
// type gives it: an import and a paste both ask this.
bool takes_derived_value(std::string_view field);
// A list of the decimal numbers lo ... hi (positions, start bits).
CellValue range_value(std::string_view text, int lo, int hi);
// A text typed or pasted into cell (c, r) of `grid`, by the cell's editor: a
// check box, a list, or free text; a read-only cell takes only the text it holds
// (or an empty one, which keeps it).
CellValue typed_cell_value(const Grid& grid, int c, int r, std::string_view text);

// Spreadsheets run a cell that begins with = + - @ TAB or CR as a formula
// (=HYPERLINK(...), =cmd|...). Export writes such a cell with a leading
// apostrophe, which spreadsheets take as "text" and do not show; import removes
// exactly that one mark, so export then import gives the same document. A
// plain number ("-5", "+2.5") is no formula and keeps its form. Leading
// apostrophes already in a cell count as part of it, so "'=x" is written
// "''=x" and read back as "'=x".
std::string csv_guard_formula(std::string cell);
std::string csv_unguard_formula(std::string field);

// The string-table entries of the import and paste problems.
namespace csv_entry {
inline constexpr int Refused = 2761;
inline constexpr int Location = 2762;
inline constexpr int Empty_File = 2763;
inline constexpr int Unknown_Column = 2764;
inline constexpr int Column_Twice = 2765;
inline constexpr int Column_Missing = 2766;
inline constexpr int Field_Count = 2767;
inline constexpr int Not_In_List = 2768;
inline constexpr int Not_A_Flag = 2769;
inline constexpr int Empty_Key = 2770;
inline constexpr int Not_A_Number = 2771;
inline constexpr int Invalid_Utf8 = 2772;
inline constexpr int Quote_In_Field = 2773;
inline constexpr int Text_After_Quote = 2774;
inline constexpr int Unclosed_Quote = 2775;
inline constexpr int Too_Many_Rows = 2776;
inline constexpr int Too_Many_Rows_Append = 2777;
inline constexpr int Existing_Row = 2778;
inline constexpr int Read_Only_Cell = 2782;
inline constexpr int Not_Document_Text = 2950;
}  // namespace csv_entry

}  // namespace quorvel
