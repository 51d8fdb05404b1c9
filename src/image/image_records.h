#pragma once
// The records the gateway's two configuration images are made of, and the
// byte layout they are written in. The in-memory records are plain fields;
// only the writers (image_compiler.cpp) and the decoder (image_decoder.cpp)
// know the offsets below.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/modbus_protocol.h"
#include "common/text.h"

namespace quorvel::image {

using Octets = std::array<std::uint8_t, 4>;

// ---- Parameter block (bank1.bin) -------------------------------------------

inline constexpr std::size_t kParGenSize = 2048;

namespace pargen {
// Fixed fields: values the gateway family expects, not configurable here.
inline constexpr std::size_t kFixed0Offset = 0x000;  // u32 250000
inline constexpr std::size_t kFixed1Offset = 0x004;  // u32 250000
inline constexpr std::size_t kFixed2Offset = 0x00C;  // u32 9600
inline constexpr std::uint32_t kFixed0Value = 250000;
inline constexpr std::uint32_t kFixed1Value = 250000;
inline constexpr std::uint32_t kFixed2Value = 9600;
inline constexpr std::size_t kFixedPort0Offset = 0x034;  // u16 10000
inline constexpr std::size_t kFixedPort1Offset = 0x036;  // u16 10001
inline constexpr std::size_t kFixedPort2Offset = 0x038;  // u16 10001
inline constexpr std::uint16_t kFixedPort0Value = 10000;
inline constexpr std::uint16_t kFixedPort1Value = 10001;
inline constexpr std::uint16_t kFixedPort2Value = 10001;
inline constexpr std::size_t kFixedEightsOffset = 0x1B4;  // 8 bytes, each 8
inline constexpr std::size_t kFixedEightsSize = 8;
inline constexpr std::uint8_t kFixedEightsValue = 8;

inline constexpr std::size_t kTimeOutOffset = 0x020;
inline constexpr std::size_t kCyclicOffset = 0x024;
inline constexpr std::size_t kMasterIpOffset = 0x028;
inline constexpr std::size_t kMasterSmOffset = 0x02C;
inline constexpr std::size_t kMasterGatOffset = 0x030;
inline constexpr std::size_t kRuleCountOffset = 0x048;
inline constexpr std::size_t kRuleTableAddressOffset = 0x0C4;
inline constexpr std::size_t kServerIpOffset = 0x184;
inline constexpr std::size_t kServerSmOffset = 0x188;
inline constexpr std::size_t kServerGatOffset = 0x18C;
inline constexpr std::size_t kDhcpOffset = 0x4E8;
inline constexpr std::size_t kDeviceNameOffset = 0x514;
inline constexpr std::size_t kDeviceNameSize = 32;  // at most 31 characters and a 0
inline constexpr std::size_t kSecondaryDnsOffset = 0x53C;
inline constexpr std::size_t kPrimaryDnsOffset = 0x58C;
inline constexpr std::size_t kServerAddressOffset = 0x620;
inline constexpr std::size_t kVersionOffset = 0x66C;
inline constexpr std::size_t kVersionSize = 8;
inline constexpr std::size_t kChecksumOffset = 0x7FC;

inline constexpr std::uint16_t kDhcpCableBit = 0x0001;
inline constexpr std::uint16_t kDhcpWiFiBit = 0x0002;
}  // namespace pargen

// Where the updater puts the images in device memory.
inline constexpr std::uint32_t kParGenDeviceAddress = 0x07000;
inline constexpr std::uint32_t kRuleTableDeviceAddress = 0x80000;
inline constexpr std::uint32_t kOpcUaSectionDeviceAddress = 0x88000;

struct TPar_Gen {
    std::uint32_t Modbus_TCP_Master_TimeOut = 0;
    std::uint32_t Modbus_TCP_Master_Cyclic = 0;
    Octets Modbus_TCP_Master_IP{};
    Octets Modbus_TCP_Master_SM{};
    Octets Modbus_TCP_Master_GAT{};
    std::uint32_t Modbus_Rule_Count = 0;
    std::uint32_t Rule_Table_Address = 0;
    Octets OPC_UA_Server_IP{};
    Octets OPC_UA_Server_SM{};
    Octets OPC_UA_Server_GAT{};
    std::uint16_t Eth_Conn_DHCP = 0;
    std::array<std::uint8_t, pargen::kDeviceNameSize> Eth_Conn_Device_Name{};
    Octets Eth_Conn_Secondary_DNS{};
    Octets Eth_Conn_Primary_DNS{};
    std::uint32_t OPC_UA_Server_Address = 0;
    std::array<std::uint8_t, pargen::kVersionSize> SW_VERSION{};
    std::uint32_t Checksum = 0;

