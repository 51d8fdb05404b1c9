#pragma once
// The Modbus TCP master rules ModbusTCPM_SetAccess.xml: a Modbus_Read and a
// Modbus_Write list under the root, one `row` element per rule, one attribute
// per grid column, every value kept as text exactly as typed.
#include <array>
#include <filesystem>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace quorvel {

inline constexpr const char* ModbusTCPM_SetAccess_File_Name = "ModbusTCPM_SetAccess.xml";
inline constexpr const char* Modbus_Root_Name = "PROFINET_Master_to_Modbus_TCP_Master";
inline constexpr const char* Modbus_Read_List_Name = "Modbus_Read";
inline constexpr const char* Modbus_Write_List_Name = "Modbus_Write";

// Rows of each rule grid; together the 1024 entries of the image's rule table.
inline constexpr int Max_Modbus_Rules = 512;

// Sizes in bytes of the internal data array's input area (filled by read
// rules) and output area (sent by write rules).
inline constexpr int NByte_IN = 1500;
inline constexpr int NByte_OUT = 1500;

// One read rule, columns 1..15 of the read grid in order. A fresh grid row has
// Enable "Y" and every other cell empty.
struct ModbusReadRule {
    std::string Enable = "Y";
    std::string IP_Address;
    std::string Port;
    std::string Slave_ID;
    std::string Type;
    std::string Address;
    std::string NPoint;
    std::string PollTime;
    std::string MaxError;
    std::string Position;
    std::string Bit;
    std::string Swap;
    std::string SwapWord;
    std::string Topic;  // stored as its index in the topic list (Index_Topic)
    std::string Mnemonic;

    bool operator==(const ModbusReadRule&) const = default;
};

// One write rule, columns 1..16 of the write grid in order.
struct ModbusWriteRule {
    std::string Enable = "Y";
    std::string IP_Address;
    std::string Port;
    std::string Slave_ID;
    std::string Type;
    std::string Address;
    std::string NPoint;
    std::string PollTime;
    std::string OnChange;
    std::string OnCMD;
    std::string MaxError;
    std::string Position;
    std::string Bit;
    std::string Swap;
    std::string SwapWord;
    std::string Mnemonic;

    bool operator==(const ModbusWriteRule&) const = default;
};

struct ModbusRules {
    std::vector<ModbusReadRule> Read;
    std::vector<ModbusWriteRule> Write;

    bool operator==(const ModbusRules&) const = default;
};

// One grid column: its document attribute, the member that holds it, whether
// the grid shows it as a check box ("Y" / "N"), and, for an optional
// attribute, the value a missing one reads as (null: the attribute is required).
template <class Rule>
struct RuleColumn {
    const char* attribute;
    std::string Rule::*member;
    bool check_box;
    const char* missing_value;
};

// Columns in grid order (element 0 is grid column 1), which is also the
// attributes' document order. The read grid's Topic column is "Index_Topic".
const std::array<RuleColumn<ModbusReadRule>, 15>& read_rule_columns();
const std::array<RuleColumn<ModbusWriteRule>, 16>& write_rule_columns();

// The Type lists of the two grids, in order.
inline constexpr std::array<const char*, 4> Read_Rule_Types = {"Coil Status", "Input Status",
                                                               "Holding Register", "Input Register"};
inline constexpr std::array<const char*, 2> Write_Rule_Types = {"Coil Status", "Holding Register"};

// Whether a rule takes part in the configuration: its Enable, trimmed and
// upper-cased, is "Y"; a missing attribute (null) counts as enabled. The data
// check and the image compiler both decide with this, so no rule that reaches
// the device escapes the check.
bool rule_enabled(const char* enable_attr_or_null);
inline bool rule_enabled(const std::string& enable) { return rule_enabled(enable.c_str()); }

// Whether a check-box attribute of a rule is on, as the image compiler reads
// it: Enable as rule_enabled(); a read rule's Swap only as "Y"; every other
// flag as "Y" or "y", a missing one off. The editor shows and saves this view.
bool rule_flag_on(bool write_list, std::string_view attribute, const char* value_or_null);

// The topic list names the topics a read rule may publish to; in this product
// it is empty, so every rule is written with Index_Topic "-1".
// Position (from 0) of the first entry equal to Topic, or -1.
int Get_Index_From_Topic(const std::vector<std::string>& List_Publish_Topic, std::string_view Topic);
// The entry at Index, or the empty text when Index is negative or past the end.
std::string Get_Topic_From_Index(const std::vector<std::string>& List_Publish_Topic, int Index);

// The editor's reading of a parsed document: the first top-level node is the
// root whatever its name; its first Modbus_Read and first Modbus_Write child
// hold the rules, one per child element in order. Values are taken unchanged;
// missing optional attributes take their defaults (Enable "Y", Swap, SwapWord,
// OnCMD "N", no topic). Errors name `file` and what is wrong: a missing list,
// a missing required attribute (with list, row and attribute), more than 512
// rules in a list.
Result<ModbusRules> parse_modbus(const pugi::xml_document& doc, const std::filesystem::path& file,
                                 const std::vector<std::string>& List_Publish_Topic = {});
Result<ModbusRules> parse_modbus_text(std::string_view xml, const std::filesystem::path& file,
                                      const std::vector<std::string>& List_Publish_Topic = {});

// A missing file reads as two empty lists; an unreadable or not well-formed
// file is an error naming the file and the problem. `bytes`, when given,
// receives the file as read, for write_modbus_file's `current`.
Result<ModbusRules> read_modbus_file(const std::filesystem::path& file,
                                     const std::vector<std::string>& List_Publish_Topic = {},
                                     std::string* bytes = nullptr);

// How many leading rules a list keeps: those before the first whose Slave IP
// Address, trimmed, is empty, and at most 512.
std::size_t modbus_list_length(const std::vector<ModbusReadRule>& rules);
std::size_t modbus_list_length(const std::vector<ModbusWriteRule>& rules);

// The whole document: both lists always, the rules that modbus_list_length
// keeps, every attribute always, in document order.
std::string modbus_to_xml(const ModbusRules& rules, const std::vector<std::string>& List_Publish_Topic = {});
// `current`: the file as read_modbus_file read it, which is then not read again.
Status write_modbus_file(const std::filesystem::path& file, const ModbusRules& rules,
                         const std::vector<std::string>& List_Publish_Topic = {},
                         const std::string* current = nullptr);

}  // namespace quorvel
