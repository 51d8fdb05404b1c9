#pragma once
// The communication parameter document ParGen.xml: one element per key under
// the root, values kept exactly as typed, flags "1" / "0".
#include <array>
#include <filesystem>
#include <pugixml.hpp>
#include <string>
#include <string_view>

#include "common/result.h"

namespace quorvel {

inline constexpr const char* ParGen_File_Name = "ParGen.xml";
inline constexpr const char* ParGen_Root_Name = "Par_Gen";

// The values of the communication parameters editor, one member per document
// key, initialised to the editor's defaults (what a new project shows).
struct ParGenRecord {
    std::string Eth_Conn_Device_Name;
    bool Eth_Conn_DHCP_Cable = false;
    bool Eth_Conn_DHCP_WiFi = false;
    bool Eth_Conn_Enable_DNS = false;
    std::string Eth_Conn_Primary_DNS1 = "8";
    std::string Eth_Conn_Primary_DNS2 = "8";
    std::string Eth_Conn_Primary_DNS3 = "8";
    std::string Eth_Conn_Primary_DNS4 = "8";
    std::string Eth_Conn_Secondary_DNS1 = "8";
    std::string Eth_Conn_Secondary_DNS2 = "8";
    std::string Eth_Conn_Secondary_DNS3 = "8";
    std::string Eth_Conn_Secondary_DNS4 = "8";
    std::string OPC_UA_Server_IP1 = "192";
    std::string OPC_UA_Server_IP2 = "168";
    std::string OPC_UA_Server_IP3 = "0";
    std::string OPC_UA_Server_IP4 = "10";
    std::string OPC_UA_Server_SM1 = "255";
    std::string OPC_UA_Server_SM2 = "255";
    std::string OPC_UA_Server_SM3 = "255";
    std::string OPC_UA_Server_SM4 = "0";
    std::string OPC_UA_Server_GAT1 = "192";
    std::string OPC_UA_Server_GAT2 = "168";
    std::string OPC_UA_Server_GAT3 = "0";
    std::string OPC_UA_Server_GAT4 = "1";
    bool OPC_UA_Server_EN_GAT = false;
    std::string OPC_UA_Server_Port = "4840";
    std::string Modbus_TCP_Master_IP1 = "192";
    std::string Modbus_TCP_Master_IP2 = "168";
    std::string Modbus_TCP_Master_IP3 = "0";
    std::string Modbus_TCP_Master_IP4 = "5";
    std::string Modbus_TCP_Master_SM1 = "255";
    std::string Modbus_TCP_Master_SM2 = "255";
    std::string Modbus_TCP_Master_SM3 = "255";
    std::string Modbus_TCP_Master_SM4 = "0";
    std::string Modbus_TCP_Master_GAT1 = "192";
    std::string Modbus_TCP_Master_GAT2 = "168";
    std::string Modbus_TCP_Master_GAT3 = "0";
    std::string Modbus_TCP_Master_GAT4 = "1";
    bool Modbus_TCP_Master_EN_GAT = false;
    std::string Modbus_TCP_Master_TimeOut = "1000";
    std::string Modbus_TCP_Master_Cyclic = "100";
    std::string NTP_Server_URL;
    std::string NTP_Poll_Time;

    bool operator==(const ParGenRecord&) const = default;
};

// One document key and the record member that holds it: exactly one of
// `text` and `flag` is set.
struct ParGenKey {
    const char* name;
    std::string ParGenRecord::*text;
    bool ParGenRecord::*flag;
};

inline constexpr std::size_t ParGen_Key_Count = 43;

// The keys in document order.
const std::array<ParGenKey, ParGen_Key_Count>& pargen_keys();

// The editor's reading of a parsed document: the first top-level node is the
// parameter element whatever it is; each key is looked up by name (first match),
// a missing key keeps its default. Flags are on only for exactly "1". The keys of
// the earlier layout (OPC_UA_Server_DNS1..4, OPC_UA_Server_EN_DNS) override the
// primary DNS and Enable DNS where present. The Wi-Fi DHCP flag is never on:
// this model offers no Wi-Fi.
ParGenRecord parse_pargen(const pugi::xml_document& doc);

// parse_pargen over document text; not well-formed text is an error naming `file`.
Result<ParGenRecord> parse_pargen_text(std::string_view xml, const std::filesystem::path& file);

// A missing file reads as all defaults; an unreadable or not well-formed file
// is an error naming the file and the problem.
Result<ParGenRecord> read_pargen_file(const std::filesystem::path& file);

// The whole document: Par_Gen with the 43 keys in order, the version comment,
// no declaration, no indentation. The Wi-Fi DHCP flag is always written "0".
std::string pargen_to_xml(const ParGenRecord& record);

// Replaces `file` atomically with pargen_to_xml(record).
Status write_pargen_file(const std::filesystem::path& file, const ParGenRecord& record);

}  // namespace quorvel
