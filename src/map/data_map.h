#pragma once
// The data map: where each enabled rule and variable lives in the gateway's
// data areas, and the findings that cross-check the lists (overlaps, names used
// twice, bytes no one fills or shows). Findings are warnings or notes; they
// never block saving or building. The model is written down in docs/data-map.md.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/result.h"
#include "tables/modbus_document.h"
#include "tables/opcua_document.h"

namespace quorvel::map {

enum class Area { Input, Output, Variables };
inline constexpr Area kAreas[] = {Area::Input, Area::Output, Area::Variables};

// Bytes of each area: read rules fill the input area, write rules take their
// data from the output area, variables sit at positions 0..1999.
int area_size(Area area);

// The largest variable Length the table image carries (16 bits).
inline constexpr int kMaxVariableLength = 65535;

enum class OwnerKind { ReadRule, WriteRule, Variable };

struct Owner {
    OwnerKind kind;
    int row;  // grid row, from 1 (the element's place in its list)

    bool operator==(const Owner&) const = default;
    auto operator<=>(const Owner&) const = default;
};

// The bits one owner occupies, counted from bit 0 of byte 0 of its area and
// cut at the area's end. Register rules and variables occupy whole bytes; a
// bit rule occupies NPoint bits from Start Bit of the byte at Position.
struct Range {
    Owner owner;
    std::int64_t first_bit;
    std::int64_t last_bit;
    bool bits;  // a bit rule (Coil Status, Input Status)
    std::string name = {};  // Mnemonic of a rule, Name of a variable, as written

    int first_byte() const { return static_cast<int>(first_bit / 8); }
    int last_byte() const { return static_cast<int>(last_bit / 8); }
};

enum class Kind {
    DocumentFirstNode,      // warning: a node before the root element
    ReadOverlap,            // warning: two read rules fill the same bits
    WriteOverlap,           // note: two write rules take the same source bits
    VariableOverlap,        // warning: two variables share bytes
    VariableAlias,          // note: two variables at the same bytes with the same size
    DuplicateName,          // warning: enabled variables with the same name
    VariableLength,         // warning: a Length the image's 16 bits cannot carry as a size (not 1..65535)
    VariablePastEnd,        // warning: a variable that runs past the end of its area
    VariableTorn,           // warning: two or more read rules fill the bytes of one variable
    VariableWithoutSource,  // note: no enabled read rule fills any byte of the variable
    RuleNotShown,           // note: no enabled variable shows any byte of the read rule
};

enum class Severity { Warning, Note };
Severity severity_of(Kind kind);

struct Finding {
    Kind kind;
    Severity severity;
    std::vector<Owner> rows;  // in row order; empty for a document finding
    int first_byte = -1;      // the bytes concerned; -1 when none (names, documents)
    int last_byte = -1;
    std::string file;    // DocumentFirstNode: the document's file name
    std::string detail;  // DuplicateName: the name; DocumentFirstNode: the first node as written;
                         // VariableLength: the Length as written

    bool operator==(const Finding&) const = default;
};

struct DataMap {
    std::vector<Range> input;      // enabled read rules, in row order
    std::vector<Range> output;     // enabled write rules, in row order
    std::vector<Range> variables;  // enabled variables, in row order
    std::vector<Finding> findings;

    const std::vector<Range>& ranges(Area area) const;
    // The range of an owner, or null when it places nothing.
    const Range* find(const Owner& owner) const;
    std::size_t warnings() const;
};

// The map of rows as the editors hold them: each list up to the row where the
// editor's save stops (opcua_list_length / modbus_list_length), enabled by the
// image compiler's predicates (rule_enabled, variable_enabled).
DataMap build_map(const ModbusRules& rules, const std::vector<OpcUaVariable>& variables);

// Rows an editor holds unsaved, standing in for its saved document.
struct EditorRows {
    const ModbusRules* rules = nullptr;
    const std::vector<OpcUaVariable>* variables = nullptr;
};

// The map of a project's saved documents, read as the image compiler reads them:
// every element row of each list, a missing document giving no rows. A
// document whose first top-level node is not an element gives a finding
// naming the file and that node. An unreadable or not well-formed document, or
// one without its lists, is an error naming the file. A list given in `editor`
// replaces its document, which is then not read.
Result<DataMap> map_project(const std::filesystem::path& project_folder, const EditorRows& editor = {});

}  // namespace quorvel::map
