/*
 * Renders a DataMap for people and for tools. Owner labels, byte spans and finding texts come from
 * string table entries whose %1..%9 placeholders fill replaces with arguments. map_as_text and
 * map_as_json walk the areas in kAreas order, list each area's ranges by position, then give the
 * findings in the map's own order. finding_text looks up owner names only in a DataMap it is
 * given, and both renderers call it without one.
 */
#include "map/map_text.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>

#include "common/text.h"

namespace quorvel::map {

namespace {

// String table entries for owner labels, byte spans and severity words, each used as a pattern for
// fill.
constexpr int kReadRuleEntry = 2710;
constexpr int kWriteRuleEntry = 2711;
constexpr int kVariableEntry = 2712;
constexpr int kOneByteEntry = 2713;
constexpr int kBytesEntry = 2714;
constexpr int kWarningEntry = 2707;
constexpr int kNoteEntry = 2708;

// One table entry per Kind. The fallback after the switch reuses the first-node entry for a value
// outside the enumerators.
int finding_entry(Kind kind) {
    switch (kind) {
        case Kind::ReadOverlap: return 2720;
        case Kind::WriteOverlap: return 2721;
        case Kind::VariableOverlap: return 2722;
        case Kind::VariableAlias: return 2723;
        case Kind::DuplicateName: return 2724;
        case Kind::VariableWithoutSource: return 2725;
        case Kind::RuleNotShown: return 2726;
        case Kind::DocumentFirstNode: return 2727;
        case Kind::VariableLength: return 2729;
        case Kind::VariablePastEnd: return 2730;
        case Kind::VariableTorn: return 3011;
    }
    return 2727;
}

// Replaces "%1".."%9" by the arguments; any other '%' stays as written, so a
// translation cannot make the composition read beyond its arguments.
std::string fill(std::string_view pattern, std::initializer_list<std::string> args) {
    // For example, "%1 and %2 at %3" with the arguments {"a","b"} gives "a and b at %3", because
    // %3 has no argument. "%0" is copied as written, and "%10" gives the first argument followed
    // by '0'.
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] >= '1' && pattern[i + 1] <= '9') {
            const std::size_t n = static_cast<std::size_t>(pattern[i + 1] - '1');
            if (n < args.size()) {
                out += *(args.begin() + n);
                ++i;
                continue;
            }
        }
        out += pattern[i];
    }
    return out;
}

// Without a map, or for an owner that placed no range, the label carries no name.
std::string named(const StringTable& table, const Owner& owner, const DataMap* names) {
    const Range* r = names ? names->find(owner) : nullptr;
    return owner_label(table, owner, r ? r->name : std::string());
}

std::string owners_text(const StringTable& table, const std::vector<Owner>& owners, const DataMap* names) {
    std::string out;
    for (std::size_t i = 0; i < owners.size(); ++i) {
        if (i) out += ", ";
        out += named(table, owners[i], names);
    }
    return out;
}

// "10-13" for whole bytes, "10.3-11.4" (byte.bit) for a bit rule.
std::string extent_text(const Range& r) {
    // The bit within each byte is first_bit % 8 and last_bit % 8, so bits 83..92 print as
    // 10.3-11.4.
    if (!r.bits) return std::to_string(r.first_byte()) + "-" + std::to_string(r.last_byte());
    return std::to_string(r.first_byte()) + "." + std::to_string(r.first_bit % 8) + "-" +
           std::to_string(r.last_byte()) + "." + std::to_string(r.last_bit % 8);
}

// The same order as the overlap sweep: by first bit, with row order kept for ties. The pointers
// refer to the map's own ranges.
std::vector<const Range*> by_position(const std::vector<Range>& ranges) {
    std::vector<const Range*> sorted;
    for (const Range& r : ranges) sorted.push_back(&r);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Range* a, const Range* b) { return a->first_bit < b->first_bit; });
    return sorted;
}

