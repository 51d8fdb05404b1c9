#pragma once
// The check that guards saving the OPC UA variable list.
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "i18n/string_table.h"
#include "tables/opcua_document.h"

namespace quorvel {

// Message entry 1427 with the row and the bound it names.
struct VariableCheckFailure {
    int entry;
    int row;    // grid row, from 1
    int bound;  // the bound the message names (2000; the largest accepted is 1999)
};

// Checks every row (also rows below an empty one) whose trimmed Type is not
// empty and whose Enable is checked: Position must be 0..1999, a text that is
// not a whole number counting as -1. Returns the first failure, or nothing.
std::optional<VariableCheckFailure> Controllo_dati(const std::vector<OpcUaVariable>& rows);

// The message text, composed from the table at the moment of use: each "%d"
// of the entry takes the row, then the bound, in turn.
std::string variable_check_message(const StringTable& table, const VariableCheckFailure& failure);

// One line per variable whose Name the device will show otherwise than typed
// (its texts keep one byte per character): "Row 3: the Name "Łódź" goes to the
// device as "Aódz"". Empty when every name goes as typed.
std::vector<std::string> names_altered_on_device(const StringTable& table, const std::vector<OpcUaVariable>& rows);
inline constexpr int Entry_Name_Altered = 2911;
inline constexpr int Entry_Texts_Altered = 2912;  // heads the list of such lines
inline constexpr int Entry_Text_Altered = 2913;   // the same for a field of the parameters

// Replaces the "%d" place holders of `pattern` by `values` in order and "%%"
// by "%"; any other '%' sequence is kept as it stands, so a language file cannot make the
// composition read beyond its arguments.
std::string format_numbers(std::string_view pattern, std::initializer_list<long long> values);

}  // namespace quorvel
