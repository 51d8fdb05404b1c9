/*
 * Looks up publish topics by position in a list of topic names, and defines the read and write
 * rule texts as rows of cell strings. Index and topic convert both ways, so a topic name stored in
 * a rule can map to a drop-down item and back.
 */
#pragma once
// TEMPORARY stand-in until the rule document lands; replaced, not kept.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "i18n/string_table.h"

namespace quorvel {
using RuleTexts = std::vector<std::vector<std::string>>;
struct ModbusRowTexts { RuleTexts read, write; };
// Linear search that returns the first match. A topic that appears twice always maps to its
// earlier index, and an absent topic maps to -1.
inline int Get_Index_From_Topic(const std::vector<std::string>& list, const std::string& t) {
    for (std::size_t i = 0; i < list.size(); ++i) if (list[i] == t) return static_cast<int>(i);
    return -1;
}
// Any index outside 0..size-1, including the -1 from a failed lookup, gives an empty string rather
// than failing.
inline std::string Get_Topic_From_Index(const std::vector<std::string>& list, int i) {
    return i < 0 || i >= static_cast<int>(list.size()) ? std::string() : list[static_cast<std::size_t>(i)];
}
inline Result<ModbusRowTexts> read_modbus_rows(const std::filesystem::path&, const std::vector<std::string>&) {
    return ModbusRowTexts{};
}
inline Status write_modbus_rows(const std::filesystem::path&, const RuleTexts&, const RuleTexts&,
                                const std::vector<std::string>&) { return success(); }
inline std::optional<std::string> check_modbus_rows(const RuleTexts&, const RuleTexts&, int, int,
                                                    const StringTable&) { return std::nullopt; }
}  // namespace quorvel
