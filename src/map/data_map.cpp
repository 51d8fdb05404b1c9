/*
 * Builds the data map. Each list's rows come either from the editors' rows in memory or from the
 * saved XML documents. Every enabled row that places something becomes a bit range in its area,
 * and the findings are then derived from those ranges and from the raw rows. Both build_map and
 * map_project end in compute. compute fills the three range lists first and then appends findings
 * in a fixed order of groups: document findings, read overlaps, write overlaps, variable overlaps,
 * duplicate names, Length and past-end checks, torn variables, variables without source, and rules
 * not shown.
 */
#include "map/data_map.h"

#include <algorithm>
#include <map>
#include <optional>
#include <pugixml.hpp>
#include <string_view>

#include "common/paths.h"
#include "common/text.h"
#include "tables/rule_type.h"
#include "params/pargen_document.h"
#include "params/project_document.h"

namespace quorvel::map {
namespace fs = std::filesystem;

namespace {

// One row reduced to what places it, from the editor's cells or from the
// document's attributes (both give the texts the image compiler would read).
struct RuleInput {
    // Row numbers count from 1 in list order. The views point into the editor's rows or into a
    // loaded pugixml document, so an Inputs must not outlive those.
    int row;
    bool enabled;
    std::string_view type, npoint, position, bit, name;
};

struct VarInput {
    int row;
    bool enabled;
    std::string_view position, length, name;
};

// Everything compute needs: each list's rows in row order, plus the findings already raised while
// loading documents.
struct Inputs {
    std::vector<RuleInput> read, write;
    std::vector<VarInput> variables;
    std::vector<Finding> document_findings;
};

// A value the device could not place (a Type that names no kind, not a whole
// number, NPoint below 1, a negative Position or Start Bit) gives no range;
// the data check refuses it.
std::optional<Range> rule_range(OwnerKind kind, const RuleInput& r, int area_bytes) {
    // The rule's own list is passed along, because its Type is resolved against the read list or
    // the write list.
    const auto type = rule_kind(r.type, kind == OwnerKind::WriteRule ? RuleList::Write : RuleList::Read);
    // -1 stands for text that is not a whole number, so the check below refuses it together with
    // real negatives.
    const std::int64_t npoint = whole_number_or(r.npoint, -1);
    const std::int64_t position = whole_number_or(r.position, -1);
    if (!type || npoint < 1 || position < 0) return std::nullopt;
    const bool bits = is_bit_kind(*type);
    // Offsets count from bit 0 of byte 0. A register rule takes two bytes per point: Position 10
    // with NPoint 2 gives bits 80..(10+4)*8-1 = 111, which is bytes 10..13. A bit rule at Position
    // 10 with Start Bit 3 and NPoint 10 gives bits 83..92.
    std::int64_t first = position * 8, last;
    if (bits) {
        // A missing or non-numeric Start Bit counts as 0. It is not limited to 0..7, so a larger
        // one moves the start into later bytes.
        const std::int64_t start_bit = whole_number_or(r.bit, 0);
        if (start_bit < 0) return std::nullopt;
        first += start_bit;
        last = first + npoint - 1;
    } else {
        last = (position + 2 * npoint) * 8 - 1;
    }
    // A range that starts at or past the area's end is dropped. One that starts inside but runs
    // past is cut at the last bit, so overlaps and coverage never index beyond the area.
    const std::int64_t end = std::int64_t{area_bytes} * 8;
    if (first >= end) return std::nullopt;
    return Range{{kind, r.row}, first, std::min(last, end - 1), bits, std::string(r.name)};
}

std::optional<Range> variable_range(const VarInput& v) {
    // Variables always occupy whole bytes: Length bytes from Position. For example, Position 5
    // with Length 4 gives bits 40..71, which is bytes 5..8.
    const std::int64_t position = whole_number_or(v.position, -1);
    const std::int64_t length = whole_number_or(v.length, -1);
    if (position < 0 || length < 1) return std::nullopt;
    const std::int64_t end = std::int64_t{area_size(Area::Variables)} * 8;
    const std::int64_t first = position * 8;
    if (first >= end) return std::nullopt;
    return Range{{OwnerKind::Variable, v.row}, first, std::min((position + length) * 8 - 1, end - 1), false,
                 std::string(v.name)};
}

// Every pair of ranges that shares a bit, by sweeping the ranges in order of
// their first bit: only ranges still open at a start can meet it.
template <class Emit>
void overlapping_pairs(const std::vector<Range>& ranges, Emit emit) {
    // Pointers are sorted instead of the ranges, so emit receives the caller's own elements.
    // stable_sort keeps row order among ranges that start at the same bit.
    std::vector<const Range*> sorted;
    sorted.reserve(ranges.size());
    for (const Range& r : ranges) sorted.push_back(&r);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Range* a, const Range* b) { return a->first_bit < b->first_bit; });
    std::vector<const Range*> open;
    for (const Range* r : sorted) {
        // Starts only grow, so a range that ended before this start can meet no later range
        // either.
        std::erase_if(open, [&](const Range* o) { return o->last_bit < r->first_bit; });
        for (const Range* o : open) {
            // The pair is passed in row order. The shared bits run from r's start (the later one)
            // to the earlier end; for example, 0..15 and 8..31 share bits 8..15.
            const Range& a = o->owner.row < r->owner.row ? *o : *r;
            const Range& b = o->owner.row < r->owner.row ? *r : *o;
            emit(a, b, r->first_bit, std::min(o->last_bit, r->last_bit));
        }
        open.push_back(r);
    }
}

