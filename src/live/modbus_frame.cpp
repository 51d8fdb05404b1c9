/*
 * Builds Modbus TCP request frames and checks answer frames byte by byte against the request they
 * answer, with no I/O. encode_request writes the MBAP header with a zero length, appends the PDU
 * for the function code, and patches the length in last. answer_size checks a received 7-byte
 * header and gives the full frame size still to read. decode_answer runs that same header check
 * again, compares the PDU with the request and fills a FrameAnswer. All multi-byte fields go
 * through put16 and get16 in big-endian order, and hex_bytes formats frames for messages.
 */
#include "live/modbus_frame.h"

#include <cstdio>

namespace quorvel::live {

namespace {

// Appends v big-endian, high byte first, so 0x1234 becomes the bytes 12 then 34.
void put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

// Reads the big-endian pair at b[at] and b[at + 1]; the caller keeps at + 1 inside b.
std::uint16_t get16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>((b[at] << 8) | b[at + 1]);
}

// Relies on the four read function codes forming one contiguous range from kReadCoils to
// kReadInputRegisters.
bool is_read(std::uint8_t fc) { return fc >= kReadCoils && fc <= kReadInputRegisters; }

// Builds the Invalid text, e.g. differs("unit id", 2, 1) gives "unit id 2, expected 1".
std::string differs(const char* field, unsigned got, unsigned expected) {
    return std::string(field) + " " + std::to_string(got) + ", expected " + std::to_string(expected);
}

// Used as `return invalid(...)`, so each failed check in decode_answer ends the decode with its
// own reason.
void invalid(FrameAnswer& a, std::string what) {
    a.kind = AnswerKind::Invalid;
    a.what = std::move(what);
}

// Offsets in the ADU.
constexpr std::size_t kTransactionAt = 0, kProtocolAt = 2, kLengthAt = 4, kUnitAt = 6, kFunctionAt = 7;
// Bytes of the ADU before the length field's count starts (transaction, protocol, length).
constexpr std::size_t kBeforeUnit = 6;

}  // namespace

void encode_request(const FrameRequest& r, std::vector<std::uint8_t>& adu) {
    // Header first with the length patched in at the end: one buffer, reused.
    adu.clear();
    put16(adu, r.transaction);
    put16(adu, kModbusProtocolId);
    // Placeholder for the length field, overwritten after the switch once the PDU size is known.
    put16(adu, 0);
    adu.push_back(r.unit);
    adu.push_back(r.function);
    put16(adu, r.address);
    // Refusal empties the buffer so no half-built header is left behind; transact treats the empty
    // result as not encodable.
    auto refuse = [&] { adu.clear(); };
    switch (r.function) {
        case kReadCoils:
        case kReadDiscreteInputs:
            if (r.quantity == 0 || r.quantity > kMaxReadBits) return refuse();
            put16(adu, r.quantity);
            break;
        case kReadHoldingRegisters:
        case kReadInputRegisters:
            if (r.quantity == 0 || r.quantity > kMaxReadRegisters) return refuse();
            put16(adu, r.quantity);
            break;
        case kWriteSingleCoil:
            if (r.values.size() != 1) return refuse();
            // A single coil is sent as kCoilOn for any nonzero value and 0 otherwise.
            put16(adu, r.values[0] ? kCoilOn : 0);
            break;
        case kWriteSingleRegister:
            if (r.values.size() != 1) return refuse();
            put16(adu, r.values[0]);
            break;
        case kWriteMultipleCoils: {
            const std::size_t n = r.values.size();
            if (n == 0 || n > kMaxWriteBits) return refuse();
            put16(adu, static_cast<std::uint16_t>(n));
            // The byte count rounds up: 10 coils need (10 + 7) / 8 = 2 bytes.
            adu.push_back(static_cast<std::uint8_t>((n + 7) / 8));
            for (std::size_t i = 0; i < n; i += 8) {
                std::uint8_t byte = 0;
                // Coils pack least significant bit first: values {1, 0, 1} give the byte 0b101 =
                // 5. Unused high bits of the last byte stay 0.
                for (std::size_t b = 0; b < 8 && i + b < n; ++b)
                    if (r.values[i + b]) byte |= static_cast<std::uint8_t>(1u << b);
                adu.push_back(byte);
            }
            break;
        }
        case kWriteMultipleRegisters: {
            const std::size_t n = r.values.size();
            if (n == 0 || n > kMaxWriteRegisters) return refuse();
            put16(adu, static_cast<std::uint16_t>(n));
            // Two bytes per register, e.g. 3 registers give a byte count of 6.
            adu.push_back(static_cast<std::uint8_t>(2 * n));
            for (auto v : r.values) put16(adu, v);
            break;
        }
        default: return refuse();
    }
    // The length counts the unit id and PDU. A 12-byte read request gives 12 - 6 = 6, as in "00
    // 06".
    const auto length = static_cast<std::uint16_t>(adu.size() - kBeforeUnit);
    adu[kLengthAt] = static_cast<std::uint8_t>(length >> 8);
    adu[kLengthAt + 1] = static_cast<std::uint8_t>(length);
}

std::vector<std::uint8_t> encode_request(const FrameRequest& r) {
    std::vector<std::uint8_t> adu;
    encode_request(r, adu);
    return adu;
}

