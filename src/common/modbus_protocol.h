#pragma once
// Modbus names shared by the rule check, the image compiler, the data map, the
// Live Test and the test slaves: function codes, per-request quantity limits
// and exception codes of the Modbus Application Protocol
// V1.1b3 (modbus.org), and the registered TCP port of Modbus Messaging on
// TCP/IP Implementation Guide V1.0b.
#include <cstdint>

namespace quorvel::modbus {

// Function codes, V1.1b3 section 6 (6.1-6.4, 6.5, 6.6, 6.11, 6.12).
inline constexpr std::uint8_t kReadCoils = 0x01;
inline constexpr std::uint8_t kReadDiscreteInputs = 0x02;
inline constexpr std::uint8_t kReadHoldingRegisters = 0x03;
inline constexpr std::uint8_t kReadInputRegisters = 0x04;
inline constexpr std::uint8_t kWriteSingleCoil = 0x05;
inline constexpr std::uint8_t kWriteSingleRegister = 0x06;
inline constexpr std::uint8_t kWriteMultipleCoils = 0x0F;
inline constexpr std::uint8_t kWriteMultipleRegisters = 0x10;

// Quantity limits per request: 6.1 and 6.2 (read coils / discrete inputs,
// 2000), 6.3 and 6.4 (read registers, 125), 6.11 (write multiple coils, 1968
// = 0x7B0), 6.12 (write multiple registers, 123 = 0x7B).
inline constexpr std::uint16_t kMaxReadBits = 2000;
inline constexpr std::uint16_t kMaxReadRegisters = 125;
inline constexpr std::uint16_t kMaxWriteBits = 1968;
inline constexpr std::uint16_t kMaxWriteRegisters = 123;

// Section 7: an exception answer sets the function code's high bit.
inline constexpr std::uint8_t kExceptionFlag = 0x80;
// Section 6.5: a single coil is written as FF00 (on) or 0000 (off).
inline constexpr std::uint16_t kCoilOn = 0xFF00;

// Exception codes, section 7.
inline constexpr int kIllegalFunction = 1;
inline constexpr int kIllegalDataAddress = 2;
inline constexpr int kIllegalDataValue = 3;
inline constexpr int kServerDeviceFailure = 4;
inline constexpr int kAcknowledge = 5;
inline constexpr int kServerDeviceBusy = 6;
inline constexpr int kMemoryParityError = 8;
inline constexpr int kGatewayPathUnavailable = 10;
inline constexpr int kGatewayTargetFailedToRespond = 11;

// Registered TCP port of Modbus (Implementation Guide V1.0b, 4.2).
inline constexpr std::uint16_t kTcpPort = 502;

// Codes whose data are bits, eight to a byte; every other code moves registers.
constexpr bool is_bit_function(std::uint8_t fc) {
    return fc == kReadCoils || fc == kReadDiscreteInputs || fc == kWriteSingleCoil || fc == kWriteMultipleCoils;
}

// The codes above: the only requests a gateway rule (and the Live Test) sends.
constexpr bool is_rule_function(std::uint8_t fc) {
    return (fc >= kReadCoils && fc <= kWriteSingleRegister) || fc == kWriteMultipleCoils ||
           fc == kWriteMultipleRegisters;
}

}  // namespace quorvel::modbus
