/*
 * Maps the 43 keys of the communication parameter document onto ParGenRecord members through one
 * table, kKeys, which both reading and writing walk. The table's order is therefore the order in
 * which elements are written. Reading parses text or a file into a pugixml tree, and parse_pargen
 * copies each key it finds into a record that starts from the header's defaults. Writing goes the
 * other way: pargen_to_xml emits every key under a new root, and write_pargen_file hands that text
 * to the atomic writer. Loading, parsing and element text come from the shared project document
 * helpers.
 */
#include "params/pargen_document.h"

#include "common/atomic_file.h"
#include "common/xml.h"
#include "params/project_document.h"

namespace quorvel {

namespace {

using R = ParGenRecord;

// Builds an entry whose flag pointer is null, which is how later code tells text keys from flag
// keys; flag_key below is the mirror, with text null.
constexpr ParGenKey text_key(const char* name, std::string R::*member) { return {name, member, nullptr}; }
constexpr ParGenKey flag_key(const char* name, bool R::*member) { return {name, nullptr, member}; }

// The array size is fixed by ParGen_Key_Count, so adding a member to ParGenRecord means adding a
// line here and changing that count together.
const std::array<ParGenKey, ParGen_Key_Count> kKeys = {{
    text_key("Eth_Conn_Device_Name", &R::Eth_Conn_Device_Name),
    flag_key("Eth_Conn_DHCP_Cable", &R::Eth_Conn_DHCP_Cable),
    flag_key("Eth_Conn_DHCP_WiFi", &R::Eth_Conn_DHCP_WiFi),
    flag_key("Eth_Conn_Enable_DNS", &R::Eth_Conn_Enable_DNS),
    text_key("Eth_Conn_Primary_DNS1", &R::Eth_Conn_Primary_DNS1),
    text_key("Eth_Conn_Primary_DNS2", &R::Eth_Conn_Primary_DNS2),
    text_key("Eth_Conn_Primary_DNS3", &R::Eth_Conn_Primary_DNS3),
    text_key("Eth_Conn_Primary_DNS4", &R::Eth_Conn_Primary_DNS4),
    text_key("Eth_Conn_Secondary_DNS1", &R::Eth_Conn_Secondary_DNS1),
    text_key("Eth_Conn_Secondary_DNS2", &R::Eth_Conn_Secondary_DNS2),
    text_key("Eth_Conn_Secondary_DNS3", &R::Eth_Conn_Secondary_DNS3),
    text_key("Eth_Conn_Secondary_DNS4", &R::Eth_Conn_Secondary_DNS4),
    text_key("OPC_UA_Server_IP1", &R::OPC_UA_Server_IP1),
    text_key("OPC_UA_Server_IP2", &R::OPC_UA_Server_IP2),
    text_key("OPC_UA_Server_IP3", &R::OPC_UA_Server_IP3),
    text_key("OPC_UA_Server_IP4", &R::OPC_UA_Server_IP4),
    text_key("OPC_UA_Server_SM1", &R::OPC_UA_Server_SM1),
    text_key("OPC_UA_Server_SM2", &R::OPC_UA_Server_SM2),
    text_key("OPC_UA_Server_SM3", &R::OPC_UA_Server_SM3),
    text_key("OPC_UA_Server_SM4", &R::OPC_UA_Server_SM4),
    text_key("OPC_UA_Server_GAT1", &R::OPC_UA_Server_GAT1),
    text_key("OPC_UA_Server_GAT2", &R::OPC_UA_Server_GAT2),
    text_key("OPC_UA_Server_GAT3", &R::OPC_UA_Server_GAT3),
    text_key("OPC_UA_Server_GAT4", &R::OPC_UA_Server_GAT4),
    flag_key("OPC_UA_Server_EN_GAT", &R::OPC_UA_Server_EN_GAT),
    text_key("OPC_UA_Server_Port", &R::OPC_UA_Server_Port),
    text_key("Modbus_TCP_Master_IP1", &R::Modbus_TCP_Master_IP1),
    text_key("Modbus_TCP_Master_IP2", &R::Modbus_TCP_Master_IP2),
    text_key("Modbus_TCP_Master_IP3", &R::Modbus_TCP_Master_IP3),
    text_key("Modbus_TCP_Master_IP4", &R::Modbus_TCP_Master_IP4),
    text_key("Modbus_TCP_Master_SM1", &R::Modbus_TCP_Master_SM1),
    text_key("Modbus_TCP_Master_SM2", &R::Modbus_TCP_Master_SM2),
    text_key("Modbus_TCP_Master_SM3", &R::Modbus_TCP_Master_SM3),
    text_key("Modbus_TCP_Master_SM4", &R::Modbus_TCP_Master_SM4),
    text_key("Modbus_TCP_Master_GAT1", &R::Modbus_TCP_Master_GAT1),
    text_key("Modbus_TCP_Master_GAT2", &R::Modbus_TCP_Master_GAT2),
    text_key("Modbus_TCP_Master_GAT3", &R::Modbus_TCP_Master_GAT3),
    text_key("Modbus_TCP_Master_GAT4", &R::Modbus_TCP_Master_GAT4),
    flag_key("Modbus_TCP_Master_EN_GAT", &R::Modbus_TCP_Master_EN_GAT),
    text_key("Modbus_TCP_Master_TimeOut", &R::Modbus_TCP_Master_TimeOut),
    text_key("Modbus_TCP_Master_Cyclic", &R::Modbus_TCP_Master_Cyclic),
    text_key("NTP_Server_URL", &R::NTP_Server_URL),
    text_key("NTP_Poll_Time", &R::NTP_Poll_Time),
}};

// Only the exact text "1" is on, so "true", " 1" or "01" all read as off; this matches the "1"/"0"
// that pargen_to_xml writes.
bool is_on(pugi::xml_node key) { return element_text(key) == "1"; }

}  // namespace

// Hands out the same table by reference, so callers see keys in the order the document is written.
const std::array<ParGenKey, ParGen_Key_Count>& pargen_keys() { return kKeys; }

// Starts from a default-constructed record, so any key the document lacks keeps the value a new
// project shows.
ParGenRecord parse_pargen(const pugi::xml_document& doc) {
    ParGenRecord r;
    // Whatever comes first is taken as the parameter element: a declaration or a
    // comment there has no key children, so every key keeps its default.
    const pugi::xml_node root = doc.first_child();
    for (const ParGenKey& k : kKeys) {
        // child() returns the first child with that name, so a later duplicate element is ignored.
        const pugi::xml_node n = root.child(k.name);
        if (!n) continue;
        // A non-null text pointer marks a text key; element_text joins all text below the element,
        // so nested markup contributes its text too.
        if (k.text)
            r.*k.text = element_text(n);
        else
            r.*k.flag = is_on(n);
    }
    // Earlier layout: the DNS settings belonged to the OPC UA server group. Read
    // last so that they win; the next save moves them to the Eth_Conn_ keys.
    std::string* primary[4] = {&r.Eth_Conn_Primary_DNS1, &r.Eth_Conn_Primary_DNS2, &r.Eth_Conn_Primary_DNS3,
                               &r.Eth_Conn_Primary_DNS4};
    // Example: a file holding both Eth_Conn_Primary_DNS1 "8" and OPC_UA_Server_DNS1 "1" yields
    // Primary_DNS1 "1", because this loop runs after the main one.
    const char* earlier[4] = {"OPC_UA_Server_DNS1", "OPC_UA_Server_DNS2", "OPC_UA_Server_DNS3",
                              "OPC_UA_Server_DNS4"};
    for (int i = 0; i < 4; ++i)
        if (const pugi::xml_node n = root.child(earlier[i])) *primary[i] = element_text(n);
    // The same precedence applies to the Enable DNS flag: OPC_UA_Server_EN_DNS, when present,
    // replaces whatever Eth_Conn_Enable_DNS said.
    if (const pugi::xml_node n = root.child("OPC_UA_Server_EN_DNS")) r.Eth_Conn_Enable_DNS = is_on(n);
    // Forced off whatever the file holds, so a record read here never carries Wi-Fi DHCP on.
    r.Eth_Conn_DHCP_WiFi = false;
    return r;
}

Result<ParGenRecord> parse_pargen_text(std::string_view xml, const std::filesystem::path& file) {
    pugi::xml_document doc;
    // A parse failure returns only the error; no partly filled record is produced.
    if (Status s = parse_project_document(doc, xml, file); !s) return s.error();
    return parse_pargen(doc);
}

Result<ParGenRecord> read_pargen_file(const std::filesystem::path& file) {
    pugi::xml_document doc;
    auto loaded = load_project_document(doc, file);
    if (!loaded) return loaded.error();
    // A missing file is not an error here: it yields the default record, while read and parse
    // errors pass through unchanged.
    if (*loaded == Loaded::missing) return ParGenRecord{};
    return parse_pargen(doc);
}

std::string pargen_to_xml(const ParGenRecord& record) {
    pugi::xml_document doc;
    // The root is created before the version comment, so the root stays the first top-level node
    // that readers take as the parameter element.
    pugi::xml_node root = start_project_document(doc, ParGen_Root_Name);
    for (const ParGenKey& k : kKeys) {
        // Every key gets an element, even when its value is empty, so the written document always
        // holds all 43 keys.
        pugi::xml_node e = root.append_child(k.name);
        std::string value;
        if (k.text)
            value = record.*k.text;
        else if (k.flag == &ParGenRecord::Eth_Conn_DHCP_WiFi)
            value = "0";
        else
            value = record.*k.flag ? "1" : "0";
        // An empty value is an element without content.
        if (!value.empty()) e.append_child(pugi::node_pcdata).set_value(value.c_str());
    }
    // Only the in-memory tree is serialised here; nothing touches the disk until
    // write_pargen_file.
    return save_xml(doc);
}

Status write_pargen_file(const std::filesystem::path& file, const ParGenRecord& record) {
    return write_document_atomic(file, pargen_to_xml(record));
}

}  // namespace quorvel
