#pragma once
// What a rule's Type text means. Every reader of a rule's Type (the data
// check, the image compiler, the data map, the Live Test, Fill and the CSV
// import) asks here, so one spelling never means two things.
#include <cstdint>
#include <optional>
#include <string_view>

namespace quorvel {

enum class RuleList { Read, Write };

// In the order of Read_Rule_Types.
enum class RuleKind { CoilStatus, InputStatus, HoldingRegister, InputRegister };

// The kind a Type text names in its list, or nullopt. Blanks and control
// characters at both ends are dropped and letter case is ignored; inside, the
// text must be spelled as the list shows it, one blank between the words
// ("Coil  Status" names no kind). A write rule names Coil Status or Holding
// Register only.
std::optional<RuleKind> rule_kind(std::string_view type, RuleList list);

// Coil Status and Input Status: one bit per point.
constexpr bool is_bit_kind(RuleKind k) { return k == RuleKind::CoilStatus || k == RuleKind::InputStatus; }

// A bit rule's Type: false for a Type that names no kind of the list.
bool is_bit_rule_type(std::string_view type, RuleList list);

// The Modbus function code the gateway sends for a rule: a write rule of one
// point uses the single-item code. 0 when the Type names no kind of the list.
std::uint8_t rule_function_code(std::string_view type, RuleList list, std::uint16_t npoint);

}  // namespace quorvel
