/*
 * Turns captured FrameRecords into a pcap file of raw IPv4 packets. pcap_bytes writes a
 * little-endian file header, then for each record a record header and a packet. packet wraps the
 * payload in a 20-byte IPv4 header and a 20-byte TCP header, each with a computed checksum.
 * write_pcap passes the finished bytes to write_file_atomic. pcap headers use le16/le32; packet
 * fields use big-endian be16/be32.
 */
#include "live/pcap_file.h"

#include "common/atomic_file.h"

namespace quorvel::live {

namespace {

void le16(std::string& o, std::uint16_t v) {
    o += static_cast<char>(v & 0xFF);
    o += static_cast<char>(v >> 8);
}
void le32(std::string& o, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) o += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void be16(std::string& o, std::uint16_t v) {
    o += static_cast<char>(v >> 8);
    o += static_cast<char>(v & 0xFF);
}
void be32(std::string& o, std::uint32_t v) {
    for (int i = 3; i >= 0; --i) o += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// RFC 1071 ones' complement sum over 16-bit big-endian words.
std::uint32_t sum16(const std::string& s, std::size_t from, std::size_t to, std::uint32_t acc = 0) {
    for (std::size_t i = from; i < to; i += 2) {
        const auto hi = static_cast<std::uint8_t>(s[i]);
        const auto lo = i + 1 < to ? static_cast<std::uint8_t>(s[i + 1]) : 0;
        acc += static_cast<std::uint32_t>((hi << 8) | lo);
    }
    return acc;
}
// Folds carries back into 16 bits, then complements: 0x1FFFE folds to 0xFFFF, whose complement is
// 0.
std::uint16_t fold(std::uint32_t acc) {
    while (acc >> 16) acc = (acc & 0xFFFF) + (acc >> 16);
    return static_cast<std::uint16_t>(~acc);
}

constexpr std::uint8_t kIpv4VersionIhl = 0x45, kTtl = 64, kProtocolTcp = 6;
constexpr std::uint8_t kTcpDataOffset = 5 << 4;  // 20 bytes, no options
constexpr std::uint16_t kWindow = 65535;

std::string packet(const FrameRecord& f, std::uint16_t ip_id) {
    std::string p;
    // The packet's total length is headers plus payload, e.g. 20 + 20 + 12 = 52 for a 12-byte
    // request.
    const auto total = static_cast<std::uint16_t>(kIpv4HeaderSize + kTcpHeaderSize + f.bytes.size());
    p += static_cast<char>(kIpv4VersionIhl);
    p += '\0';  // DSCP/ECN
    be16(p, total);
    be16(p, ip_id);
    be16(p, 0x4000);  // don't fragment
    p += static_cast<char>(kTtl);
    p += static_cast<char>(kProtocolTcp);
    be16(p, 0);  // checksum, filled below
    be32(p, f.src_ip);
    be32(p, f.dst_ip);
    // Summed while the checksum field is still zero, then written into bytes 10 and 11.
    const std::uint16_t ipsum = fold(sum16(p, 0, kIpv4HeaderSize));
    p[10] = static_cast<char>(ipsum >> 8);
    p[11] = static_cast<char>(ipsum & 0xFF);
    be16(p, f.src_port);
    be16(p, f.dst_port);
    be32(p, f.seq);
    be32(p, f.ack);
    p += static_cast<char>(kTcpDataOffset);
    p += static_cast<char>(f.tcp_flags);
    be16(p, kWindow);
    be16(p, 0);  // checksum, filled below
    be16(p, 0);  // urgent pointer
    p.append(reinterpret_cast<const char*>(f.bytes.data()), f.bytes.size());
    // TCP checksum over the pseudo header (addresses, protocol, TCP length) and the segment.
    std::string pseudo;
    be32(pseudo, f.src_ip);
    be32(pseudo, f.dst_ip);
    // The pseudo header's zero byte and protocol byte form one 16-bit word, so be16 of the
    // protocol writes both.
    be16(pseudo, kProtocolTcp);
    be16(pseudo, static_cast<std::uint16_t>(total - kIpv4HeaderSize));
    // The pseudo header sum seeds the segment sum, which is taken with the TCP checksum field
    // still zero. The result goes at offset 16 of the TCP header.
    const std::uint16_t tcpsum = fold(sum16(p, kIpv4HeaderSize, p.size(), sum16(pseudo, 0, pseudo.size())));
    p[kIpv4HeaderSize + 16] = static_cast<char>(tcpsum >> 8);
    p[kIpv4HeaderSize + 17] = static_cast<char>(tcpsum & 0xFF);
    return p;
}

}  // namespace

std::string pcap_bytes(const std::vector<FrameRecord>& frames) {
    std::string o;
    le32(o, kPcapMagic);
    le16(o, kPcapVersionMajor);
    le16(o, kPcapVersionMinor);
    le32(o, 0);  // time zone offset
    le32(o, 0);  // timestamp accuracy
    le32(o, kPcapSnapLen);
    le32(o, kLinkTypeRaw);
    // IP ids run 1, 2, ... per packet and wrap after 65535.
    std::uint16_t id = 0;
    for (const auto& f : frames) {
        const std::string p = packet(f, ++id);
        // The timestamp is split into seconds and microseconds since system_clock's epoch.
        const auto us = std::chrono::duration_cast<std::chrono::microseconds>(f.time.time_since_epoch()).count();
        le32(o, static_cast<std::uint32_t>(us / 1'000'000));
        le32(o, static_cast<std::uint32_t>(us % 1'000'000));
        // Captured and original lengths are equal, since each packet is stored whole.
        le32(o, static_cast<std::uint32_t>(p.size()));
        le32(o, static_cast<std::uint32_t>(p.size()));
        o += p;
    }
    return o;
}

Status write_pcap(const std::filesystem::path& file, const std::vector<FrameRecord>& frames) {
    return write_file_atomic(file, pcap_bytes(frames));
}

}  // namespace quorvel::live
