/*
 * Reads and writes the OPC UA variable list document. parse_opcua walks the child elements of the
 * list element and turns each into an OpcUaVariable row, running the type rule on it. opcua_to_xml
 * writes back only the leading rows that opcua_list_length keeps. read_opcua_file and
 * write_opcua_file wrap these with the project document loader and saver, and the bytes read can
 * be handed on as `current`.
 */
#include "tables/opcua_document.h"

#include "common/atomic_file.h"
#include "common/text.h"
#include "common/xml.h"
#include "params/project_document.h"
#include "params/document_history.h"

namespace quorvel {

namespace {

// Kept in the Type list's order that var_types() exposes. Fixed-size types make Length read-only,
// while String and ByteString put in a Length of 10 that stays editable.
const std::array<VarTypeInfo, 13> kVarTypes = {{
    {"Boolean", "1", true},
    {"Signed Byte", "1", true},
    {"Byte", "1", true},
    {"Int16", "2", true},
    {"UInt16", "2", true},
    {"Int32", "4", true},
    {"UInt32", "4", true},
    {"Int64", "8", true},
    {"UInt64", "8", true},
    {"Float", "4", true},
    {"Double", "8", true},
    {"String", "10", false},
    {"ByteString", "10", false},
}};

// A missing attribute gives an empty string, so every absent text column reads as empty.
std::string attr(pugi::xml_node row, const char* name) { return row.attribute(name).value(); }

}  // namespace

const std::array<VarTypeInfo, 13>& var_types() { return kVarTypes; }

// The match is exact and case-sensitive. Any text not in the table, an empty Type included, yields
// null.
const VarTypeInfo* find_var_type(std::string_view name) {
    for (const VarTypeInfo& t : kVarTypes)
        if (name == t.name) return &t;
    return nullptr;
}

// Only the exact text "Y" enables; "y", "Yes" and "1" all read as disabled.
bool variable_enabled(const char* enable_attr_or_null) {
    return enable_attr_or_null && std::string_view(enable_attr_or_null) == "Y";
}

// Example: "Int32" sets Length "4" and makes it read-only; "String" sets "10" and leaves it
// editable; "Foo" changes neither.
void VarSetLength(std::string_view ASelection, OpcUaVariable& row) {
    if (const VarTypeInfo* t = find_var_type(ASelection)) {
        row.Length = t->length;
        row.Length_Read_Only = t->length_read_only;
    }
    if (row.ReadWrite.empty()) row.ReadWrite = Access_Read_Write;
}

Result<std::vector<OpcUaVariable>> parse_opcua(const pugi::xml_document& doc,
                                               const std::filesystem::path& file) {
    const pugi::xml_node root = doc.first_child();
    const pugi::xml_node list = root.child(OPC_UA_Server_List_Name);
    if (!list) return missing_list_error(file, root, OPC_UA_Server_List_Name);
    std::vector<OpcUaVariable> rows;
    // Only elements are rows: a comment inside the list would otherwise become
    // an empty row that ends the list at the next save.
    for (pugi::xml_node e = list.first_child(); e; e = e.next_sibling()) {
        if (e.type() != pugi::node_element) continue;
        // Checked before the push, so the 251st element refuses the whole document rather than
        // being cut off.
        if (rows.size() == Max_OPC_UA_Variables)
            return Error{"Cannot read " + quoted(file) + ": <" + OPC_UA_Server_List_Name +
                         "> holds more than " + std::to_string(Max_OPC_UA_Variables) +
                         " variables, the most the list can hold"};
        OpcUaVariable v;
        const pugi::xml_attribute enable = e.attribute("Enable");
        v.Enable = variable_enabled(enable ? enable.value() : nullptr);
        v.Type = attr(e, "Type");
        // Runs before Length and ReadWrite are read. Those two then come from the document, empty
        // when absent, so the call's lasting effect is the Length_Read_Only flag that follows from
        // the type.
        VarSetLength(v.Type, v);
        v.Position = attr(e, "Position");
        v.Length = attr(e, "Length");
        v.Name = attr(e, "Name");
        v.ReadWrite = attr(e, "ReadWrite");
        v.Mnemonic = attr(e, "Mnemonic");
        rows.push_back(std::move(v));
    }
    return rows;
}

Result<std::vector<OpcUaVariable>> parse_opcua_text(std::string_view xml, const std::filesystem::path& file) {
    pugi::xml_document doc;
    if (Status s = parse_project_document(doc, xml, file); !s) return s.error();
    return parse_opcua(doc, file);
}

Result<std::vector<OpcUaVariable>> read_opcua_file(const std::filesystem::path& file, std::string* bytes) {
    pugi::xml_document doc;
    auto loaded = load_project_document(doc, file, bytes);
    if (!loaded) return loaded.error();
    // A missing file is no error; the editor starts from an empty list.
    if (*loaded == Loaded::missing) return std::vector<OpcUaVariable>{};
    return parse_opcua(doc, file);
}

std::size_t opcua_list_length(const std::vector<OpcUaVariable>& rows) {
    // Example: Types "Int16", " " and "Byte" give 1, because the blank second Type ends the list
    // and the third row is dropped on save.
    std::size_t n = 0;
    while (n < rows.size() && n < Max_OPC_UA_Variables && !trim_view(rows[n].Type).empty()) ++n;
    return n;
}

std::string opcua_to_xml(const std::vector<OpcUaVariable>& rows) {
    pugi::xml_document doc;
    pugi::xml_node list =
        start_project_document(doc, OPC_UA_Server_Root_Name).append_child(OPC_UA_Server_List_Name);
    const std::size_t n = opcua_list_length(rows);
    for (std::size_t i = 0; i < n; ++i) {
        const OpcUaVariable& v = rows[i];
        pugi::xml_node e = list.append_child("row");
        // Written as "Y" or "N" so that variable_enabled reads back the same flag.
        e.append_attribute("Enable").set_value(v.Enable ? "Y" : "N");
        e.append_attribute("Type").set_value(v.Type.c_str());
        e.append_attribute("Position").set_value(v.Position.c_str());
        e.append_attribute("Length").set_value(v.Length.c_str());
        e.append_attribute("Name").set_value(v.Name.c_str());
        e.append_attribute("ReadWrite").set_value(v.ReadWrite.c_str());
        e.append_attribute("Mnemonic").set_value(v.Mnemonic.c_str());
    }
    return save_xml(doc);
}

Status write_opcua_file(const std::filesystem::path& file, const std::vector<OpcUaVariable>& rows,
                        const std::string* current) {
    return save_document(file, opcua_to_xml(rows), current);
}

}  // namespace quorvel
