#pragma once
// A capture file of the live test's frames that Wireshark and tshark open:
// classic pcap, link type raw IPv4, each TCP segment with synthesised IPv4 and
// TCP headers whose ports and sequence numbers follow the real connection.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/result.h"
#include "live/modbus_link.h"

namespace quorvel::live {

// The pcap file format (tcpdump's pcap-savefile(5)): magic a1b2c3d4 written in
// host order of the writer; we write it little-endian, version 2.4.
inline constexpr std::uint32_t kPcapMagic = 0xA1B2C3D4;
inline constexpr std::uint16_t kPcapVersionMajor = 2, kPcapVersionMinor = 4;
inline constexpr std::uint32_t kPcapSnapLen = 65535;
// LINKTYPE_RAW: each packet starts with its IPv4 header (tcpdump.org link types).
inline constexpr std::uint32_t kLinkTypeRaw = 101;
inline constexpr std::size_t kPcapFileHeaderSize = 24, kPcapRecordHeaderSize = 16;
// RFC 791 and RFC 793 headers without options.
inline constexpr std::size_t kIpv4HeaderSize = 20, kTcpHeaderSize = 20;

std::string pcap_bytes(const std::vector<FrameRecord>& frames);
Status write_pcap(const std::filesystem::path& file, const std::vector<FrameRecord>& frames);

}  // namespace quorvel::live