// Shared bits become bytes by integer division: bits 83..92 give bytes 10..11.
Finding pair_finding(Kind kind, const Range& a, const Range& b, std::int64_t first_bit, std::int64_t last_bit) {
    return Finding{kind,
                   severity_of(kind),
                   {a.owner, b.owner},
                   static_cast<int>(first_bit / 8),
                   static_cast<int>(last_bit / 8),
                   {},
                   {}};
}

// Compares the owner lists element by element with Owner's defaulted ordering: kind first, then
// row.
bool by_rows(const Finding& a, const Finding& b) { return a.rows < b.rows; }

// Per byte of an area, how many ranges cover it, summed from byte 0, so
// whether any byte of a span is covered is one subtraction.
class Coverage {
public:
    // delta gets +1 at each range's first byte and -1 one past its last; depth is then the number
    // of ranges over byte i. sum_[i+1] counts the covered bytes in 0..i. For example, ranges over
    // bytes 2..3 and 3..5 in an 8-byte area give sum_ = 0,0,0,1,2,3,4,4,4. This relies on every
    // range ending inside bytes.
    Coverage(const std::vector<Range>& ranges, int bytes) : sum_(static_cast<std::size_t>(bytes) + 1, 0) {
        std::vector<int> delta(static_cast<std::size_t>(bytes) + 1, 0);
        for (const Range& r : ranges) {
            ++delta[r.first_byte()];
            --delta[r.last_byte() + 1];
        }
        int depth = 0;
        for (int i = 0; i < bytes; ++i) {
            depth += delta[i];
            sum_[i + 1] = sum_[i] + (depth > 0 ? 1 : 0);
        }
    }
    // A span starting at or past the end has nothing covered, and a span running past the end is
    // cut at the last byte. first must not be negative.
    bool any(int first, int last) const {
        const int size = static_cast<int>(sum_.size()) - 1;
        if (first >= size) return false;
        last = std::min(last, size - 1);
        return sum_[last + 1] - sum_[first] > 0;
    }

private:
    std::vector<int> sum_;
};

