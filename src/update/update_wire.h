#pragma once
// The datagrams of the device update protocol (docs/update-protocol.md):
// TFTP packets (RFC 1350 with the options of RFC 2348, 2349 and 7440) for the
// data, and the small command packets for what TFTP lacks. Pure encoders and
// decoders; every reader checks the datagram's bounds.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvel::update {

using Bytes = std::vector<std::uint8_t>;

// Packet opcodes, big-endian as in TFTP. 1-6 from RFC 1350/2347; the command
// pair lies far from them so a stock TFTP server answers it with an error.
enum class Opcode : std::uint16_t {
    Rrq = 1,
    Wrq = 2,
    Data = 3,
    Ack = 4,
    Error = 5,
    Oack = 6,
    Command = 0x51,
    Reply = 0x52,
};

// TFTP error codes (RFC 1350, 8 from RFC 2347).
enum class TftpError : std::uint16_t {
    NotDefined = 0,
    FileNotFound = 1,
    AccessViolation = 2,
    DiskFull = 3,
    IllegalOperation = 4,
    UnknownTid = 5,
    FileExists = 6,
    NoSuchUser = 7,
    OptionRefused = 8,
};

inline constexpr std::size_t kDefaultBlockSize = 512;  // RFC 1350
inline constexpr std::size_t kMinBlockSize = 8;        // RFC 2348
inline constexpr std::size_t kMaxBlockSize = 65464;    // RFC 2348
inline constexpr unsigned kMaxWindowSize = 65535;      // RFC 7440
inline constexpr unsigned kMaxTimeoutS = 255;          // RFC 2349

// Options of a request or OACK, in the order they were given. Names are
// compared ignoring case (RFC 2347).
using Options = std::vector<std::pair<std::string, std::string>>;
std::optional<std::string> find_option(const Options& options, const std::string& name);

struct Request {
    bool write = false;  // WRQ, else RRQ
    std::string file_name;
    std::string mode = "octet";
    Options options;
};
struct DataPacket {
    std::uint16_t block = 0;
    std::span<const std::uint8_t> payload;  // points into the decoded datagram
};
struct AckPacket {
    std::uint16_t block = 0;
};
struct ErrorPacket {
    std::uint16_t code = 0;
    std::string message;
};
struct OackPacket {
    Options options;
};

Bytes encode_request(const Request& r);
Bytes encode_data(std::uint16_t block, std::span<const std::uint8_t> payload);
Bytes encode_ack(std::uint16_t block);
Bytes encode_error(std::uint16_t code, const std::string& message);
Bytes encode_oack(const Options& options);

std::optional<Opcode> opcode_of(std::span<const std::uint8_t> d);
std::optional<Request> decode_request(std::span<const std::uint8_t> d);
std::optional<DataPacket> decode_data(std::span<const std::uint8_t> d);
std::optional<AckPacket> decode_ack(std::span<const std::uint8_t> d);
std::optional<ErrorPacket> decode_error(std::span<const std::uint8_t> d);
std::optional<OackPacket> decode_oack(std::span<const std::uint8_t> d);

// ---- Commands ------------------------------------------------------------------

enum class Command : std::uint8_t {
    Ping = 0x01,
    EnterBoot = 0x02,
    GoToApp = 0x03,
    Protection = 0x04,
    Erase = 0x05,
    WriteCss = 0x06,
    WriteInternalData = 0x07,
    Crc = 0x08,
};

enum class ReplyStatus : std::uint8_t {
    Ok = 0,
    NotInBoot = 1,
    Protected = 2,
    BadAddress = 3,
    BadProtectionWord = 4,
    BadArgument = 5,
    UnknownCommand = 6,
    NotStored = 7,
};
const char* status_text(ReplyStatus s);
// A text that came from a device (an ERROR's message), as messages show it:
// quoted, control characters and bytes that are not UTF-8 as \xNN, cut after
// a line's worth of characters with its length said.
std::string device_text(std::string_view text);
const char* command_name(Command c);

inline constexpr std::size_t kCommandHeaderSize = 16;
inline constexpr std::size_t kReplyHeaderSize = 12;
inline constexpr std::size_t kMaxCommandData = 256;
// Every bank of the device's memory is this large (0x000000-0x0FFFFF).
inline constexpr std::uint32_t kBankSize = 0x100000;

struct CommandPacket {
    std::uint16_t sequence = 0;
    Command command = Command::Ping;
    std::uint8_t memory_type = 0;
    std::uint8_t bank = 0;
    std::uint32_t address = 0;
    std::uint32_t value = 0;  // length, protection word or command byte
    Bytes data;               // internal data only
};
struct ReplyPacket {
    std::uint16_t sequence = 0;
    Command command = Command::Ping;
    ReplyStatus status = ReplyStatus::Ok;
    std::uint32_t value = 0;  // CRC-32 for Crc, protocol version for Ping
    std::string text;         // optional detail
};

Bytes encode_command(const CommandPacket& c);
Bytes encode_reply(const ReplyPacket& r);
std::optional<CommandPacket> decode_command(std::span<const std::uint8_t> d);
std::optional<ReplyPacket> decode_reply(std::span<const std::uint8_t> d);

// ---- File names --------------------------------------------------------------

// Where a transfer goes: "M<mem>-B<bank>-A<8 hex>" for writes, with
// "-L<8 hex>" (the length) for reads.
struct MemoryRegion {
    std::uint8_t memory_type = 0;
    std::uint8_t bank = 0;
    std::uint32_t address = 0;
    std::optional<std::uint32_t> length;
};
std::string region_file_name(const MemoryRegion& r);
std::optional<MemoryRegion> parse_region_file_name(const std::string& name);

// CRC-32 as in IEEE 802.3 / zlib (reflected, polynomial 0xEDB88320).
std::uint32_t crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc = 0);

}  // namespace quorvel::update
