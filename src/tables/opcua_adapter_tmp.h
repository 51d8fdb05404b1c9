/*
 * Lists the OPC UA type and access names in their drop-down order, and maps a type name to its
 * byte length and whether that length is fixed.
 */
#pragma once
// TEMPORARY stand-in until the variable list document lands; replaced, not kept.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "i18n/string_table.h"
#include "tables/grid.h"

namespace quorvel {
struct OpcUaRowTexts {
    std::optional<std::string> Enable;
    std::string Type, Position, Length, Name, ReadWrite, Mnemonic;
};
struct TypeLength { std::string text; bool fixed; };
inline std::vector<std::string> opcua_type_names() {
    return {"Boolean", "Signed Byte", "Byte", "Int16", "UInt16", "Int32", "UInt32",
            "Int64", "UInt64", "Float", "Double", "String", "ByteString"};
}
inline std::vector<std::string> opcua_access_names() { return {"Read Only", "Read/Write"}; }
// Looks the name up in opcua_type_names and takes the length at the same index, so len and the
// names list must keep the same order and count. For example, "Int32" is index 5, giving "4",
// fixed. "String" and "ByteString" (11 and 12) give "10", not fixed; an unknown name gives
// nullopt.
inline std::optional<TypeLength> opcua_type_length(const std::string& t) {
    const char* len[] = {"1", "1", "1", "2", "2", "4", "4", "8", "8", "4", "8", "10", "10"};
    auto names = opcua_type_names();
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == t) return TypeLength{len[i], i < 11};
    return std::nullopt;
}
inline Result<std::vector<OpcUaRowTexts>> read_opcua_rows(const std::filesystem::path&) {
    return std::vector<OpcUaRowTexts>{};
}
inline Status write_opcua_rows(const std::filesystem::path&, const std::vector<OpcUaRowTexts>&) {
    return success();
}
inline std::optional<std::string> check_opcua_grid(const Grid&, const StringTable&) { return std::nullopt; }
}  // namespace quorvel