DataMap compute(const Inputs& in) {
    DataMap m;
    // Only enabled rows that place a range enter these lists. The duplicate-name and Length checks
    // below go back to the raw enabled rows, so they also see rows that place nothing.
    for (const RuleInput& r : in.read)
        if (r.enabled)
            if (auto range = rule_range(OwnerKind::ReadRule, r, area_size(Area::Input))) m.input.push_back(*range);
    for (const RuleInput& r : in.write)
        if (r.enabled)
            if (auto range = rule_range(OwnerKind::WriteRule, r, area_size(Area::Output)))
                m.output.push_back(*range);
    for (const VarInput& v : in.variables)
        if (v.enabled)
            if (auto range = variable_range(v)) m.variables.push_back(*range);

    // Document findings keep their load order. Each later group is sorted by rows before it is
    // appended, so the output does not depend on the sweep order.
    m.findings = in.document_findings;
    auto add_sorted = [&m](std::vector<Finding> group) {
        std::sort(group.begin(), group.end(), by_rows);
        m.findings.insert(m.findings.end(), group.begin(), group.end());
    };

    std::vector<Finding> group;
    overlapping_pairs(m.input, [&](const Range& a, const Range& b, std::int64_t f, std::int64_t l) {
        group.push_back(pair_finding(Kind::ReadOverlap, a, b, f, l));
    });
    add_sorted(std::move(group));
    group.clear();
    overlapping_pairs(m.output, [&](const Range& a, const Range& b, std::int64_t f, std::int64_t l) {
        group.push_back(pair_finding(Kind::WriteOverlap, a, b, f, l));
    });
    add_sorted(std::move(group));
    group.clear();
    overlapping_pairs(m.variables, [&](const Range& a, const Range& b, std::int64_t f, std::int64_t l) {
        // Equal first and last bits mean the same place and the same size: a note rather than the
        // overlap warning.
        const bool alias = a.first_bit == b.first_bit && a.last_bit == b.last_bit;
        group.push_back(pair_finding(alias ? Kind::VariableAlias : Kind::VariableOverlap, a, b, f, l));
    });
    add_sorted(std::move(group));
    group.clear();

    // Exact comparison: the server publishes names as typed.
    std::map<std::string_view, std::vector<Owner>> names;
    // std::map orders the names, and each owner list is in row order because rows are visited in
    // order. A variable with an empty name never counts as a duplicate.
    for (const VarInput& v : in.variables)
        if (v.enabled && !v.name.empty()) names[v.name].push_back({OwnerKind::Variable, v.row});
    for (const auto& [name, owners] : names)
        if (owners.size() > 1)
            group.push_back(Finding{Kind::DuplicateName, severity_of(Kind::DuplicateName), owners, -1, -1, {},
                                    std::string(name)});
    add_sorted(std::move(group));
    group.clear();

    // Neither editor checks a variable's Length: one the image cannot carry
    // reaches the device as another size (1 for a text, 65533 for -3), and one
    // past the area's end reaches beyond it.
    const int variable_bytes = area_size(Area::Variables);
    // Past-end findings are held apart and appended after every Length finding, so each kind stays
    // together.
    std::vector<Finding> past_end;
    for (const VarInput& v : in.variables) {
        if (!v.enabled) continue;
        const Owner owner{OwnerKind::Variable, v.row};
        const auto length = parse_whole_number(v.length);
        const auto position = parse_whole_number(v.position);
        // Position is checked here against the area, because no range exists for a variable that
        // starts beyond it.
        const bool placed = position && *position >= 0 && *position < variable_bytes;
        // A Length that is not a whole number, or lies outside 1..kMaxVariableLength, gets a
        // Length finding and skips the past-end check. In a 100-byte area, Position 98 with Length
        // 4 would give a past-end finding over bytes 98..101.
        if (!length || *length < 1 || *length > kMaxVariableLength)
            m.findings.push_back(Finding{Kind::VariableLength, severity_of(Kind::VariableLength), {owner}, -1,
                                         -1, {}, std::string(v.length)});
        else if (placed && *position + *length > variable_bytes)
            past_end.push_back(Finding{Kind::VariablePastEnd, severity_of(Kind::VariablePastEnd), {owner},
                                       *position, *position + *length - 1, {}, {}});
    }
    m.findings.insert(m.findings.end(), past_end.begin(), past_end.end());

    // A variable's position and a read rule's position count in the same bytes.
    const Coverage filled(m.input, area_size(Area::Input));
    const Coverage shown(m.variables, area_size(Area::Variables));
    // A variable filled by two answers can show half of each: one value the
    // slave never held.
    for (const Range& v : m.variables) {
        std::vector<Owner> rules;
        for (const Range& r : m.input)
            if (r.first_byte() <= v.last_byte() && v.first_byte() <= r.last_byte()) rules.push_back(r.owner);
        if (rules.size() < 2) continue;
        rules.push_back(v.owner);
        m.findings.push_back(Finding{Kind::VariableTorn, severity_of(Kind::VariableTorn), rules, v.first_byte(),
                                     v.last_byte(), {}, {}});
    }
    // Only a variable with no filled byte at all is reported; a partly filled one passes.
    for (const Range& v : m.variables)
        if (!filled.any(v.first_byte(), v.last_byte()))
            m.findings.push_back(Finding{Kind::VariableWithoutSource,
                                         severity_of(Kind::VariableWithoutSource),
                                         {v.owner},
                                         v.first_byte(),
                                         v.last_byte(),
                                         {},
                                         {}});
    // Likewise, a read rule is reported only when none of its bytes lies under any variable.
    for (const Range& r : m.input)
        if (!shown.any(r.first_byte(), r.last_byte()))
            m.findings.push_back(Finding{
                Kind::RuleNotShown, severity_of(Kind::RuleNotShown), {r.owner}, r.first_byte(), r.last_byte(), {}, {}});
    return m;
}

