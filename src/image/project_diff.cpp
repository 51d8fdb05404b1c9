/*
 * Compares two projects, two document files or two images by first flattening each side into the
 * same list of document, row, field and value entries, then matching the two lists on their first
 * three parts. Documents are read through their readers and images through the image decoder, and
 * every path ends in compare_fields. For images, the first differing raw byte is added when the
 * decoded fields show nothing. The result is rendered as text lines or as JSON.
 */
#include "image/project_diff.h"

#include <cstdio>
#include <map>
#include <system_error>
#include <utility>

#include "common/bounded_read.h"
#include "common/paths.h"
#include "common/text.h"
#include "image/image_decoder.h"
#include "params/pargen_document.h"
#include "tables/modbus_document.h"
#include "tables/opcua_document.h"

namespace quorvel::image {
namespace fs = std::filesystem;

namespace {

// Both sides are first laid out as the same kind of flat list; comparing two
// lists is then one loop, whatever they came from.
struct Field {
    // One flattened value. Document, row and field together form the matching key, and row stays
    // empty for a document's own keys.
    std::string document, row, field, value;
};
using Fields = std::vector<Field>;

// Pairs the entries of A (old) and B (new) by key. Each key of A yields a difference when B lacks
// it or holds another value, and each key only B has yields one with an absent old side. Example:
// A {x=1, y=2} and B {y=3, z=4} give x 1 -> (absent), y 2 -> 3, z (absent) -> 4.
std::vector<Difference> compare_fields(const Fields& a, const Fields& b) {
    using Key = std::tuple<std::string, std::string, std::string>;
    // The maps point into a and b, which outlive this call. emplace keeps the first entry of a
    // repeated key, so only that value of B is matched.
    std::map<Key, const std::string*> in_a, in_b;
    for (const Field& f : a) in_a.emplace(Key{f.document, f.row, f.field}, &f.value);
    for (const Field& f : b) in_b.emplace(Key{f.document, f.row, f.field}, &f.value);
    std::vector<Difference> out;
    // A's order first, then what only B has in B's order: rows keep their
    // place and an added row comes after the others.
    for (const Field& f : a) {
        const auto other = in_b.find(Key{f.document, f.row, f.field});
        // When the key is missing, the reference binds a temporary whose life is extended to the
        // loop body, and the value reads as kAbsent.
        const std::string& now = other == in_b.end() ? std::string(kAbsent) : *other->second;
        if (other == in_b.end() || now != f.value) out.push_back({f.document, f.row, f.field, f.value, now});
    }
    for (const Field& f : b)
        if (!in_a.contains(Key{f.document, f.row, f.field}))
            out.push_back({f.document, f.row, f.field, kAbsent, f.value});
    return out;
}

// Any filesystem error counts as not existing, so a document that cannot be inspected shows as
// absent rather than failing.
bool document_exists(const fs::path& p) {
    std::error_code ec;
    return fs::exists(p, ec);
}

// The reader is called even for a missing file, so every key is listed either way; only the
// "(document)" entry records whether the file is there.
Status flatten_pargen(const fs::path& file, Fields& out) {
    auto record = read_pargen_file(file);
    if (!record) return record.error();
    if (document_exists(file)) out.push_back({ParGen_File_Name, "", "(document)", "present"});
    for (const ParGenKey& k : pargen_keys())
        out.push_back(
            {ParGen_File_Name, "", k.name, k.text ? (*record).*k.text : ((*record).*k.flag ? "1" : "0")});
    return success();
}

Status flatten_opcua(const fs::path& file, Fields& out) {
    auto rows = read_opcua_file(file);
    if (!rows) return rows.error();
    if (document_exists(file)) out.push_back({OPC_UA_Server_File_Name, "", "(document)", "present"});
    for (std::size_t i = 0; i < rows->size(); ++i) {
        const OpcUaVariable& v = (*rows)[i];
        // Rows count from 1, so the first variable is labelled with the list name followed by "
        // row 1".
        const std::string row = std::string(OPC_UA_Server_List_Name) + " row " + std::to_string(i + 1);
        // Seven values in the order of OPC_UA_Attributes; the loop below pairs them by index, so
        // both must change together.
        const std::string values[] = {v.Enable ? "Y" : "N", v.Type,    v.Position, v.Length, v.Name,
                                      v.ReadWrite,          v.Mnemonic};
        for (std::size_t c = 0; c < OPC_UA_Attributes.size(); ++c)
            out.push_back({OPC_UA_Server_File_Name, row, OPC_UA_Attributes[c], values[c]});
    }
    return success();
}

// Each column names an attribute and a string member of the rule. Rows count from 1 and carry the
// list name, so read and write rules with the same number stay apart under one document name.
template <class Rule, std::size_t N>
void flatten_rules(const char* list, const std::vector<Rule>& rules,
                   const std::array<RuleColumn<Rule>, N>& columns, Fields& out) {
    for (std::size_t i = 0; i < rules.size(); ++i) {
        const std::string row = std::string(list) + " row " + std::to_string(i + 1);
        for (const auto& c : columns)
            out.push_back({ModbusTCPM_SetAccess_File_Name, row, c.attribute, rules[i].*c.member});
    }
}

Status flatten_modbus(const fs::path& file, Fields& out) {
    auto rules = read_modbus_file(file);
    if (!rules) return rules.error();
    if (document_exists(file)) out.push_back({ModbusTCPM_SetAccess_File_Name, "", "(document)", "present"});
    flatten_rules(Modbus_Read_List_Name, rules->Read, read_rule_columns(), out);
    flatten_rules(Modbus_Write_List_Name, rules->Write, write_rule_columns(), out);
    return success();
}

using Flattener = Status (*)(const fs::path&, Fields&);
// Pairs a document's file name with its flattener. The order of kDocuments sets the order of the
// output and which document's error is reported first.
struct DocumentKind {
    const char* name;
    Flattener flatten;
};
constexpr DocumentKind kDocuments[] = {{ParGen_File_Name, flatten_pargen},
                                       {OPC_UA_Server_File_Name, flatten_opcua},
                                       {ModbusTCPM_SetAccess_File_Name, flatten_modbus}};

// Flattens the three documents of a folder into one list; the first unreadable document ends it
// with that document's error.
Result<Fields> flatten_project(const fs::path& folder) {
    Fields f;
    for (const DocumentKind& d : kDocuments)
        if (auto s = d.flatten(folder / d.name, f); !s) return s.error();
    return f;
}

// Keeps the bytes up to the first 0, or all N when there is none, and converts them from the
// device's 8-bit text to UTF-8.
template <std::size_t N>
std::string text_field(const std::array<std::uint8_t, N>& field) {
    std::string s;
    for (std::uint8_t b : field) {
        if (b == 0) break;
        s.push_back(static_cast<char>(b));
    }
    return device_text_to_utf8(s);
}

Fields flatten(const ParGenReport& rep, const std::string& name) {
    const TPar_Gen& p = rep.Par_Gen;
    Fields f;
    auto add = [&](const char* field, std::string value) {
        f.push_back({name, "", field, std::move(value)});
    };
    add("Modbus_TCP_Master_TimeOut", std::to_string(p.Modbus_TCP_Master_TimeOut));
    add("Modbus_TCP_Master_Cyclic", std::to_string(p.Modbus_TCP_Master_Cyclic));
    add("Modbus_TCP_Master_IP", dotted(p.Modbus_TCP_Master_IP));
    add("Modbus_TCP_Master_SM", dotted(p.Modbus_TCP_Master_SM));
    add("Modbus_TCP_Master_GAT", dotted(p.Modbus_TCP_Master_GAT));
    add("Modbus_Rule_Count", std::to_string(p.Modbus_Rule_Count));
    add("Rule_Table_Address", hex(p.Rule_Table_Address, 5));
    add("OPC_UA_Server_IP", dotted(p.OPC_UA_Server_IP));
    add("OPC_UA_Server_SM", dotted(p.OPC_UA_Server_SM));
    add("OPC_UA_Server_GAT", dotted(p.OPC_UA_Server_GAT));
    add("Eth_Conn_DHCP", std::to_string(p.Eth_Conn_DHCP));
    add("Eth_Conn_Device_Name", text_field(p.Eth_Conn_Device_Name));
    add("Eth_Conn_Primary_DNS", dotted(p.Eth_Conn_Primary_DNS));
    add("Eth_Conn_Secondary_DNS", dotted(p.Eth_Conn_Secondary_DNS));
    add("OPC_UA_Server_Address", hex(p.OPC_UA_Server_Address, 5));
    add("SW_VERSION", text_field(p.SW_VERSION));
    add("Checksum", std::to_string(p.Checksum));
    // Derived from the decoder's problem list rather than stored in the image, so an image that
    // turns inconsistent shows as consistent yes -> no.
    add("consistent", rep.problems.empty() ? "yes" : "no");
    return f;
}

Fields flatten(const TableReport& rep, const std::string& name) {
    Fields f;
    auto add = [&](const std::string& row, const char* field, std::string value) {
        f.push_back({name, row, field, std::move(value)});
    };
    add("", "size", std::to_string(rep.size));
    add("", "consistent", rep.problems.empty() ? "yes" : "no");
    // Rule rows count from 0, as table entries do, unlike the 1-based document rows.
    for (std::size_t i = 0; i < kRuleEntries; ++i) {
        const TModbus_TCP_Rule& r = rep.Modbus_Rules[i];
        // A rule filled into a free entry therefore shows each of its fields as (absent) -> value.
        if (r == TModbus_TCP_Rule{}) continue;  // an unused entry reads as absent
        const std::string row = "rule " + std::to_string(i);
        add(row, "Function_Code", std::to_string(r.Function_Code));
        add(row, "IP_Address", dotted(r.IP_Address));
        add(row, "Port", std::to_string(r.Port));
        add(row, "Slave_ID", std::to_string(r.Slave_ID));
        add(row, "Address", std::to_string(r.Address));
        add(row, "NPoint", std::to_string(r.NPoint));
        add(row, "Byte_Count", std::to_string(r.Byte_Count));
        add(row, "PollTime", std::to_string(r.PollTime));
        add(row, "MaxError", std::to_string(r.MaxError));
        add(row, "Position", std::to_string(r.Position));
        add(row, "Bit", std::to_string(r.Bit));
        add(row, "Index_Topic", std::to_string(r.Index_Topic));
        add(row, "Rule_Flags", hex(r.Rule_Flags, 2));
    }
    const TOPC_UA_Server& s = rep.OPC_UA_Server;
    const std::string section = "OPC UA section";
    add(section, "Port", std::to_string(s.Port));
    add(section, "Num_Var", std::to_string(s.Num_Var));
    add(section, "NTP", device_text_to_utf8(s.NTP));
    add(section, "NTP_Time", std::to_string(s.NTP_Time));
    for (std::size_t i = 0; i < s.Variables.size(); ++i) {
        const TOPC_UA_Var& v = s.Variables[i];
        const std::string row = "variable " + std::to_string(i);
        const std::string_view type = data_type_name(v.VarType);
        // The code comes with its type name when it has one, e.g. 11 becomes "11 (String)"; a code
        // outside the table, such as 12, stays "12".
        add(row, "VarType", std::to_string(v.VarType) + (type.empty() ? "" : " (" + std::string(type) + ")"));
        add(row, "Position", std::to_string(v.Position));
        add(row, "Length", std::to_string(v.Length));
        add(row, "Options", std::to_string(v.Options));
        add(row, "Name", device_text_to_utf8(v.Name));
    }
    return f;
}

// Addresses inside the image follow from the fields above; a change of them
// alone shows as raw bytes.
void raw_bytes(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b, const std::string& name,
               std::vector<Difference>& out) {
    // Runs only when the decoded fields agree and adds at most one entry: the first offset, within
    // the shorter length, where the bytes differ. Two images that differ only in length add
    // nothing here.
    if (!out.empty()) return;
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) {
            out.push_back(
                {name, "", "byte at " + hex(static_cast<std::uint32_t>(i), 5), hex(a[i], 2), hex(b[i], 2)});
            return;
        }
}

}  // namespace

