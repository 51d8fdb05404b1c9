#pragma once
// Modbus TCP frames of the live test: the request a rule sends and the strict
// check of the answer that comes back. Pure functions over bytes; the socket
// is elsewhere (modbus_link.h). Layout and checks: docs/live-test.md ("Frames").
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/modbus_protocol.h"

namespace quorvel::live {

// Modbus Messaging on TCP/IP Implementation Guide V1.0b, 3.1.3: the MBAP
// header is transaction id (2), protocol id (2, 0 = Modbus), length (2, the
// bytes that follow it: unit id and PDU) and unit id (1), all big-endian.
inline constexpr std::size_t kMbapSize = 7;
inline constexpr std::uint16_t kModbusProtocolId = 0;
// Same guide, 3.1.3: an ADU is at most 260 bytes, so the length field is at
// most 254 (unit id + a PDU of at most 253 bytes).
inline constexpr std::size_t kMaxAduSize = 260;
inline constexpr std::uint16_t kMaxMbapLength = 254;

// Function codes, limits and exception codes: common/modbus_protocol.h.
using namespace quorvel::modbus;

struct FrameRequest {
    std::uint16_t transaction = 0;
    std::uint8_t unit = 0;
    std::uint8_t function = 0;
    std::uint16_t address = 0;
    std::uint16_t quantity = 0;
    // Write values: registers, or 0/1 per coil.
    std::vector<std::uint16_t> values;
};

// The whole ADU of a request. Quantities past the limits above are the
// caller's fault (the data check refuses such rules) and give an empty frame.
std::vector<std::uint8_t> encode_request(const FrameRequest& r);
// The same into `adu`, whose room is reused (empty when not encodable).
void encode_request(const FrameRequest& r, std::vector<std::uint8_t>& adu);

// What an answer was found to be.
enum class AnswerKind { Data, Exception, Invalid };

struct FrameAnswer {
    AnswerKind kind = AnswerKind::Invalid;
    int exception_number = 0;
    std::string what;  // for Invalid: what differed, e.g. "unit id 2, expected 1"
    std::vector<std::uint16_t> registers;
    std::vector<std::uint8_t> bits;  // 0/1 each
};

// From the first kMbapSize bytes of an answer: the total ADU size it
// announces, or 0 with `what` set when the header cannot be an answer to `r`
// (wrong transaction id, protocol id, unit id, or a length outside 2..254).
std::size_t answer_size(const FrameRequest& r, std::span<const std::uint8_t> header, std::string& what);

// Checks a whole answer (header and PDU) against the request it answers.
// Nothing is decoded from an answer that differs in any field.
FrameAnswer decode_answer(const FrameRequest& r, std::span<const std::uint8_t> adu);
// The same into `a`, whose vectors' room is reused.
void decode_answer(const FrameRequest& r, std::span<const std::uint8_t> adu, FrameAnswer& a);

// "00 01 00 00 00 06 01 03 00 00 00 02"
std::string hex_bytes(std::span<const std::uint8_t> bytes);

}  // namespace quorvel::live