// ---- rows as the editors hold them ----

void add_editor_rules(Inputs& in, const ModbusRules& rules) {
    // Rows are taken up to modbus_list_length, not the whole list, and numbered from 1. The texts
    // are views into the caller's ModbusRules.
    const std::size_t reads = modbus_list_length(rules.Read);
    for (std::size_t i = 0; i < reads; ++i) {
        const ModbusReadRule& r = rules.Read[i];
        in.read.push_back(
            {static_cast<int>(i) + 1, rule_enabled(r.Enable), r.Type, r.NPoint, r.Position, r.Bit, r.Mnemonic});
    }
    const std::size_t writes = modbus_list_length(rules.Write);
    for (std::size_t i = 0; i < writes; ++i) {
        const ModbusWriteRule& r = rules.Write[i];
        in.write.push_back(
            {static_cast<int>(i) + 1, rule_enabled(r.Enable), r.Type, r.NPoint, r.Position, r.Bit, r.Mnemonic});
    }
}

// The bool is turned back into the saved text, so rows from the editor and rows from a document
// are judged by the same variable_enabled predicate.
void add_editor_variables(Inputs& in, const std::vector<OpcUaVariable>& variables) {
    const std::size_t vars = opcua_list_length(variables);
    for (std::size_t i = 0; i < vars; ++i) {
        const OpcUaVariable& v = variables[i];
        // The editor saves the check box as "Y" or "N".
        in.variables.push_back(
            {static_cast<int>(i) + 1, variable_enabled(v.Enable ? "Y" : "N"), v.Position, v.Length, v.Name});
    }
}

// ---- documents as the image compiler reads them ----

const char* attribute_or_null(pugi::xml_node row, const char* name) {
    // An absent attribute reaches the enable predicates as null rather than as an empty text.
    const pugi::xml_attribute a = row.attribute(name);
    return a ? a.value() : nullptr;
}

// An absent attribute gives pugixml's empty value here, not null.
std::string_view attribute_text(pugi::xml_node row, const char* name) { return row.attribute(name).value(); }

// Keeps the parsed XML alive as long as the views taken from it. exists is false for a missing
// file, and first_node_is_root turns false once a node is found before the root.
struct Document {
    explicit Document(fs::path f) : file(std::move(f)) {}
    fs::path file;
    pugi::xml_document doc;
    bool exists = false;
    bool first_node_is_root = true;
};

// A load error returns at once. A missing document succeeds with exists false and adds no rows. A
// non-empty leading node adds a DocumentFirstNode finding with the file name and that node.
Status load(Document& d, Inputs& in) {
    auto loaded = load_project_document(d.doc, d.file);
    if (!loaded) return loaded.error();
    d.exists = *loaded == Loaded::loaded;
    if (!d.exists) return success();
    if (std::string node = leading_node(d.doc); !node.empty()) {
        d.first_node_is_root = false;
        in.document_findings.push_back(Finding{Kind::DocumentFirstNode, severity_of(Kind::DocumentFirstNode), {}, -1,
                                               -1, utf8_of(d.file.filename()), std::move(node)});
    }
    return success();
}

}  // namespace

// The trailing 0 is reached only for a value outside the three enumerators.
int area_size(Area area) {
    switch (area) {
        case Area::Input: return NByte_IN;
        case Area::Output: return NByte_OUT;
        case Area::Variables: return OPC_UA_Position_Limit;
    }
    return 0;
}

// Every Kind is listed; a value outside the switch falls to Note.
Severity severity_of(Kind kind) {
    switch (kind) {
        case Kind::DocumentFirstNode:
        case Kind::ReadOverlap:
        case Kind::VariableOverlap:
        case Kind::DuplicateName:
        case Kind::VariableLength:
        case Kind::VariablePastEnd:
        case Kind::VariableTorn: return Severity::Warning;
        case Kind::WriteOverlap:
        case Kind::VariableAlias:
        case Kind::VariableWithoutSource:
        case Kind::RuleNotShown: return Severity::Note;
    }
    return Severity::Note;
}