// A is the old side and B the new one; the first folder that fails to flatten gives the error.
Result<std::vector<Difference>> compare_projects(const fs::path& a, const fs::path& b) {
    auto fa = flatten_project(a);
    if (!fa) return fa.error();
    auto fb = flatten_project(b);
    if (!fb) return fb.error();
    return compare_fields(*fa, *fb);
}

Result<std::vector<Difference>> compare_document_files(const fs::path& a, const fs::path& b) {
    for (const DocumentKind& d : kDocuments) {
        // Only B's file name picks the document kind, so A may be a renamed copy. Both sides are
        // flattened under the kind's own name and so still match.
        if (b.filename() != d.name) continue;
        Fields fa, fb;
        if (auto s = d.flatten(a, fa); !s) return s.error();
        if (auto s = d.flatten(b, fb); !s) return s.error();
        return compare_fields(fa, fb);
    }
    return Error{"\"" + utf8_of(b) + "\" is none of the three project documents"};
}

Result<std::vector<Difference>> compare_images(std::span<const std::uint8_t> a,
                                               std::span<const std::uint8_t> b, const std::string& name) {
    const ImageKind ka = image_kind(a), kb = image_kind(b);
    // An unrecognised first image, or two kinds that differ, is an error that names both sizes.
    if (ka == ImageKind::Unknown || ka != kb)
        return Error{"\"" + name + "\": the two files are not images of the same kind (" +
                     std::to_string(a.size()) + " and " + std::to_string(b.size()) + " bytes)"};
    std::vector<Difference> out;
    if (ka == ImageKind::ParGen) {
        auto ra = decode_par_gen(a);
        if (!ra) return ra.error();
        auto rb = decode_par_gen(b);
        if (!rb) return rb.error();
        out = compare_fields(flatten(*ra, name), flatten(*rb, name));
    } else {
        auto ra = decode_tables(a);
        if (!ra) return ra.error();
        auto rb = decode_tables(b);
        if (!rb) return rb.error();
        out = compare_fields(flatten(*ra, name), flatten(*rb, name));
    }
    raw_bytes(a, b, name, out);
    return out;
}

