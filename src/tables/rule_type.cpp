/*
 * Maps a rule's Type text to a RuleKind, and from that to whether it is a bit rule and which
 * Modbus function code it uses. Every query goes through rule_kind, so trimming, case folding and
 * the write list's restriction apply the same way everywhere.
 */
#include "tables/rule_type.h"

#include "common/modbus_protocol.h"
#include "common/text.h"
#include "tables/modbus_document.h"

namespace quorvel {

std::optional<RuleKind> rule_kind(std::string_view type, RuleList list) {
    const std::string_view t = trim_view(type);
    for (std::size_t i = 0; i < Read_Rule_Types.size(); ++i) {
        if (!equals_ignore_case_ascii(t, Read_Rule_Types[i])) continue;
        // The cast relies on RuleKind listing its kinds in Read_Rule_Types order.
        const auto kind = static_cast<RuleKind>(i);
        if (list == RuleList::Write && kind != RuleKind::CoilStatus && kind != RuleKind::HoldingRegister)
            return std::nullopt;
        return kind;
    }
    return std::nullopt;
}

bool is_bit_rule_type(std::string_view type, RuleList list) {
    const auto kind = rule_kind(type, list);
    return kind && is_bit_kind(*kind);
}

std::uint8_t rule_function_code(std::string_view type, RuleList list, std::uint16_t npoint) {
    const auto kind = rule_kind(type, list);
    if (!kind) return 0;
    using namespace modbus;
    switch (*kind) {
        case RuleKind::CoilStatus:
            if (list == RuleList::Read) return kReadCoils;
            // Example: a write Coil Status rule with npoint 1 gets kWriteSingleCoil; with npoint 8
            // it gets kWriteMultipleCoils.
            return npoint == 1 ? kWriteSingleCoil : kWriteMultipleCoils;
        case RuleKind::InputStatus:
            return kReadDiscreteInputs;
        case RuleKind::HoldingRegister:
            if (list == RuleList::Read) return kReadHoldingRegisters;
            return npoint == 1 ? kWriteSingleRegister : kWriteMultipleRegisters;
        case RuleKind::InputRegister:
            return kReadInputRegisters;
    }
    return 0;
}

}  // namespace quorvel
