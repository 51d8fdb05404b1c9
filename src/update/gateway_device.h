#pragma once
// The device side of the update protocol as a state machine: the boot loader's
// TFTP server and command handler over a model of the gateway's memory. Fed
// datagrams and the time, it hands back the datagrams to send. The gateway
// simulator wraps it in sockets; tests drive it directly.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "common/gateway_ports.h"
#include "common/result.h"
#include "update/tftp_transfer.h"

namespace quorvel::update {

// The device's memory: banks per memory type, each up to `bank_size` bytes.
// Bytes never written read as 0xFF, like erased flash.
class DeviceMemory {
public:
    explicit DeviceMemory(std::uint32_t bank_size = kBankSize) : bank_size_(bank_size) {}

    // Only the memory of the documented model: memory type 0, banks 1 and 2.
    static bool exists(std::uint8_t mem, std::uint8_t bank) { return mem == 0 && (bank == 1 || bank == 2); }

    bool fits(std::uint8_t mem, std::uint8_t bank, std::uint32_t address, std::uint64_t length) const;
    void write(std::uint8_t mem, std::uint8_t bank, std::uint32_t address, std::span<const std::uint8_t> bytes);
    void erase(std::uint8_t mem, std::uint8_t bank, std::uint32_t address, std::uint32_t length);
    Bytes read(std::uint8_t mem, std::uint8_t bank, std::uint32_t address, std::uint32_t length) const;
    // The CRC-32 of what read() gives, without the copy.
    std::uint32_t crc(std::uint8_t mem, std::uint8_t bank, std::uint32_t address, std::uint32_t length) const;
    std::uint32_t bank_size() const { return bank_size_; }

    // The memory file: "QGWMEM1\n", then per bank: memory type, bank (one byte
    // each), extent (4 bytes little-endian) and that many bytes.
    Status save(const std::filesystem::path& file) const;
    Status load(const std::filesystem::path& file);

private:
    std::uint32_t bank_size_;
    std::map<std::pair<std::uint8_t, std::uint8_t>, Bytes> banks_;
};

struct Peer {
    std::string host;
    std::uint16_t port = 0;
    auto operator<=>(const Peer&) const = default;
};

struct DeviceDatagram {
    std::uint16_t local_port = 0;  // answered from the port it was asked on
    Peer to;
    Bytes data;
};

struct DeviceConfig {
    std::uint16_t app_port = gateway::kApplicationPort;
    std::uint16_t boot_port = gateway::kBootPort;
    std::uint16_t boot_port_sec = gateway::kSecondaryBootPort;
    bool primary_boot_port_answers = true;  // false: only the secondary boot port answers
    std::uint32_t protection_address = 0x07800;
    std::uint32_t protection_word = 0x3C1;
    std::uint32_t protected_begin = 0x07000;  // the system page of every bank
    std::uint32_t protected_end = 0x08000;
    std::size_t max_block_size = kMaxBlockSize;
    unsigned max_window = 64;
    bool start_in_boot = false;
    RetryPolicy policy{1000, 2, 4000, 6};
    // Silence after a write's final block before its final ACK, as real flash
    // takes to write the buffer (0: none).
    Ms commit_pause_ms = 0;
    // At most this many transfers at once; more are refused (each holds up to a bank).
    std::size_t max_sessions = 16;
};

// What happened, for the simulator's output.
struct DeviceEvent {
    enum class Kind { Log, Written, StartedApplication } kind = Kind::Log;
    std::string text;
    MemoryRegion region;  // Written: where, with the length
};

class GatewayDevice {
public:
    GatewayDevice(DeviceConfig config, DeviceMemory& memory);
    ~GatewayDevice();

    void on_datagram(std::uint16_t local_port, const Peer& from, std::span<const std::uint8_t> bytes, Ms now,
                     std::vector<DeviceDatagram>& out);
    void on_tick(Ms now, std::vector<DeviceDatagram>& out);
    Ms next_deadline() const;  // INT64_MAX when nothing waits

    // Called after every change of memory, before it is acknowledged; a
    // failure undoes the change and answers an error (a full disk).
    void set_store(std::function<Status()> store) { store_ = std::move(store); }

    bool boot_mode() const { return boot_mode_; }
    bool unlocked() const { return unlocked_; }
    std::vector<DeviceEvent> take_events() { return std::move(events_); }

private:
    struct Session;
    using Key = std::tuple<std::uint16_t, Peer>;

    void on_command(std::uint16_t local_port, const Peer& from, const CommandPacket& c,
                    std::vector<DeviceDatagram>& out);
    ReplyPacket execute(std::uint16_t local_port, const CommandPacket& c);
    void on_request(std::uint16_t local_port, const Peer& from, const Request& r, Ms now,
                    std::vector<DeviceDatagram>& out);
    bool touches_protected(std::uint32_t address, std::uint64_t length) const;
    void finish_write(Session& s);
    bool stored(std::uint8_t mem, std::uint8_t bank, std::uint32_t address, const Bytes& before);
    void log(std::string text) { events_.push_back({DeviceEvent::Kind::Log, std::move(text), {}}); }

    DeviceConfig config_;
    DeviceMemory& memory_;
    bool boot_mode_;
    bool unlocked_ = false;
    std::map<Key, std::unique_ptr<Session>> sessions_;
    std::map<Key, std::pair<std::uint16_t, Bytes>> last_reply_;  // repeated commands get the same answer
    std::vector<DeviceEvent> events_;
    std::function<Status()> store_;
};

}  // namespace quorvel::update
