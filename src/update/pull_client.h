#pragma once
// Reading the configuration back from a device (docs/update-protocol.md,
// "Reading the configuration"): find the boot loader as an update does,
// read the parameter block and the table image with two RRQs, and leave the
// device as it was found. Nothing is written, erased or unlocked.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "common/gateway_ports.h"
#include "common/result.h"
#include "update/tftp_transfer.h"
#include "update/update_client.h"

namespace quorvel::update {

// Where a device keeps its configuration, and what is read of it. The table
// image's own length is found in what was read (table_image_length).
inline constexpr std::uint8_t kConfigMemoryType = 0;
inline constexpr std::uint8_t kConfigBank = 2;

// A device address is one host: not 0.x.x.x, not multicast, not the
// reserved range with the broadcast address.
bool unicast_ipv4(const std::array<std::uint8_t, 4>& address);

struct PullTarget {
    std::string host;  // dotted IPv4, as parse_dotted_ipv4 reads it
    std::uint16_t application_port = gateway::kApplicationPort;
    std::uint16_t boot_port = gateway::kBootPort;
    std::uint16_t boot_port_sec = gateway::kSecondaryBootPort;
};

class PullClient final : public DatagramClient {
public:
    PullClient(PullTarget target, ClientSettings settings = {});
    ~PullClient() override;

    void start(Ms now, std::vector<ClientDatagram>& out) override;
    void on_datagram(std::uint32_t channel, std::uint16_t from_port, std::span<const std::uint8_t> bytes,
                     Ms now, std::vector<ClientDatagram>& out) override;
    void on_tick(Ms now, std::vector<ClientDatagram>& out) override;
    void cancel(Ms now, std::vector<ClientDatagram>& out) override;

    Ms next_deadline() const override;
    bool finished() const override { return finished_; }
    bool succeeded() const override { return succeeded_; }
    const std::string& verdict() const { return verdict_; }
    // What kind of failure ended an unsuccessful job.
    Error::Kind failure_kind() const { return failure_kind_; }
    std::vector<ClientEvent> take_events() override { return std::move(events_); }
    std::optional<ClientLinger> take_linger() override { return std::exchange(linger_, std::nullopt); }

    // The images read, each cut to its own length; valid once succeeded().
    const Bytes& bank1() const { return bank1_; }
    const Bytes& bank2() const { return bank2_; }

private:
    enum class Step { Ping, PingSecondary, EnterBoot, PingAfterEnter, ReadBlock, ReadTables, GoToApp, Done };
    struct Exchange;

    void begin(Step step, Ms now, std::vector<ClientDatagram>& out);
    void command(std::uint16_t port, Command c, const RetryPolicy& policy, Ms now,
                 std::vector<ClientDatagram>& out);
    void read(std::uint32_t address, std::uint32_t length, Ms now, std::vector<ClientDatagram>& out);
    void on_reply(const ReplyPacket& r, Ms now, std::vector<ClientDatagram>& out);
    void on_silence(Ms now, std::vector<ClientDatagram>& out);
    void on_transfer(std::uint16_t from_port, std::span<const std::uint8_t> bytes, Ms now,
                     std::vector<ClientDatagram>& out);
    void read_done(Ms now, std::vector<ClientDatagram>& out);
    // A failure is the device's refusal unless said otherwise.
    void fail(const std::string& why, Error::Kind kind = Error::Kind::DeviceRefused);
    void log(std::string text);

    PullTarget t_;
    ClientSettings s_;
    Step step_ = Step::Ping;
    std::unique_ptr<Exchange> ex_;
    std::uint32_t channel_ = 0;
    std::uint16_t sequence_ = 0;
    std::uint16_t boot_port_ = 0;
    bool entered_boot_ = false;  // we asked for boot mode, so we start the application again
    bool boot_mode_ = false;
    Bytes bank1_, bank2_;
    bool finished_ = false;
    bool succeeded_ = false;
    std::string verdict_;
    Error::Kind failure_kind_ = Error::Kind::DeviceRefused;
    std::vector<ClientEvent> events_;
    std::optional<ClientLinger> linger_;
};

}  // namespace quorvel::update
