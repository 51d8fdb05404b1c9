/*
 * Converts the variable, read-rule and write-rule tables to and from CSV. Each table is described
 * by a list of Column entries: the kind decides how an imported field is checked, and set and get
 * move text between the field and the row. to_csv writes a header and the kept rows. import_csv
 * maps the header, checks every field, builds the rows and then runs the table's whole-list data
 * check. Any refusal yields an empty row list and one CsvImportProblem, which csv_problem_message
 * turns into text; on export, cells a spreadsheet would read as formulas get an apostrophe, and
 * import takes it off again.
 */
#include "tables/table_csv.h"

#include <cstdio>
#include <functional>

#include "common/text.h"
#include "params/pargen_document.h"
#include "tables/csv.h"

namespace quorvel {

namespace {

// Text takes any field; Flag reads the Y/N spellings; List must match an item; Range must be a
// plain decimal within lo..hi; Number must parse as a whole number.
enum class Kind { Text, Flag, List, Range, Number };

// One CSV column of a table: how its field is checked and stored.
template <class Row>
struct Column {
    std::string name;
    Kind kind = Kind::Text;
    std::vector<std::string> items;  // Kind::List
    bool key = false;                // an empty field would end the table
    // Receives the already checked field text and is called in the order of the column list, not
    // the CSV's field order.
    std::function<void(Row&, std::string)> set;
    std::function<std::string(const Row&)> get;
    int lo = 0, hi = 0;  // Kind::Range: the list "lo" ... "hi"
};

std::vector<Column<OpcUaVariable>> variable_columns() {
    using V = OpcUaVariable;
    std::vector<std::string> types;
    for (const VarTypeInfo& t : var_types()) types.emplace_back(t.name);
    auto text = [](std::string V::*m) {
        return std::function<std::string(const V&)>([m](const V& v) { return v.*m; });
    };
    // On import the setters run in this list's order, so Type's type rule fills Length and R/W
    // before those columns decide whether to overwrite them. Enable's setter sees flag_value's
    // "Y", "N" or empty, and anything but "N", empty included, enables.
    return {
        {"Enable",
         Kind::Flag,
         {},
         false,
         [](V& v, std::string s) { v.Enable = !(s.size() == 1 && s[0] == 'N'); },
         [](const V& v) { return std::string(v.Enable ? "Y" : "N"); }},
        // The type rule runs as when the type is chosen; the Length and R/W
        // columns come after it and keep their own text when they have one.
        {"Type", Kind::List, types, true,
         [](V& v, std::string s) {
             // The type rule runs on the chosen type here, just as when the type is picked in the
             // grid.
             v.Type = std::move(s);
             VarSetLength(v.Type, v);
         },
         text(&V::Type)},
        {"Position",
         Kind::Text,
         {},
         false,
         [](V& v, std::string s) { v.Position = std::move(s); },
         text(&V::Position)},
        {"Length",
         Kind::Text,
         {},
         false,
         [](V& v, std::string s) {
             // An empty field keeps what the type rule derived: Type "Int32" with an empty Length
             // field leaves Length "4".
             if (!takes_derived_value(s)) v.Length = std::move(s);
         },
         text(&V::Length)},
        {"Name", Kind::Text, {}, false, [](V& v, std::string s) { v.Name = std::move(s); }, text(&V::Name)},
        {"ReadWrite",
         Kind::List,
         {RW_Types.begin(), RW_Types.end()},
         false,
         [](V& v, std::string s) {
             // An empty field keeps the "Read/Write" the type rule put into an empty cell.
             if (!takes_derived_value(s)) v.ReadWrite = std::move(s);
         },
         text(&V::ReadWrite)},
        {"Mnemonic",
         Kind::Text,
         {},
         false,
         [](V& v, std::string s) { v.Mnemonic = std::move(s); },
         text(&V::Mnemonic)},
    };
}

// Builds the columns from the document's column table. Every column stores its text directly, and
// the attribute name adds the extra checks.
template <class Rule, std::size_t N>
std::vector<Column<Rule>> rule_columns(const std::array<RuleColumn<Rule>, N>& doc_columns,
                                       const std::vector<std::string>& type_items, int nbyte,
                                       const std::vector<std::string>& topics) {
    std::vector<Column<Rule>> out;
    for (const RuleColumn<Rule>& c : doc_columns) {
        Column<Rule> col;
        col.name = c.attribute;
        auto m = c.member;
        col.set = [m](Rule& r, std::string s) { r.*m = std::move(s); };
        col.get = [m](const Rule& r) { return r.*m; };
        const std::string_view a = c.attribute;
        if (c.check_box) {
            col.kind = Kind::Flag;
        } else if (a == "Type") {
            col.kind = Kind::List;
            col.items = type_items;
        } else if (a == "Position") {
            col.kind = Kind::Range;
            // Byte positions run from 0 to nbyte-1; for example, nbyte 8 allows "0" to "7".
            col.hi = nbyte - 1;
        } else if (a == "Bit") {
            col.kind = Kind::Range;
            col.hi = 7;
        } else if (a == "Index_Topic") {
            // The grid holds the topic; the file, like the document, its index.
            col.kind = Kind::Number;
            col.set = [m, topics](Rule& r, std::string s) {
                // The field holds the topic's index, and the row stores the topic text that
                // Get_Topic_From_Index returns for it.
                r.*m = Get_Topic_From_Index(topics, whole_number_or(s, -1));
            };
            col.get = [m, topics](const Rule& r) {
                return std::to_string(Get_Index_From_Topic(topics, r.*m));
            };
        } else if (a == "IP_Address") {
            // An empty IP address would end the rule list, so the import refuses a blank field
            // here.
            col.key = true;
        }
        out.push_back(std::move(col));
    }
    return out;
}

std::vector<Column<ModbusReadRule>> read_columns(int nbyte, const std::vector<std::string>& topics) {
    return rule_columns(read_rule_columns(), {Read_Rule_Types.begin(), Read_Rule_Types.end()}, nbyte, topics);
}
std::vector<Column<ModbusWriteRule>> write_columns(int nbyte) {
    return rule_columns(write_rule_columns(), {Write_Rule_Types.begin(), Write_Rule_Types.end()}, nbyte, {});
}

// Writes the header first, then only the first `count` rows, each field passed through
// csv_guard_formula.
template <class Row>
std::string to_csv(const std::vector<Column<Row>>& columns, const std::vector<Row>& rows, std::size_t count) {
    std::string out;
    std::vector<std::string> fields;
    for (const auto& c : columns) fields.push_back(c.name);
    append_csv_record(out, fields);
    for (std::size_t i = 0; i < count; ++i) {
        fields.clear();
        for (const auto& c : columns) fields.push_back(csv_guard_formula(c.get(rows[i])));
        append_csv_record(out, fields);
    }
    return out;
}

std::string choices_text(const std::vector<std::string>& items) {
    // Long lists are shown by their ends: a list of more than 12 items reads "first ... last".
    if (items.size() > 12) return items.front() + " ... " + items.back();
    std::string s;
    for (const std::string& i : items) s += (s.empty() ? "" : ", ") + i;
    return s;
}

CsvImportProblem problem_at(int entry, std::vector<std::string> args, int line, int column,
                            std::string attribute) {
    CsvImportProblem p;
    p.entry = entry;
    p.args = std::move(args);
    p.line = line;
    p.column = column;
    p.attribute = std::move(attribute);
    return p;
}

// The attribute a failed rule check names.
std::string rule_check_attribute(int entry) {
    // Parallel tables: the read or write entry at index i names names[i]. An entry found in
    // neither gives an empty name, and the import then points at the record's first field.
    static const char* const names[] = {"IP_Address", "Port",     "Slave_ID", "Type", "Address", "NPoint",
                                        "PollTime",   "MaxError", "Position", "Bit",  "Position"};
    static const int read[] = {2339, 2340, 2341, 2342, 2343, 2344, 2399, 2346, 2347, 2348, 2349};
    static const int write[] = {2350, 2351, 2352, 2353, 2354, 2355, 2356, 2357, 2358, 2359, 2360};
    for (int i = 0; i < 11; ++i)
        if (read[i] == entry || write[i] == entry) return names[i];
    return "";
}

// The rows already in the table that the document would keep.
template <class Row>
std::size_t kept_rows(const std::vector<Row>& rows);
// On append, only the rows the document would keep stay in the table, counted by the document's
// own list-length function, so anything past the list's end is dropped before the new rows.
template <>
std::size_t kept_rows(const std::vector<OpcUaVariable>& rows) {
    return opcua_list_length(rows);
}
template <>
std::size_t kept_rows(const std::vector<ModbusReadRule>& rows) {
    return modbus_list_length(rows);
}
template <>
std::size_t kept_rows(const std::vector<ModbusWriteRule>& rows) {
    return modbus_list_length(rows);
}

CellValue document_text_problem(std::string_view text);

// Parses, maps the header, takes every row through the cell rules, then calls
// `check` on the whole new list: it returns the failing list index (from 0),
// the attribute and the failure.
template <class Row, class Check>
CsvImport<Row> import_csv(std::string_view bytes, const std::vector<Column<Row>>& columns,
                          const std::vector<Row>& current, bool append, std::size_t capacity, Check check) {
    CsvImport<Row> result;
    // Every refusal clears the rows, so a caller never gets a partial import together with a
    // problem.
    auto refuse = [&](CsvImportProblem p) {
        result.rows.clear();
        result.problem = std::move(p);
        return result;
    };

    const CsvParse parsed = parse_csv(bytes);
    if (parsed.error) {
        // Indexed by the syntax error's kind, so this order must follow that enumeration's order.
        static const int entries[] = {csv_entry::Invalid_Utf8, csv_entry::Quote_In_Field,
                                      csv_entry::Text_After_Quote, csv_entry::Unclosed_Quote};
        const CsvSyntaxError& e = *parsed.error;
        return refuse(problem_at(entries[static_cast<int>(e.kind)], {}, e.line, e.column, ""));
    }
    const std::vector<CsvRecord>& records = parsed.document->records;
    std::string all_names;
    for (const auto& c : columns) all_names += (all_names.empty() ? "" : ", ") + c.name;
    // A file with no records at all, not even a header, is refused, and the message names the
    // expected columns.
    if (records.empty()) return refuse(problem_at(csv_entry::Empty_File, {all_names}, 0, 0, ""));

    // Header: every column once, in any order; names compare without case.
    const CsvRecord& header = records.front();
    std::vector<int> field_of(columns.size(), -1);
    // Example: a header "name,TYPE,..." maps Name to field 0 and Type to field 1. An unknown or
    // repeated name is refused at its 1-based field position.
    for (std::size_t f = 0; f < header.fields.size(); ++f) {
        const std::string_view name = trim_view(header.fields[f]);
        std::size_t c = 0;
        while (c < columns.size() && !equals_ignore_case_ascii(name, columns[c].name)) ++c;
        const int column = static_cast<int>(f) + 1;
        if (c == columns.size())
            return refuse(problem_at(csv_entry::Unknown_Column, {std::string(name), all_names}, header.line,
                                     column, std::string(name)));
        if (field_of[c] >= 0)
            return refuse(
                problem_at(csv_entry::Column_Twice, {columns[c].name}, header.line, column, columns[c].name));
        field_of[c] = static_cast<int>(f);
    }
    // A missing column is reported just past the header's last field.
    for (std::size_t c = 0; c < columns.size(); ++c)
        if (field_of[c] < 0)
            return refuse(problem_at(csv_entry::Column_Missing, {columns[c].name}, header.line,
                                     static_cast<int>(header.fields.size()) + 1, columns[c].name));

    // Without append the table is replaced, so no current rows count toward capacity.
    const std::size_t kept = append ? kept_rows(current) : 0;
    const std::size_t incoming = records.size() - 1;
    if (kept + incoming > capacity) {
        // Example: capacity 250, kept 240 and incoming 20 give records[11], the 11th data record
        // and the first that does not fit; record 0 is the header.
        const CsvRecord& first_over = records[capacity - kept + 1];
        if (append)
            return refuse(
                problem_at(csv_entry::Too_Many_Rows_Append,
                           {std::to_string(incoming), std::to_string(kept), std::to_string(capacity)},
                           first_over.line, 1, ""));
        return refuse(problem_at(csv_entry::Too_Many_Rows,
                                 {std::to_string(incoming), std::to_string(capacity)}, first_over.line, 1,
                                 ""));
    }

    result.rows.assign(current.begin(), current.begin() + static_cast<std::ptrdiff_t>(kept));
    result.rows.reserve(kept + incoming);
    for (std::size_t r = 1; r < records.size(); ++r) {
        const CsvRecord& rec = records[r];
        // Example: with a 7-field header, a 5-field record is reported at column 6, the first
        // missing field.
        if (rec.fields.size() != header.fields.size()) {
            const int column = static_cast<int>(std::min(rec.fields.size(), header.fields.size())) + 1;
            return refuse(
                problem_at(csv_entry::Field_Count,
                           {std::to_string(rec.fields.size()), std::to_string(header.fields.size())},
                           rec.line, column, ""));
        }
        Row row;
        for (std::size_t c = 0; c < columns.size(); ++c) {
            const Column<Row>& col = columns[c];
            const auto f = static_cast<std::size_t>(field_of[c]);
            // The apostrophe is taken off before any check, so an exported "'=x" comes back as
            // "=x".
            const std::string text = csv_unguard_formula(rec.fields[f]);
            auto at = [&](CellValue v) {
                return problem_at(v.problem_entry, std::move(v.problem_args), rec.field_lines[f],
                                  static_cast<int>(f) + 1, col.name);
            };
            CellValue v{text, 0, {}};
            // Text no document can hold is refused first, whatever the column. The Number kind is
            // only validated here; its text stays raw and the column's setter converts it.
            if (CellValue bad = document_text_problem(text); bad.problem_entry)
                v = std::move(bad);
            else if (col.kind == Kind::Flag)
                v = flag_value(text, true);
            else if (col.kind == Kind::List)
                v = list_value(text, col.items);
            else if (col.kind == Kind::Range)
                v = range_value(text, col.lo, col.hi);
            else if (col.kind == Kind::Number && !parse_whole_number(trim_view(text)))
                v = CellValue{"", csv_entry::Not_A_Number, {text}};
            if (v.problem_entry) return refuse(at(std::move(v)));
            // Tested on the checked value, so a key field of blanks only is also refused. For
            // variables the key is Type, whose emptiness would end the list at save.
            if (col.key && trim_view(v.value).empty())
                return refuse(at(CellValue{"", csv_entry::Empty_Key, {col.name}}));
            col.set(row, std::move(v.value));
        }
        result.rows.push_back(std::move(row));
    }

    // The data check runs on the whole new list, kept rows included, so the failing row may be one
    // already in the table.
    if (auto failure = check(result.rows)) {
        auto& [index, attribute, detail] = *failure;
        CsvImportProblem p;
        p.check = detail;
        // A failure in a kept row is reported as a 1-based table row. A failure in a new row maps
        // back to its record by subtracting kept and adding one for the header: with kept 3, index
        // 4 gives records[2].
        if (index < kept) {
            p.table_row = static_cast<int>(index) + 1;
        } else {
            const CsvRecord& rec = records[index - kept + 1];
            std::size_t c = 0;
            while (c < columns.size() && columns[c].name != attribute) ++c;
            // An attribute that names no column falls back to the record's first field.
            const std::size_t f = c < columns.size() ? static_cast<std::size_t>(field_of[c]) : 0;
            p.line = rec.field_lines[f];
            p.column = static_cast<int>(f) + 1;
            p.attribute = attribute;
        }
        return refuse(std::move(p));
    }
    return result;
}

// A NUL would cut the value short, other control characters make a document
// other XML readers refuse: such a text never reaches a document.
CellValue document_text_problem(std::string_view text) {
    // Example: a NUL byte is named "U+0000". A multi-byte character is decoded first, so the
    // message names its whole code point.
    const auto at = not_xml_text_offset(text);
    if (!at) return {};
    char32_t code = static_cast<unsigned char>(text[*at]);
    utf8_sequence(text, *at, &code);
    char name[16];
    std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(code));
    return {"", csv_entry::Not_Document_Text, {name}};
}

// These are the leading characters a spreadsheet may treat as the start of a formula, tab and
// carriage return included.
bool is_formula_start(char c) { return c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' || c == '\r'; }

// "-5", "+2", "3.25": what a spreadsheet reads as a number, not a formula.
bool is_plain_number(std::string_view s) {
    // Examples: "-5" and "+2.5" count as numbers; "-", "3.", ".5" and "1e5" do not.
    std::size_t i = (!s.empty() && (s[0] == '-' || s[0] == '+')) ? 1 : 0;
    const std::size_t digits_from = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    if (i == digits_from) return false;
    if (i < s.size() && s[i] == '.') {
        const std::size_t frac_from = ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        if (i == frac_from) return false;
    }
    return i == s.size();
}

// Whether a cell, past any apostrophes it begins with, would run as a formula.
bool formula_like(std::string_view cell) {
    // A cell that is empty or made only of apostrophes is not formula-like.
    const std::size_t first = cell.find_first_not_of('\'');
    if (first == std::string_view::npos) return false;
    const std::string_view rest = cell.substr(first);
    // Example: "'=A1" and "@x" are formula-like; "-5" and "'-5" are not.
    return is_formula_start(rest[0]) && !is_plain_number(rest);
}

template <class Detail>
using CheckFailure = std::optional<std::tuple<std::size_t, std::string, Detail>>;

}  // namespace

std::string csv_guard_formula(std::string cell) {
    // Example: "=SUM(A1)" becomes "'=SUM(A1)". An already guarded "'=x" gains a second apostrophe,
    // "''=x", so unguarding gives back "'=x" unchanged.
    if (formula_like(cell)) cell.insert(cell.begin(), '\'');
    return cell;
}

std::string csv_unguard_formula(std::string field) {
    // Takes off one apostrophe only when the rest is still formula-like, which undoes exactly what
    // csv_guard_formula added; "'abc" stays as it is.
    if (field.size() > 1 && field[0] == '\'' && formula_like(std::string_view(field).substr(1))) field.erase(0, 1);
    return field;
}

// An empty field means the row keeps the value it already derived.
bool takes_derived_value(std::string_view field) { return field.empty(); }

CellValue flag_value(std::string_view text, bool empty_allowed) {
    // Ignores case and surrounding blanks: Y, 1 and TRUE are stored as "Y"; N, 0 and FALSE as "N".
    const std::string t = to_upper_ascii(trim_view(text));
    if (t == "Y" || t == "1" || t == "TRUE") return {"Y", 0, {}};
    if (t == "N" || t == "0" || t == "FALSE") return {"N", 0, {}};
    if (t.empty() && empty_allowed) return {"", 0, {}};
    return {"", csv_entry::Not_A_Flag, {std::string(text)}};
}

CellValue list_value(std::string_view text, const std::vector<std::string>& items) {
    // An exact match wins first. Otherwise blanks around the text are dropped and case is ignored,
    // and the list's own spelling is returned, so " int16 " yields "Int16".
    for (const std::string& i : items)
        if (i == text) return {i, 0, {}};
    const std::string_view t = trim_view(text);
    // A blank field is accepted as empty, and later rules fill it or refuse it.
    if (t.empty()) return {"", 0, {}};
    for (const std::string& i : items)
        if (equals_ignore_case_ascii(i, t)) return {i, 0, {}};
    return {"", csv_entry::Not_In_List, {std::string(text), choices_text(items)}};
}

CellValue range_value(std::string_view text, int lo, int hi) {
    // The list holds the numbers as written in decimal, so "07" is not one.
    const std::string_view t = trim_view(text);
    if (t.empty()) return {"", 0, {}};
    // The round trip through to_string is what refuses leading zeros: within 0..7, "7" and " 7 "
    // pass, while "07" and "8" do not.
    if (auto v = parse_whole_number(t); v && *v >= lo && *v <= hi && std::to_string(*v) == t)
        return {std::string(t), 0, {}};
    return {
        "", csv_entry::Not_In_List, {std::string(text), std::to_string(lo) + " ... " + std::to_string(hi)}};
}

CellValue typed_cell_value(const Grid& grid, int c, int r, std::string_view text) {
    // Column 0 and any column past the grid are never writable.
    if (c < 1 || c >= grid.columns()) return {"", csv_entry::Read_Only_Cell, {}};
    if (CellValue bad = document_text_problem(text); bad.problem_entry) return bad;
    const bool box = grid.shows_check_box(c, r);
    CellValue v{std::string(text), 0, {}};
    // An empty check-box value is allowed only in the TextColumns style.
    if (box)
        v = flag_value(text, grid.style() == CheckBoxStyle::TextColumns);
    else if (grid.column(c).editor == CellEditor::DropDown)
        v = list_value(text, grid.column(c).items);
    if (v.problem_entry) return v;
    // A read-only cell accepts an empty value, which yields the cell's current content, or the
    // very value it already holds; anything else is refused.
    if (grid.cell(c, r).read_only) {
        if (takes_derived_value(text)) return {box ? (grid.is_checked(c, r) ? "Y" : "N") : grid.text(c, r), 0, {}};
        const std::string held = box ? (grid.is_checked(c, r) ? "Y" : "N") : grid.text(c, r);
        if (v.value != held) return {"", csv_entry::Read_Only_Cell, {}};
    }
    return v;
}

std::optional<CsvTableKind> csv_table_kind(std::string_view name) {
    if (name == "variables") return CsvTableKind::Variables;
    if (name == "read") return CsvTableKind::ReadRules;
    if (name == "write") return CsvTableKind::WriteRules;
    return std::nullopt;
}

std::vector<std::string> csv_header(CsvTableKind kind) {
    std::vector<std::string> names;
    auto take = [&](const auto& columns) {
        for (const auto& c : columns) names.push_back(c.name);
    };
    switch (kind) {
        case CsvTableKind::Variables:
            take(variable_columns());
            break;
        case CsvTableKind::ReadRules:
            // Only the column names are wanted, so the default byte counts and an empty topic list
            // are enough.
            take(read_columns(NByte_IN, {}));
            break;
        case CsvTableKind::WriteRules:
            take(write_columns(NByte_OUT));
            break;
    }
    return names;
}

std::string variables_to_csv(const std::vector<OpcUaVariable>& rows) {
    return to_csv(variable_columns(), rows, opcua_list_length(rows));
}
std::string read_rules_to_csv(const std::vector<ModbusReadRule>& rules,
                              const std::vector<std::string>& List_Publish_Topic) {
    return to_csv(read_columns(NByte_IN, List_Publish_Topic), rules, modbus_list_length(rules));
}
std::string write_rules_to_csv(const std::vector<ModbusWriteRule>& rules) {
    return to_csv(write_columns(NByte_OUT), rules, modbus_list_length(rules));
}

CsvImport<OpcUaVariable> import_variables_csv(std::string_view bytes,
                                              const std::vector<OpcUaVariable>& current, bool append) {
    auto check = [](const std::vector<OpcUaVariable>& rows) -> CheckFailure<VariableCheckFailure> {
        // The variable check reports a 1-based row, and every failure it reports is attributed to
        // the Position column.
        if (auto f = Controllo_dati(rows))
            return std::tuple{static_cast<std::size_t>(f->row - 1), std::string("Position"), *f};
        return std::nullopt;
    };
    return import_csv(bytes, variable_columns(), current, append, Max_OPC_UA_Variables, check);
}

CsvImport<ModbusReadRule> import_read_rules_csv(std::string_view bytes,
                                                const std::vector<ModbusReadRule>& current, bool append,
                                                const std::vector<std::string>& List_Publish_Topic,
                                                int nbyte_in) {
    auto check = [nbyte_in](const std::vector<ModbusReadRule>& rows) -> CheckFailure<RuleCheckFailure> {
        // The read rules are checked alone, with an empty write list and the default output size.
        if (auto f = Controllo_dati(ModbusRules{rows, {}}, nbyte_in, NByte_OUT))
            return std::tuple{static_cast<std::size_t>(f->row - 1), rule_check_attribute(f->entry), *f};
        return std::nullopt;
    };
    return import_csv(bytes, read_columns(nbyte_in, List_Publish_Topic), current, append, Max_Modbus_Rules,
                      check);
}

CsvImport<ModbusWriteRule> import_write_rules_csv(std::string_view bytes,
                                                  const std::vector<ModbusWriteRule>& current, bool append,
                                                  int nbyte_out) {
    auto check = [nbyte_out](const std::vector<ModbusWriteRule>& rows) -> CheckFailure<RuleCheckFailure> {
        if (auto f = Controllo_dati(ModbusRules{{}, rows}, NByte_IN, nbyte_out))
            return std::tuple{static_cast<std::size_t>(f->row - 1), rule_check_attribute(f->entry), *f};
        return std::nullopt;
    };
    return import_csv(bytes, write_columns(nbyte_out), current, append, Max_Modbus_Rules, check);
}

// The message is built from the refusal text, then the place, then the cause. The place is an
// existing table row, or a line, column and attribute, with "-" when there is no attribute. The
// cause is the check's own message, or else the entry's template filled with its args.
std::string csv_problem_message(const StringTable& table, const CsvImportProblem& p) {
    std::string text = table[csv_entry::Refused];
    if (p.table_row > 0)
        text += fill_in(table[csv_entry::Existing_Row], {std::to_string(p.table_row)});
    else if (p.line > 0)
        text += fill_in(table[csv_entry::Location], {std::to_string(p.line), std::to_string(p.column),
                                                     p.attribute.empty() ? "-" : p.attribute});
    if (const auto* v = std::get_if<VariableCheckFailure>(&p.check))
        text += variable_check_message(table, *v);
    else if (const auto* r = std::get_if<RuleCheckFailure>(&p.check))
        text += rule_check_message(table, *r);
    else
        text += fill_in(table[p.entry], p.args);
    return text;
}

bool is_project_document(const std::filesystem::path& project, const std::filesystem::path& file) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // A file whose path cannot be resolved counts as no project document.
    const fs::path target = fs::weakly_canonical(file, ec);
    if (ec) return false;
    // Each of the three project documents is compared both by file identity and by resolved path.
    for (const char* name : {ParGen_File_Name, OPC_UA_Server_File_Name, ModbusTCPM_SetAccess_File_Name}) {
        const fs::path document = project / name;
        // The same file under another name (a link) counts too.
        if (fs::equivalent(document, file, ec) && !ec) return true;
        if (fs::weakly_canonical(document, ec) == target && !ec) return true;
    }
    return false;
}

}  // namespace quorvel
