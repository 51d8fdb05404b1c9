/*
 * Validates the Modbus TCP master rules before they are saved. Controllo_dati walks the read list
 * and then the write list. For each enabled rule it binds the rule's strings into a Fields view,
 * and check_rule applies a fixed sequence of checks. The first failure stops everything and comes
 * back as the list, the 1-based row, the string-table entry of the failed check and, for some
 * checks, a numeric bound. rule_failure_column maps that entry back to the editor column, so the
 * dialog can focus the offending cell. rule_check_message turns the failure into text.
 */
#include "tables/modbus_check.h"

#include <cstdint>

#include "common/modbus_protocol.h"
#include "common/text.h"
#include "tables/rule_type.h"

namespace quorvel {

namespace {

// Inclusive upper limit shared by the poll-time and max-error checks.
constexpr std::int32_t kMaxPollOrErrors = 100000000;

// The entries of one list's checks, in check order.
struct Entries {
    // Each field is the string-table entry used as the message for that check. rule_failure_column
    // also uses it as the key for finding the column.
    int ip, port, slave_id, type, address, npoint, poll_time, max_error, position, bit, last_byte;
};
constexpr Entries kRead = {2339, 2340, 2341, 2342, 2343, 2344, 2399, 2346, 2347, 2348, 2349};
constexpr Entries kWrite = {2350, 2351, 2352, 2353, 2354, 2355, 2356, 2357, 2358, 2359, 2360};

// Text that is not a whole number becomes -1. That is below every lower bound used here (0 or 1),
// so unparsable text fails its range check.
std::int32_t number(std::string_view text) { return whole_number_or(text, -1); }
// Both bounds are inclusive. For example, outside(247, 1, 247) is false and outside(248, 1, 247)
// is true.
bool outside(std::int32_t v, std::int32_t lo, std::int32_t hi) { return v < lo || v > hi; }

// Holds references only, so building one copies no strings. It must not outlive the rule it was
// built from.
struct Fields {
    const std::string& IP_Address;
    const std::string& Port;
    const std::string& Slave_ID;
    const std::string& Type;
    const std::string& Address;
    const std::string& NPoint;
    const std::string& PollTime;
    const std::string& MaxError;
    const std::string& Position;
    const std::string& Bit;
};

// One enabled rule: the failing entry and the bound its message names, if any.
std::optional<std::pair<int, std::optional<int>>> check_rule(const Fields& f, const Entries& e, bool known_type,
                                                             bool bit_rule, std::int32_t max_points, std::int32_t min_poll,
                                                             int nbyte) {
    using Failure = std::pair<int, std::optional<int>>;
    // The checks run in this order and the first failure wins. A bad address therefore hides any
    // later error on the same row.
    if (Check_IP_Address(f.IP_Address)) return Failure{e.ip, {}};
    if (outside(number(f.Port), 0, 65535)) return Failure{e.port, {}};
    if (outside(number(f.Slave_ID), 1, 247)) return Failure{e.slave_id, {}};
    if (!known_type) return Failure{e.type, {}};
    if (outside(number(f.Address), 0, 65535)) return Failure{e.address, {}};
    const std::int32_t npoint = number(f.NPoint);
    // Only the point-count and position failures carry a bound, so the message can name the limit
    // that was exceeded.
    if (outside(npoint, 1, max_points)) return Failure{e.npoint, max_points};
    if (outside(number(f.PollTime), min_poll, kMaxPollOrErrors)) return Failure{e.poll_time, {}};
    if (outside(number(f.MaxError), 0, kMaxPollOrErrors)) return Failure{e.max_error, {}};
    const std::int32_t position = number(f.Position);
    // With nbyte 64, the position must be 0..63 and the message names 63. With nbyte 0, the bound
    // is -1 and every position fails.
    if (outside(position, 0, nbyte - 1)) return Failure{e.position, nbyte - 1};
    // 64-bit: a Start Bit read from a document may be any whole number.
    std::int64_t last;
    // Bit rules pack eight points per byte, starting at the Start Bit. An empty Start Bit fails,
    // but text that is not a number counts as 0.
    if (bit_rule) {
        if (f.Bit.empty()) return Failure{e.bit, {}};
        const std::int64_t start_bit = whole_number_or(f.Bit, 0);
        // Example: position 10, 16 points, start bit 0 gives 10 + 15/8 = 11. The request ends in
        // byte 11.
        last = position + (std::int64_t{npoint} + start_bit - 1) / 8;
    } else {
        // Registers take two bytes each. Example: position 10 and 4 points give 10 + 8 - 1 = 17.
        last = position + 2 * std::int64_t{npoint} - 1;
    }
    // The last byte must fall inside the data area. With nbyte 16, the result 17 above fails here.
    if (last >= nbyte) return Failure{e.last_byte, {}};
    return std::nullopt;
}

}  // namespace

bool Check_IP_Address(std::string_view IP_Address) {
    if (IP_Address.empty()) return true;
    std::string_view w = IP_Address;
    for (int k = 1; k <= 4; ++k) {
        const std::size_t dot = w.find('.');
        std::string_view part;
        if (k == 4)
            part = w;
        else if (dot != std::string_view::npos)
            part = w.substr(0, dot);
        // A part that is not a whole number reads as -1 and fails.
        if (outside(whole_number_or(part, -1), 0, 255)) return true;
        if (dot != std::string_view::npos) w = w.substr(dot + 1);
    }
    return false;
}

// Disabled rules are skipped entirely, and the row numbers in failures count skipped rows too.
// Reads require a poll time of at least 1, while writes accept 0. Each list picks its point limit
// by whether the rule type is a bit kind. An unknown type fails at the type check before the limit
// matters.
std::optional<RuleCheckFailure> Controllo_dati(const ModbusRules& rules, int nbyte_in, int nbyte_out) {
    const std::size_t reads = modbus_list_length(rules.Read);
    for (std::size_t i = 0; i < reads; ++i) {
        const ModbusReadRule& r = rules.Read[i];
        if (!rule_enabled(r.Enable)) continue;
        const auto kind = rule_kind(r.Type, RuleList::Read);
        const bool bit_rule = kind && is_bit_kind(*kind);
        const Fields f{r.IP_Address, r.Port,     r.Slave_ID, r.Type,     r.Address,
                       r.NPoint,     r.PollTime, r.MaxError, r.Position, r.Bit};
        if (auto fail = check_rule(f, kRead, kind.has_value(), bit_rule,
                                   bit_rule ? modbus::kMaxReadBits : modbus::kMaxReadRegisters, 1, nbyte_in))
            return RuleCheckFailure{false, static_cast<int>(i) + 1, fail->first, fail->second};
    }
    const std::size_t writes = modbus_list_length(rules.Write);
    for (std::size_t i = 0; i < writes; ++i) {
        const ModbusWriteRule& r = rules.Write[i];
        if (!rule_enabled(r.Enable)) continue;
        const auto kind = rule_kind(r.Type, RuleList::Write);
        const bool coil_rule = kind && is_bit_kind(*kind);
        const Fields f{r.IP_Address, r.Port,     r.Slave_ID, r.Type,     r.Address,
                       r.NPoint,     r.PollTime, r.MaxError, r.Position, r.Bit};
        if (auto fail = check_rule(f, kWrite, kind.has_value(), coil_rule,
                                   coil_rule ? modbus::kMaxWriteBits : modbus::kMaxWriteRegisters, 0, nbyte_out))
            return RuleCheckFailure{true, static_cast<int>(i) + 1, fail->first, fail->second};
    }
    return std::nullopt;
}

// The failure entry is matched against the list's entries to find the column. The last-byte
// failure points at the Position column. An unmatched entry falls back to column 2.
int rule_failure_column(const RuleCheckFailure& failure) {
    const Entries& e = failure.in_write_list ? kWrite : kRead;
    // Grid columns of the checked fields; the two grids differ from Max Error on.
    const int max_error = failure.in_write_list ? 11 : 9;
    const std::pair<int, int> columns[] = {
        {e.ip, 2},          {e.port, 3},         {e.slave_id, 4},
        {e.type, 5},        {e.address, 6},      {e.npoint, 7},
        {e.poll_time, 8},   {e.max_error, max_error}, {e.position, max_error + 1},
        {e.bit, max_error + 2}, {e.last_byte, max_error + 1}};
    for (const auto& [entry, column] : columns)
        if (entry == failure.entry) return column;
    return 2;
}

// The text is the row prefix, then the row number, then the failed check's entry, then the bound
// if there is one. The strings are looked up each time, so they follow the current language.
std::string rule_check_message(const StringTable& table, const RuleCheckFailure& failure) {
    std::string text = table[Rule_Error_Row_Entry] + std::to_string(failure.row) + table[failure.entry];
    if (failure.bound) text += std::to_string(*failure.bound);
    return text;
}

}  // namespace quorvel