    bool operator==(const TPar_Gen&) const = default;
};

// ---- Table image (bank2.bin) -------------------------------------------------

// The table image's output buffer; a longer image is refused.
inline constexpr std::size_t kTableImageCapacity = 131072;

// The rule table holds 512 read and 512 write rules: the two editor grids.
inline constexpr std::size_t kRuleEntries = 1024;
inline constexpr std::size_t kRuleEntrySize = 32;
inline constexpr std::size_t kRuleTableSize = kRuleEntries * kRuleEntrySize;  // 32768

namespace rule {
inline constexpr std::size_t kPositionOffset = 0x00;      // u16
inline constexpr std::size_t kBitOffset = 0x02;           // u16
inline constexpr std::size_t kPollTimeOffset = 0x04;      // u32
inline constexpr std::size_t kSlaveIdOffset = 0x08;       // u8
inline constexpr std::size_t kFunctionCodeOffset = 0x09;  // u8
inline constexpr std::size_t kAddressOffset = 0x0A;       // u16
inline constexpr std::size_t kNPointOffset = 0x0C;        // u16
inline constexpr std::size_t kPortOffset = 0x0E;          // u16
inline constexpr std::size_t kIpAddressOffset = 0x10;     // u32
inline constexpr std::size_t kIndexTopicOffset = 0x14;    // u16
inline constexpr std::size_t kMaxErrorOffset = 0x18;      // u32
inline constexpr std::size_t kByteCountOffset = 0x1E;     // u8
inline constexpr std::size_t kFlagsOffset = 0x1F;         // u8

inline constexpr std::uint8_t kFlagOnChange = 0x01;
inline constexpr std::uint8_t kFlagSwap = 0x04;
inline constexpr std::uint8_t kFlagSwapWord = 0x08;
inline constexpr std::uint8_t kFlagOnCmd = 0x10;

}  // namespace rule

struct TModbus_TCP_Rule {
    std::uint16_t Position = 0;
    std::uint16_t Bit = 0;
    std::uint32_t PollTime = 0;
    std::uint8_t Slave_ID = 0;
    std::uint8_t Function_Code = 0;
    std::uint16_t Address = 0;
    std::uint16_t NPoint = 0;
    std::uint16_t Port = 0;
    std::uint32_t IP_Address = 0;
    std::uint16_t Index_Topic = 0;
    std::uint32_t MaxError = 0;
    std::uint8_t Byte_Count = 0;
    std::uint8_t Rule_Flags = 0;

    bool operator==(const TModbus_TCP_Rule&) const = default;
};

namespace opcua {
inline constexpr std::size_t kHeaderSize = 16;
inline constexpr std::size_t kPortOffset = 0x00;       // u16
inline constexpr std::size_t kNumVarOffset = 0x02;     // u16
inline constexpr std::size_t kAddNumVarOffset = 0x04;  // u32
inline constexpr std::size_t kAddNtpOffset = 0x08;     // u32
inline constexpr std::size_t kNtpTimeOffset = 0x0C;    // u32

inline constexpr std::size_t kVarEntrySize = 16;
inline constexpr std::size_t kVarTypeOffset = 0x00;      // u32
inline constexpr std::size_t kVarPositionOffset = 0x04;  // u16
inline constexpr std::size_t kVarLengthOffset = 0x06;    // u16
inline constexpr std::size_t kVarOptionsOffset = 0x08;   // u32
inline constexpr std::size_t kVarAddNameOffset = 0x0C;   // u32

inline constexpr std::uint32_t kOptionReadWrite = 0x1;

// IANA-registered port of OPC UA over TCP (opc.tcp, IEC 62541-6).
inline constexpr std::uint16_t kDefaultPort = 4840;
inline constexpr std::uint32_t kInitialNtpTime = 10;
}  // namespace opcua

struct TOPC_UA_Var {
    std::uint32_t VarType = 0;
    std::uint16_t Position = 0;
    std::uint16_t Length = 0;
    std::uint32_t Options = 0;
    std::uint32_t Add_Name = 0;
    std::string Name;  // device bytes: one byte per character, without the closing 0

    bool operator==(const TOPC_UA_Var&) const = default;
};

struct TOPC_UA_Server {
    std::uint16_t Port = 0;
    std::uint16_t Num_Var = 0;
    std::vector<TOPC_UA_Var> Variables;
    std::uint32_t Add_Num_Var = 0;
    std::string NTP;  // device bytes, without the closing 0
    std::uint32_t Add_NTP = 0;
    std::uint32_t NTP_Time = 0;

    bool operator==(const TOPC_UA_Server&) const = default;
};

// Data type codes of the variables, by type name (exact spelling).
std::uint32_t Data_Type_Code(std::string_view type_text);
// The type name of a code, or empty for a code no type name produces.
std::string_view data_type_name(std::uint32_t code);

// The device's 8-bit texts (common/text.h).
using quorvel::device_text_to_utf8;
using quorvel::to_device_text;

}  // namespace quorvel::image
