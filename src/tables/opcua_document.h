#pragma once
// The OPC UA variable list OPC_UA_Server.xml: one `row` element per variable
// under OPC_UA_Server/OPC_UA_Server_Variables, one attribute per column.
#include <array>
#include <filesystem>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace quorvel {

inline constexpr const char* OPC_UA_Server_File_Name = "OPC_UA_Server.xml";
inline constexpr const char* OPC_UA_Server_Root_Name = "OPC_UA_Server";
inline constexpr const char* OPC_UA_Server_List_Name = "OPC_UA_Server_Variables";

// Rows of the variable grid; a document with more is refused.
inline constexpr int Max_OPC_UA_Variables = 250;

// Highest byte position of a variable in the internal data array, plus one.
inline constexpr int OPC_UA_Position_Limit = 2000;

// One variable as the grid holds it: the Enable check box, every other cell as
// text exactly as typed, and whether the Length cell is read-only (it follows
// from a fixed-size Type; not stored in the document).
struct OpcUaVariable {
    bool Enable = true;
    std::string Type;
    std::string Position;
    std::string Length;
    std::string Name;
    std::string ReadWrite;
    std::string Mnemonic;
    bool Length_Read_Only = false;

    bool operator==(const OpcUaVariable&) const = default;
};

// A data type of the Type column's list and the Length it puts into the row.
struct VarTypeInfo {
    const char* name;
    const char* length;
    bool length_read_only;
};

// The 13 types in list order ("Boolean" ... "ByteString").
const std::array<VarTypeInfo, 13>& var_types();
const VarTypeInfo* find_var_type(std::string_view name);

// Whether a variable reaches the image: its Enable attribute is exactly "Y";
// a missing attribute (null) counts as disabled. The image compiler, the
// data map and the variable editor's Enable box decide with this.
bool variable_enabled(const char* enable_attr_or_null);

// The R/W column's list, in order.
inline constexpr const char* Access_Read_Only = "Read Only";
inline constexpr const char* Access_Read_Write = "Read/Write";
inline constexpr std::array<const char*, 2> RW_Types = {Access_Read_Only, Access_Read_Write};

// The type rule: a known type sets Length and its read-only flag; any other
// text leaves them alone. An empty R/W cell becomes "Read/Write" in every case.
void VarSetLength(std::string_view ASelection, OpcUaVariable& row);

// The column attributes in document order (grid columns 1..7).
inline constexpr std::array<const char*, 7> OPC_UA_Attributes = {"Enable", "Type",      "Position", "Length",
                                                                 "Name",   "ReadWrite", "Mnemonic"};

// The editor's reading of a parsed document: the first top-level node is the
// root whatever its name; its first OPC_UA_Server_Variables child holds the
// rows, one per child element in order. Enable checks as variable_enabled()
// decides; other missing attributes are empty. The type rule runs on
// each row before its Length and ReadWrite are taken from the document.
// A root without the list or more than 250 rows is an error naming `file`.
Result<std::vector<OpcUaVariable>> parse_opcua(const pugi::xml_document& doc,
                                               const std::filesystem::path& file);
Result<std::vector<OpcUaVariable>> parse_opcua_text(std::string_view xml, const std::filesystem::path& file);

// A missing file is an empty list; an unreadable, not well-formed or
// unexpected document is an error naming the file and the problem. `bytes`,
// when given, receives the file as read, for write_opcua_file's `current`.
Result<std::vector<OpcUaVariable>> read_opcua_file(const std::filesystem::path& file, std::string* bytes = nullptr);

// How many leading rows the document keeps: rows up to (not including) the
// first whose Type, trimmed, is empty, and at most 250.
std::size_t opcua_list_length(const std::vector<OpcUaVariable>& rows);

// The whole document with the rows that opcua_list_length keeps; Enable as
// "Y" / "N", every other attribute as the cell's text, all seven always.
std::string opcua_to_xml(const std::vector<OpcUaVariable>& rows);
// `current`: the file as read_opcua_file read it, which is then not read again.
Status write_opcua_file(const std::filesystem::path& file, const std::vector<OpcUaVariable>& rows,
                        const std::string* current = nullptr);

}  // namespace quorvel