// Searches only the list for the owner's kind. A disabled row, or one that placed no range, gives
// null.
const Range* DataMap::find(const Owner& owner) const {
    const std::vector<Range>& list = owner.kind == OwnerKind::ReadRule    ? input
                                     : owner.kind == OwnerKind::WriteRule ? output
                                                                          : variables;
    for (const Range& r : list)
        if (r.owner == owner) return &r;
    return nullptr;
}

const std::vector<Range>& DataMap::ranges(Area area) const {
    switch (area) {
        case Area::Input: return input;
        case Area::Output: return output;
        case Area::Variables: break;
    }
    return variables;
}

// Counts Warning findings; all the other findings are notes.
std::size_t DataMap::warnings() const {
    return static_cast<std::size_t>(
        std::count_if(findings.begin(), findings.end(), [](const Finding& f) { return f.severity == Severity::Warning; }));
}

// No documents are read on this path, so no DocumentFirstNode finding can arise.
DataMap build_map(const ModbusRules& rules, const std::vector<OpcUaVariable>& variables) {
    Inputs in;
    add_editor_rules(in, rules);
    add_editor_variables(in, variables);
    return compute(in);
}

Result<DataMap> map_project(const fs::path& project_folder, const EditorRows& editor) {
    Inputs in;
    // Only the first-node rule matters here: the map places nothing from ParGen.xml.
    Document pargen(project_folder / ParGen_File_Name);
    // A read error in this document fails the whole map.
    if (auto s = load(pargen, in); !s) return s.error();

    Document vars(project_folder / OPC_UA_Server_File_Name);
    // Rows from the editor win: the variables document is then never loaded and adds no first-node
    // finding.
    if (editor.variables) {
        add_editor_variables(in, *editor.variables);
    } else if (auto s = load(vars, in); !s) {
        return s.error();
    } else if (vars.exists) {
        // The image compiler finds the variables by the root's name, so a node
        // before the root does not hide them from the device.
        const pugi::xml_node root = vars.doc.child(OPC_UA_Server_Root_Name);
        // A missing root or list is an error, unlike a missing document, which only gives no
        // variables.
        if (!root) return Error{quoted(vars.file) + ": there is no top-level element " + OPC_UA_Server_Root_Name};
        const pugi::xml_node list = root.child(OPC_UA_Server_List_Name);
        if (!list) return missing_list_error(vars.file, root, OPC_UA_Server_List_Name);
        // Only element children are counted, so comments or text between elements do not shift row
        // numbers.
        int row = 0;
        for (pugi::xml_node e : list.children()) {
            if (e.type() != pugi::node_element) continue;
            in.variables.push_back({++row, variable_enabled(attribute_or_null(e, "Enable")),
                                    attribute_text(e, "Position"), attribute_text(e, "Length"),
                                    attribute_text(e, "Name")});
        }
    }

    Document rules(project_folder / ModbusTCPM_SetAccess_File_Name);
    if (editor.rules) {
        add_editor_rules(in, *editor.rules);
    } else if (auto s = load(rules, in); !s) {
        return s.error();
    } else if (rules.exists && rules.first_node_is_root) {
        // The rules' readers take the first node as the root: with anything
        // before the root element they find no lists, which the finding says.
        const pugi::xml_node root = rules.doc.first_child();
        // Both lists must exist under the root. The read list is checked first, so a document
        // missing both names the read list in its error.
        for (const auto& [name, target] :
             {std::pair{Modbus_Read_List_Name, &in.read}, std::pair{Modbus_Write_List_Name, &in.write}}) {
            const pugi::xml_node list = root.child(name);
            if (!list) return missing_list_error(rules.file, root, name);
            int row = 0;
            for (pugi::xml_node e : list.children()) {
                if (e.type() != pugi::node_element) continue;
                target->push_back({++row, rule_enabled(attribute_or_null(e, "Enable")), attribute_text(e, "Type"),
                                   attribute_text(e, "NPoint"), attribute_text(e, "Position"),
                                   attribute_text(e, "Bit"), attribute_text(e, "Mnemonic")});
            }
        }
    }
    // The Document objects are still alive here, so the views held in `in` stay valid for the
    // whole of compute.
    return compute(in);
}

}  // namespace quorvel::map