std::string plural(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

// The row number fills %1 of the entry for the owner's kind.
std::string owner_text(const StringTable& table, const Owner& owner) {
    const int entry = owner.kind == OwnerKind::ReadRule    ? kReadRuleEntry
                      : owner.kind == OwnerKind::WriteRule ? kWriteRuleEntry
                                                           : kVariableEntry;
    return fill(table[entry], {std::to_string(owner.row)});
}

std::string owner_label(const StringTable& table, const Owner& owner, const std::string& name) {
    const std::string text = owner_text(table, owner);
    // The quoted name is appended only when it is not empty.
    return name.empty() ? text : text + " " + quote_value(name);
}

std::string bytes_text(const StringTable& table, int first_byte, int last_byte) {
    // A one-byte span uses its own entry with a single argument.
    if (first_byte == last_byte) return fill(table[kOneByteEntry], {std::to_string(first_byte)});
    return fill(table[kBytesEntry], {std::to_string(first_byte), std::to_string(last_byte)});
}

std::string severity_text(const StringTable& table, Severity severity) {
    return table[severity == Severity::Warning ? kWarningEntry : kNoteEntry];
}

// Each kind's argument list has to match the placeholders of its entry. rows.at() throws when a
// finding carries fewer rows than its kind needs.
std::string finding_text(const StringTable& table, const Finding& f, const DataMap* names) {
    const std::string& pattern = table[finding_entry(f.kind)];
    switch (f.kind) {
        case Kind::ReadOverlap:
        case Kind::WriteOverlap:
        case Kind::VariableOverlap:
        case Kind::VariableAlias:
            return fill(pattern, {named(table, f.rows.at(0), names), named(table, f.rows.at(1), names),
                                  bytes_text(table, f.first_byte, f.last_byte)});
        case Kind::DuplicateName: return fill(pattern, {owners_text(table, f.rows, names), f.detail});
        case Kind::VariableWithoutSource:
        case Kind::RuleNotShown:
            return fill(pattern, {named(table, f.rows.at(0), names), bytes_text(table, f.first_byte, f.last_byte)});
        case Kind::DocumentFirstNode: return fill(pattern, {f.file, f.detail});
        case Kind::VariableLength: return fill(pattern, {named(table, f.rows.at(0), names), f.detail});
        case Kind::VariableTorn: {
            // Rows: the rules in row order, then the variable.
            std::vector<Owner> rules(f.rows.begin(), f.rows.end() - 1);
            // The variable fills %1, the rules %2 and the bytes %3.
            return fill(pattern, {named(table, f.rows.back(), names), owners_text(table, rules, names),
                                  bytes_text(table, f.first_byte, f.last_byte)});
        }
        case Kind::VariablePastEnd:
            // %2 is the last valid variable position, area_size - 1.
            return fill(pattern, {named(table, f.rows.at(0), names),
                                  std::to_string(area_size(Area::Variables) - 1),
                                  bytes_text(table, f.first_byte, f.last_byte)});
    }
    // Reached only for a Kind outside the switch; the pattern is returned without filling.
    return pattern;
}

// Fixed identifiers used in both the text output and the JSON output.
const char* kind_name(Kind kind) {
    switch (kind) {
        case Kind::DocumentFirstNode: return "document-first-node";
        case Kind::ReadOverlap: return "read-overlap";
        case Kind::WriteOverlap: return "write-overlap";
        case Kind::VariableOverlap: return "variable-overlap";
        case Kind::VariableAlias: return "variable-alias";
        case Kind::DuplicateName: return "duplicate-name";
        case Kind::VariableWithoutSource: return "variable-without-source";
        case Kind::RuleNotShown: return "rule-not-shown";
        case Kind::VariableLength: return "variable-length";
        case Kind::VariablePastEnd: return "variable-past-end";
        case Kind::VariableTorn: return "variable-torn";
    }
    return "";
}

const char* severity_name(Severity severity) { return severity == Severity::Warning ? "warning" : "note"; }

const char* area_name(Area area) {
    switch (area) {
        case Area::Input: return "input";
        case Area::Output: return "output";
        case Area::Variables: return "variables";
    }
    return "";
}

const char* owner_kind_name(OwnerKind kind) {
    switch (kind) {
        case OwnerKind::ReadRule: return "read";
        case OwnerKind::WriteRule: return "write";
        case OwnerKind::Variable: return "variable";
    }
    return "";
}

// Prints a line per area with its size and range count, then its ranges by position, then a line
// counting warnings and notes, then one line per finding.
std::string map_as_text(const StringTable& table, const DataMap& map) {
    std::string out;
    for (const Area area : kAreas) {
        const auto& ranges = map.ranges(area);
        out += std::string(area_name(area)) + " area: " + std::to_string(area_size(area)) + " bytes, " +
               plural(ranges.size(), "range", "ranges") + "\n";
        for (const Range* r : by_position(ranges)) {
            std::string extent = extent_text(*r);
            // At least one blank: a long bit range must not run into its owner.
            extent.resize(std::max<std::size_t>(extent.size() + 1, 12), ' ');
            out += "  " + extent + owner_text(table, r->owner) + "\n";
        }
    }
    const std::size_t warnings = map.warnings();
    // Notes are counted as all findings minus the warnings, because Severity has only two values.
    out += "findings: " + plural(warnings, "warning", "warnings") + ", " +
           plural(map.findings.size() - warnings, "note", "notes") + "\n";
    for (const Finding& f : map.findings)
        out += std::string("  ") + severity_name(f.severity) + " " + kind_name(f.kind) + ": " +
               finding_text(table, f) + "\n";
    return out;
}

// The JSON is built by hand. Keys and enum names are fixed literals written directly, while file,
// detail and text go through append_json_string.
std::string map_as_json(const StringTable& table, const DataMap& map) {
    std::string out = "{\"areas\":[";
    bool first_area = true;
    for (const Area area : kAreas) {
        if (!first_area) out += ",";
        first_area = false;
        out += "{\"name\":\"" + std::string(area_name(area)) + "\",\"size\":" + std::to_string(area_size(area)) +
               ",\"ranges\":[";
        bool first = true;
        for (const Range* r : by_position(map.ranges(area))) {
            if (!first) out += ",";
            first = false;
            // first_bit and last_bit here are positions within their bytes (0..7), not the
            // absolute bit offsets a Range holds.
            out += "{\"owner\":\"" + std::string(owner_kind_name(r->owner.kind)) +
                   "\",\"row\":" + std::to_string(r->owner.row) + ",\"first_byte\":" + std::to_string(r->first_byte()) +
                   ",\"last_byte\":" + std::to_string(r->last_byte()) + ",\"first_bit\":" +
                   std::to_string(r->first_bit % 8) + ",\"last_bit\":" + std::to_string(r->last_bit % 8) +
                   ",\"bits\":" + (r->bits ? "true" : "false") + "}";
        }
        out += "]}";
    }
    out += "],\"warnings\":" + std::to_string(map.warnings()) + ",\"findings\":[";
    bool first = true;
    for (const Finding& f : map.findings) {
        if (!first) out += ",";
        first = false;
        out += "{\"kind\":\"" + std::string(kind_name(f.kind)) + "\",\"severity\":\"" + severity_name(f.severity) +
               "\",\"rows\":[";
        for (std::size_t i = 0; i < f.rows.size(); ++i) {
            if (i) out += ",";
            out += "{\"owner\":\"" + std::string(owner_kind_name(f.rows[i].kind)) +
                   "\",\"row\":" + std::to_string(f.rows[i].row) + "}";
        }
        out += "]";
        // The byte fields are left out of findings that carry -1, such as name and document
        // findings.
        if (f.first_byte >= 0)
            out += ",\"first_byte\":" + std::to_string(f.first_byte) + ",\"last_byte\":" + std::to_string(f.last_byte);
        // file and detail are written only when they are not empty.
        if (!f.file.empty()) {
            out += ",\"file\":";
            append_json_string(out, f.file);
        }
        if (!f.detail.empty()) {
            out += ",\"detail\":";
            append_json_string(out, f.detail);
        }
        out += ",\"text\":";
        append_json_string(out, finding_text(table, f));
        out += "}";
    }
    out += "]}\n";
    return out;
}

}  // namespace quorvel::map
