/*
 * Moves Modbus answers into the gateway's input area and takes them out again, and turns the bytes
 * under an OPC UA variable into display text. place_registers and place_bits write bytes and mark
 * them in DataArea::written. take_registers and take_bits read back with the same layout.
 * decode_variable gives a value only once every byte it covers has been marked. Reads past the
 * area give 0 and writes past it are dropped.
 */
#include "live/live_area.h"

#include <bit>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "image/image_records.h"

namespace quorvel::live {

namespace {

// Register order after Swap Word: the two registers of each full pair change places.
std::size_t word_slot(std::size_t i, std::size_t count, bool swap_word) {
    // With 5 registers and Swap Word the slots are 1,0,3,2,4: i|1 is the higher index of i's pair,
    // and register 4 has no register 5 to swap with.
    if (!swap_word) return i;
    if ((i | 1) >= count) return i;  // the odd last register has no partner
    return i ^ 1;
}

// A byte past the area is dropped and not marked, so half a register can land while the other half
// is lost.
void put(DataArea& area, std::size_t at, std::uint8_t b) {
    if (at >= area.bytes.size()) return;
    area.bytes[at] = b;
    area.written[at] = true;
}

// Reading past the area gives 0 instead of failing.
std::uint8_t get(const DataArea& area, std::size_t at) { return at < area.bytes.size() ? area.bytes[at] : 0; }

std::uint64_t little_endian(const DataArea& area, std::size_t position, std::size_t size) {
    std::uint64_t v = 0;
    // Byte i supplies bits 8i to 8i+7, so bytes 34 12 give 0x1234.
    for (std::size_t i = 0; i < size; ++i) v |= std::uint64_t{get(area, position + i)} << (8 * i);
    return v;
}

template <class T>
std::string number_text(T v) {
    // 64 characters hold any integer and the shortest round-trip text of any float or double, so
    // r.ptr marks the end of the text.
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// Latin-1 bytes to UTF-8, as the device's one-byte texts are shown.
std::string latin1_to_utf8(const std::vector<std::uint8_t>& bytes) {
    std::string s;
    for (std::uint8_t b : bytes) {
        if (b < 0x80) {
            s.push_back(static_cast<char>(b));
        } else {
            // Each byte 0x80 to 0xFF becomes two bytes: 0xE9 gives 0xC3 0xA9, since 0xE9 >> 6 is 3
            // and 0xE9 & 0x3F is 0x29.
            s.push_back(static_cast<char>(0xC0 | (b >> 6)));
            s.push_back(static_cast<char>(0x80 | (b & 0x3F)));
        }
    }
    return s;
}

}  // namespace

void place_registers(DataArea& area, std::size_t position, std::span<const std::uint16_t> registers, bool swap,
                     bool swap_word) {
    const std::size_t n = registers.size();
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint16_t r = registers[i];
        // Register i starts at position + 2 * slot: at position 10 with Swap Word, register 0 goes
        // to bytes 12-13 and register 1 to bytes 10-11.
        const std::size_t at = position + 2 * word_slot(i, n, swap_word);
        const auto lo = static_cast<std::uint8_t>(r & 0xFF);
        const auto hi = static_cast<std::uint8_t>(r >> 8);
        // 0x1234 is stored as 34 12, or as 12 34 with Swap.
        put(area, at, swap ? hi : lo);
        put(area, at + 1, swap ? lo : hi);
    }
}

std::vector<std::uint16_t> take_registers(const DataArea& area, std::size_t position, std::size_t count,
                                          bool swap, bool swap_word) {
    std::vector<std::uint16_t> regs(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Uses the same slot mapping and byte order as place_registers, so taking back what was
        // placed returns the same registers.
        const std::size_t at = position + 2 * word_slot(i, count, swap_word);
        const std::uint8_t first = get(area, at), second = get(area, at + 1);
        regs[i] = swap ? static_cast<std::uint16_t>(first << 8 | second)
                       : static_cast<std::uint16_t>(second << 8 | first);
    }
    return regs;
}

void place_bits(DataArea& area, std::size_t position, unsigned start_bit, std::span<const std::uint8_t> bits) {
    for (std::size_t i = 0; i < bits.size(); ++i) {
        const std::size_t bit = start_bit + i;
        const std::size_t at = position + bit / 8;
        if (at >= area.bytes.size()) return;
        // With start_bit 6, three bits go to bits 6 and 7 of byte position and bit 0 of position +
        // 1. The loop stops at the first byte past the area, so the remaining bits are not placed.
        const auto mask = static_cast<std::uint8_t>(1u << (bit % 8));
        area.bytes[at] = bits[i] ? (area.bytes[at] | mask) : (area.bytes[at] & ~mask);
        area.written[at] = true;
    }
}

std::vector<std::uint8_t> take_bits(const DataArea& area, std::size_t position, unsigned start_bit,
                                    std::size_t count) {
    std::vector<std::uint8_t> bits(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t bit = start_bit + i;
        bits[i] = (get(area, position + bit / 8) >> (bit % 8)) & 1u;
    }
    return bits;
}

// Codes 0 to 10 have fixed sizes; any other code covers Length bytes, and a Length of 0 decodes to
// empty text.
std::size_t variable_size(const LiveVariable& v) {
    switch (v.type_code) {
        case 0:
        case 1:
        case 2: return 1;
        case 3:
        case 4: return 2;
        case 5:
        case 6:
        case 9: return 4;
        case 7:
        case 8:
        case 10: return 8;
        default: return v.length;  // String, ByteString
    }
}

DecodedValue decode_variable(const DataArea& area, const LiveVariable& v) {
    DecodedValue d;
    const std::size_t size = variable_size(v);
    // Checked before the written loop, so that loop and the text cases index only inside the area.
    // The sum is done in std::size_t, so position + size cannot wrap at 16 bits.
    if (std::size_t{v.position} + size > area.bytes.size()) {
        d.state = ValueState::OutsideArea;
        return d;
    }
    for (std::size_t i = 0; i < size; ++i)
        if (!area.written[v.position + i]) return d;  // NoData
    d.state = ValueState::Value;
    d.numeric = true;
    // Capped at 8 because only the number cases use raw; the text cases read the bytes themselves.
    const std::uint64_t raw = little_endian(area, v.position, std::min<std::size_t>(size, 8));
    switch (v.type_code) {
        case 0: d.text = raw != 0 ? "true" : "false"; break;
        // Converting the low byte to the signed type gives two's complement, so 0xFF under code 1
        // shows -1.
        case 1: d.text = number_text(static_cast<std::int8_t>(raw)); break;
        case 2: d.text = number_text(static_cast<std::uint8_t>(raw)); break;
        case 3: d.text = number_text(static_cast<std::int16_t>(raw)); break;
        case 4: d.text = number_text(static_cast<std::uint16_t>(raw)); break;
        case 5: d.text = number_text(static_cast<std::int32_t>(raw)); break;
        case 6: d.text = number_text(static_cast<std::uint32_t>(raw)); break;
        case 7: d.text = number_text(static_cast<std::int64_t>(raw)); break;
        case 8: d.text = number_text(raw); break;
        case 9: d.text = number_text(std::bit_cast<float>(static_cast<std::uint32_t>(raw))); break;
        case 10: d.text = number_text(std::bit_cast<double>(raw)); break;
        case 11: {
            std::vector<std::uint8_t> bytes;
            for (std::size_t i = 0; i < size; ++i) {
                // Stops at the first 0 byte; bytes after it are not shown even if they were
                // written.
                const std::uint8_t b = area.bytes[v.position + i];
                if (b == 0) break;
                bytes.push_back(b);
            }
            d.text = latin1_to_utf8(bytes);
            d.numeric = false;
            break;
        }
        default: {  // ByteString: every byte of Length, in hex
            static const char* hex = "0123456789ABCDEF";
            for (std::size_t i = 0; i < size; ++i) {
                const std::uint8_t b = area.bytes[v.position + i];
                if (i) d.text.push_back(' ');
                d.text.push_back(hex[b >> 4]);
                d.text.push_back(hex[b & 0xF]);
            }
            d.numeric = false;
        }
    }
    // NaN and infinities are not JSON numbers.
    if (d.text == "nan" || d.text == "-nan" || d.text == "inf" || d.text == "-inf") d.numeric = false;
    return d;
}

}  // namespace quorvel::live