// Only the first kMbapSize bytes of h are read. The checks run in order and only the first
// mismatch is reported. A length field of 5 yields 6 + 5 = 11 bytes in all.
std::size_t answer_size(const FrameRequest& r, std::span<const std::uint8_t> h, std::string& what) {
    if (h.size() < kMbapSize) {
        what = differs("header size", static_cast<unsigned>(h.size()), kMbapSize);
        return 0;
    }
    const auto tid = get16(h, kTransactionAt);
    const auto pid = get16(h, kProtocolAt);
    const auto len = get16(h, kLengthAt);
    if (tid != r.transaction) what = differs("transaction id", tid, r.transaction);
    else if (pid != kModbusProtocolId) what = differs("protocol id", pid, kModbusProtocolId);
    // The shortest answer is unit id, function code and one byte (an exception).
    else if (len < 3 || len > kMaxMbapLength) what = "length " + std::to_string(len) + ", expected 3 to 254";
    else if (h[kUnitAt] != r.unit) what = differs("unit id", h[kUnitAt], r.unit);
    // Expects `what` to be empty on entry; any text already in it also yields 0.
    if (!what.empty()) return 0;
    return kBeforeUnit + len;
}

// Checks run in a fixed order: the header via answer_size, then the exact total size, then the
// exception or normal function code, then the PDU body.
void decode_answer(const FrameRequest& r, std::span<const std::uint8_t> adu, FrameAnswer& a) {
    // Every field is set anew; the vectors keep their room for the next answer.
    a.kind = AnswerKind::Invalid;
    a.exception_number = 0;
    a.what.clear();
    a.registers.clear();
    a.bits.clear();
    std::string what;
    const std::size_t size = answer_size(r, adu, what);
    // Also covers an adu shorter than the header.
    if (size == 0) return invalid(a, what);
    // Any surplus or missing byte makes the whole answer invalid. Both sizes are reported as
    // length-field values, without the first 6 bytes.
    if (adu.size() != size)
        return invalid(a, differs("length", static_cast<unsigned>(adu.size() - kBeforeUnit),
                               static_cast<unsigned>(size - kBeforeUnit)));
    // The length field is at least 3 here, so pdu holds at least the function code and one more
    // byte.
    const std::span<const std::uint8_t> pdu = adu.subspan(kFunctionAt);
    const std::uint8_t fc = pdu[0];
    // An exception answer carries the request's function code with kExceptionFlag added, plus one
    // exception code byte.
    if (fc == (r.function | kExceptionFlag)) {
        // Length messages add 1 to pdu.size() to give the length-field value (unit id plus PDU);
        // an exception answer must have length 3.
        if (pdu.size() != 2) return invalid(a, differs("length", static_cast<unsigned>(pdu.size() + 1), 3));
        if (pdu[1] == 0) return invalid(a, "invalid exception code 0");
        a.kind = AnswerKind::Exception;
        a.exception_number = pdu[1];
        return;
    }
    if (fc != r.function) return invalid(a, differs("function code", fc, r.function));
    // Set before the body checks; any later failure overwrites it through invalid.
    a.kind = AnswerKind::Data;
    if (is_read(fc)) {
        const bool bits = is_bit_function(fc);
        // Expected data bytes: bits pack 8 per byte, so quantity 10 gives 2; registers take 2
        // each, so quantity 3 gives 6.
        const unsigned want = bits ? (r.quantity + 7u) / 8u : 2u * r.quantity;
        if (pdu.size() < 2) return invalid(a, differs("length", static_cast<unsigned>(pdu.size() + 1), want + 3));
        if (pdu[1] != want) return invalid(a, differs("byte count", pdu[1], want));
        // Byte count and actual size must both match want. The expected length field is want + 3
        // (unit id, function code, byte count).
        if (pdu.size() != 2 + want)
            return invalid(a, differs("length", static_cast<unsigned>(pdu.size() + 1), want + 3));
        const auto data = pdu.subspan(2);
        if (bits) {
            a.bits.resize(r.quantity);
            // Bit i comes from byte i / 8 at bit i % 8, the same order encode_request packs in;
            // padding bits of the last byte are ignored.
            for (std::size_t i = 0; i < r.quantity; ++i) a.bits[i] = (data[i / 8] >> (i % 8)) & 1u;
        } else {
            a.registers.resize(r.quantity);
            // Register i is the big-endian pair at data offset 2i.
            for (std::size_t i = 0; i < r.quantity; ++i) a.registers[i] = get16(data, 2 * i);
        }
        return;
    }
    // Writes echo address and value (single) or address and quantity (multiple).
    if (pdu.size() != 5) return invalid(a, differs("length", static_cast<unsigned>(pdu.size() + 1), 6));
    const auto address = get16(pdu, 1);
    const auto second = get16(pdu, 3);
    if (address != r.address) return invalid(a, differs("echoed address", address, r.address));
    switch (fc) {
        case kWriteSingleCoil: {
            // Recomputes the word encode_request sent, so the echo is compared in encoded form
            // rather than as the raw value.
            const std::uint16_t sent = !r.values.empty() && r.values[0] ? kCoilOn : 0;
            if (second != sent) return invalid(a, differs("echoed value", second, sent));
            break;
        }
        case kWriteSingleRegister:
            if (r.values.empty() || second != r.values[0])
                return invalid(a, differs("echoed value", second, r.values.empty() ? 0 : r.values[0]));
            break;
        // Every other write function must echo the number of values sent as its quantity.
        default:
            if (second != r.values.size())
                return invalid(a, differs("echoed quantity", second, static_cast<unsigned>(r.values.size())));
    }
}

FrameAnswer decode_answer(const FrameRequest& r, std::span<const std::uint8_t> adu) {
    FrameAnswer a;
    decode_answer(r, adu, a);
    return a;
}

// Each byte becomes two uppercase hex digits, with one space between bytes; b fits " XX" plus the
// terminator. Empty input gives an empty string.
std::string hex_bytes(std::span<const std::uint8_t> bytes) {
    std::string out;
    out.reserve(bytes.size() * 3);
    char b[4];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(b, sizeof b, i ? " %02X" : "%02X", bytes[i]);
        out += b;
    }
    return out;
}

}  // namespace quorvel::live
