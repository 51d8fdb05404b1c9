#pragma once
// The check that guards saving the Modbus TCP master rules.
#include <optional>
#include <string>
#include <string_view>

#include "i18n/string_table.h"
#include "tables/modbus_document.h"

namespace quorvel {

// The first failing value: the message is entry 2338, the row number, the
// failed check's entry and, for the checks that name one, the bound.
struct RuleCheckFailure {
    bool in_write_list;  // which grid the row belongs to
    int row;             // grid row, from 1
    int entry;
    std::optional<int> bound;

    bool operator==(const RuleCheckFailure&) const = default;
};

// Entry that starts every rule message ("Error row ").
inline constexpr int Rule_Error_Row_Entry = 2338;

// Checks the enabled rules of both lists, read rules first, each list up to its
// first rule without a Slave IP Address (trimmed) and at most 512 rules.
// Enabled means rule_enabled(), the same test the image compiler applies.
// Returns the first failure, or nothing when every rule passes.
std::optional<RuleCheckFailure> Controllo_dati(const ModbusRules& rules, int nbyte_in = NByte_IN,
                                               int nbyte_out = NByte_OUT);

// True when the text is NOT a valid dotted-quad address: four parts split at
// the first dots, each a whole number 0..255 as it stands (no trimming).
bool Check_IP_Address(std::string_view IP_Address);

// The grid column (1-based, as in the editor) of the value a failure names;
// a request that runs past the data area points at its Position.
int rule_failure_column(const RuleCheckFailure& failure);

// The message of a failure, composed from the table at the moment of use.
std::string rule_check_message(const StringTable& table, const RuleCheckFailure& failure);

}  // namespace quorvel
