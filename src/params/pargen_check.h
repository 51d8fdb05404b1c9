#pragma once
// The data check that guards saving the communication parameters.
#include <optional>

#include "params/pargen_document.h"

namespace quorvel {

// The first failing rule: its message entry and the value it checked.
struct ParGenCheckFailure {
    int entry;
    std::string ParGenRecord::*field;
};
std::optional<ParGenCheckFailure> check_pargen(const ParGenRecord& record);

// Runs the range rules in their fixed order and returns the string-table entry
// of the first one that fails, or 0 when every rule holds (or was skipped).
// A value that is not a whole number counts as -1 and so fails every range.
// The DNS octets are checked only with Enable DNS on, the gateway octets only
// with their Gateway flag on.
int Controllo_Dati(const ParGenRecord& record);

}  // namespace quorvel