Result<std::vector<Difference>> compare_paths(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    // ec is shared and not checked: a path whose type cannot be read counts as no folder and goes
    // on to be read as a file.
    const bool da = fs::is_directory(a, ec), db = fs::is_directory(b, ec);
    if (da && db) return compare_projects(a, b);
    if (da || db) return Error{"compare two project folders or two image files, not one of each"};
    // Both files are read with the table image capacity as the limit, the larger of the two image
    // sizes the records define.
    auto bytes_a = read_file_bytes(a, kTableImageCapacity);
    if (!bytes_a) return bytes_a.error();
    auto bytes_b = read_file_bytes(b, kTableImageCapacity);
    if (!bytes_b) return bytes_b.error();
    auto span_of = [](const std::string& s) {
        return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
    };
    return compare_images(span_of(*bytes_a), span_of(*bytes_b), utf8_of(b.filename()));
}

std::string differences_text(const std::vector<Difference>& differences) {
    std::string out;
    for (const Difference& d : differences) {
        out += d.document;
        if (!d.row.empty()) out += ": " + d.row;
        out += ": " + d.field + ": ";
        // The absent marker is printed bare so it never reads as a quoted value; real values go
        // through quote_value.
        out += d.old_value == kAbsent ? std::string(kAbsent) : quote_value(d.old_value);
        out += " -> ";
        out += d.new_value == kAbsent ? std::string(kAbsent) : quote_value(d.new_value);
        out += "\n";
    }
    out += differences.empty() ? std::string("no differences\n")
                               : std::to_string(differences.size()) + " difference(s)\n";
    return out;
}

std::string differences_json(const std::vector<Difference>& differences) {
    std::string out = "{\"same\": ";
    out += differences.empty() ? "true" : "false";
    out += ", \"differences\": [";
    for (std::size_t i = 0; i < differences.size(); ++i) {
        const Difference& d = differences[i];
        out += i ? ",\n  {" : "\n  {";
        // Writes one "name": value pair. Document and field are always strings, while row, old and
        // new print null for the absent marker.
        auto member = [&](const char* name, const std::string& value, bool last = false) {
            out += "\"";
            out += name;
            out += "\": ";
            // An absent side is null, so it never reads as a value.
            if (value == kAbsent && std::string_view(name) != "document" && std::string_view(name) != "field")
                out += "null";
            else
                append_json_string(out, value);
            if (!last) out += ", ";
        };
        member("document", d.document);
        member("row", d.row);
        member("field", d.field);
        member("old", d.old_value);
        member("new", d.new_value, true);
        out += "}";
    }
    // An empty list closes on the same line, so the whole output is then {"same": true,
    // "differences": []} and a newline.
    out += differences.empty() ? "]}\n" : "\n]}\n";
    return out;
}

}  // namespace quorvel::image
