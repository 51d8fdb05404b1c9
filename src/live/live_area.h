#pragma once
// Where the gateway keeps what its read rules fetch: the 1500-byte input area,
// filled by Position and Start Bit, and how an OPC UA variable reads its value
// from there. The layout is described in docs/live-test.md ("Input area").
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tables/modbus_document.h"

namespace quorvel::live {

inline constexpr std::size_t kAreaSize = NByte_IN;

// A data area of the gateway and which of its bytes an answer has written so
// far (a variable over a byte nobody wrote has no value yet).
struct DataArea {
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(kAreaSize, 0);
    std::vector<bool> written = std::vector<bool>(kAreaSize, false);
};

// Registers: two bytes each from `position`, low byte first. Swap puts the
// high byte first; Swap Word exchanges the two registers of each pair (an odd
// last register stays where it is). Bytes past the area are dropped.
void place_registers(DataArea& area, std::size_t position, std::span<const std::uint16_t> registers, bool swap,
                     bool swap_word);
// The inverse: `count` registers as a write rule takes them from an area.
std::vector<std::uint16_t> take_registers(const DataArea& area, std::size_t position, std::size_t count,
                                          bool swap, bool swap_word);

// Bits (0 or 1 each): point i goes to bit (start_bit + i) mod 8 of byte
// position + (start_bit + i) / 8; the other bits of those bytes keep their value.
void place_bits(DataArea& area, std::size_t position, unsigned start_bit, std::span<const std::uint8_t> bits);
std::vector<std::uint8_t> take_bits(const DataArea& area, std::size_t position, unsigned start_bit,
                                    std::size_t count);

// One enabled OPC UA variable as the gateway gets it: type code, position and
// length exactly as the table image stores them.
struct LiveVariable {
    int row = 0;  // row of the variable list, from 1
    std::string name;
    std::string type_name;  // the Type text as typed
    std::uint32_t type_code = 0;
    std::uint16_t position = 0;
    std::uint16_t length = 0;
};

// Bytes a variable covers: the type's size for the fixed-size types, Length
// for String and ByteString.
std::size_t variable_size(const LiveVariable& v);

enum class ValueState { Value, NoData, OutsideArea };

struct DecodedValue {
    ValueState state = ValueState::NoData;
    std::string text;  // the value as shown: number, true/false, text, hex bytes
    bool numeric = false;  // text is a JSON number (or true/false)
};

// Decodes a variable from the area, little-endian like every record of the
// gateway. Strings end at their first 0 byte or after Length bytes.
DecodedValue decode_variable(const DataArea& area, const LiveVariable& v);

}  // namespace quorvel::live
