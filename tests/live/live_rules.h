/*
 * Builds Modbus read and write rules for the live window tests, with each field filled as the text
 * a rule grid cell would hold. Only the port, register address, point count, output position, poll
 * time and, for writes, the register type vary, so each test states just what it checks.
 */
#pragma once
// Rules as the live tests type them: loopback, unit 1, holding registers
// unless told otherwise, no swapping.
#include <cstdint>
#include <string>

#include "tables/modbus_document.h"

namespace quorvel::testing {

inline ModbusReadRule read_rule(std::uint16_t port, int address, int npoint, int position,
                                const char* poll_ms = "20") {
    ModbusReadRule r;
    r.IP_Address = "127.0.0.1";
    // Numeric arguments become text with std::to_string because every rule field is a string.
    r.Port = std::to_string(port);
    r.Slave_ID = "1";
    r.Type = "Holding Register";
    r.Address = std::to_string(address);
    r.NPoint = std::to_string(npoint);
    r.PollTime = poll_ms;
    r.MaxError = "0";
    r.Position = std::to_string(position);
    r.Bit = "0";
    r.Swap = "N";
    r.SwapWord = "N";
    return r;
}

inline ModbusWriteRule write_rule(std::uint16_t port, int address, const char* type = "Holding Register",
                                  int npoint = 1) {
    ModbusWriteRule w;
    w.IP_Address = "127.0.0.1";
    w.Port = std::to_string(port);
    w.Slave_ID = "1";
    w.Type = type;
    w.Address = std::to_string(address);
    w.NPoint = std::to_string(npoint);
    w.PollTime = "0";
    w.MaxError = "0";
    w.Position = "0";
    w.Bit = "0";
    w.Swap = "N";
    w.SwapWord = "N";
    return w;
}

}  // namespace quorvel::testing
