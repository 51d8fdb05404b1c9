#pragma once
// Texts of the data map: findings and owners from the string table, and the
// two stable forms that `quorvel-cli map` prints (text and JSON).
#include <string>

#include "i18n/string_table.h"
#include "map/data_map.h"

namespace quorvel::map {

// "read rule 3", "write rule 7", "variable 12".
std::string owner_text(const StringTable& table, const Owner& owner);
// "byte 10" or "bytes 10-13".
std::string bytes_text(const StringTable& table, int first_byte, int last_byte);
// "Warning" or "Note".
std::string severity_text(const StringTable& table, Severity severity);
// "read rule 3 "Pump.Speed"": the owner and, when it has one, its Mnemonic or
// Name as written (quoted, escaped and bounded); owner_text without a name.
std::string owner_label(const StringTable& table, const Owner& owner, const std::string& name);
// The finding's sentence, composed from the table at the moment of use. With
// `names`, each owner is named by its Mnemonic or Name from that map (the
// window); without, as `quorvel-cli map` prints it.
std::string finding_text(const StringTable& table, const Finding& finding, const DataMap* names = nullptr);

// Stable names for scripts: "read-overlap", "warning", "input", "read".
const char* kind_name(Kind kind);
const char* severity_name(Severity severity);
const char* area_name(Area area);
const char* owner_kind_name(OwnerKind kind);

// The map as readable lines: each area's ranges in order of position, then the
// findings, one a line.
std::string map_as_text(const StringTable& table, const DataMap& map);
// The same as one JSON object.
std::string map_as_json(const StringTable& table, const DataMap& map);

}  // namespace quorvel::map
