#pragma once
// The updater's side of the protocol as one state machine over a whole job:
// find the boot loader, then per operation the protection word, erase, the
// TFTP write, the CRC check, the read-back, the CSS and internal-data writes
// and the start of the application. Fed datagrams and the time; hands back
// datagrams (each on a "channel": a fresh socket per exchange, like TFTP's
// transfer IDs) and events. The socket loop is in client_runner.h.
#include <cstdint>
#include <memory>
#include <span>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "update/tftp_transfer.h"
#include "update/update_job.h"

namespace quorvel::update {

// The first wait for a device not yet heard from (or the policy's initial wait
// when that is shorter); each retry doubles it.
inline constexpr Ms kFirstContactWaitMs = 20;

// How long a step may stay silent while the device works, whatever round
// trip was learned: real flash takes seconds to write or erase. Each is
// raised by the updater option named beside it.
struct StepBudgets {
    Ms commit_ms = 15000;  // --commit-wait-ms: after a write's final block (and a CSS or internal-data write)
    Ms erase_ms = 30000;   // --erase-wait-ms: an erase of up to a whole bank
    Ms crc_ms = 10000;     // --crc-wait-ms: a CRC over up to a whole bank
    Ms read_ms = 10000;    // --read-wait-ms: a block of a read-back (a stock server backs off 1, 2, 4 s)
};

struct ClientSettings {
    RetryPolicy policy{1000, 2, 4000, 6};         // commands and transfers
    StepBudgets budgets;
    RetryPolicy probe_policy{200, 5, 800, 2};     // asking whether a port answers at all
    std::size_t block_size = 1428;                 // fits an Ethernet frame with IP/UDP/TFTP headers
    unsigned window = 16;
    bool ask_options = true;                       // false: plain RFC 1350 requests
    // A stock TFTP server instead of the boot loader: no commands, each file is
    // written to Ope_Port and verified by reading the same name back.
    bool plain_tftp = false;
};

struct ClientDatagram {
    std::uint32_t channel = 0;
    std::string host;
    std::uint16_t port = 0;
    Bytes data;
};

// What is known of the device's memory when the update ends, so a window
// can say it in the user's language.
struct DeviceReport {
    enum class State {
        Complete,      // every operation written and verified
        Unchanged,     // nothing that changes memory was acknowledged
        Unknown,       // it stopped answering while a change was under way
        NotBegun,      // `operation` had not begun to change the device
        Erased,        // `operation`'s region was erased, not written
        Unverified,    // `operation` was written, not verified
        CssUnconfirmed,   // `operation` verified; its CSS byte not confirmed
        DataUnconfirmed,  // `operation` verified; its internal data not confirmed
    } state = State::Unchanged;
    int operation = -1;  // 0-based
    int verified = 0, total = 0;
    bool boot_mode = false;
};

struct ClientEvent {
    enum class Kind { Log, Progress, Finished } kind = Kind::Log;
    int operation = -1;  // 0-based; -1 for the job as a whole
    std::uint64_t done = 0, total = 0;
    std::string text;
    bool ok = false;
    DeviceReport report;  // Finished only
};

// A finished read whose final ACK may have been lost: its socket should answer
// a repeat of the final block for kClientLingerMs more.
struct ClientLinger {
    std::uint32_t channel = 0;
    std::string host;
    std::uint16_t port = 0;
    std::uint16_t final_block = 0;
    Bytes ack;
    // A stock server's read child retries for a minute, holding its file:
    // its linger outlasts the verdict. The boot loader forgets a read after
    // its retries, so only the last read is kept then.
    bool stock_server = false;
};
inline constexpr Ms kClientLingerMs = 10000;

// What the socket loop (client_runner.h) drives: datagrams and the time in,
// datagrams to send and events out. `channel` numbers an exchange; each one
// gets a socket of its own.
class DatagramClient {
public:
    virtual ~DatagramClient() = default;
    virtual void start(Ms now, std::vector<ClientDatagram>& out) = 0;
    virtual void on_datagram(std::uint32_t channel, std::uint16_t from_port, std::span<const std::uint8_t> bytes,
                             Ms now, std::vector<ClientDatagram>& out) = 0;
    virtual void on_tick(Ms now, std::vector<ClientDatagram>& out) = 0;
    // Stops at once: a running transfer is told so with a TFTP error.
    virtual void cancel(Ms now, std::vector<ClientDatagram>& out) = 0;
    virtual Ms next_deadline() const = 0;
    virtual bool finished() const = 0;
    virtual bool succeeded() const = 0;
    virtual std::vector<ClientEvent> take_events() = 0;
    // The read that just ended, once; see ClientLinger.
    virtual std::optional<ClientLinger> take_linger() = 0;
};

class UpdateClient final : public DatagramClient {
public:
    UpdateClient(UpdateJob job, std::vector<Bytes> files, ClientSettings settings = {});
    ~UpdateClient();

    void start(Ms now, std::vector<ClientDatagram>& out) override;
    void on_datagram(std::uint32_t channel, std::uint16_t from_port, std::span<const std::uint8_t> bytes, Ms now,
                     std::vector<ClientDatagram>& out) override;
    void on_tick(Ms now, std::vector<ClientDatagram>& out) override;
    void cancel(Ms now, std::vector<ClientDatagram>& out) override;

    Ms next_deadline() const override;
    bool finished() const override { return finished_; }
    bool succeeded() const override { return succeeded_; }
    const std::string& verdict() const { return verdict_; }
    // What kind of failure ended an unsuccessful job.
    Error::Kind failure_kind() const { return failure_kind_; }
    std::vector<ClientEvent> take_events() override { return std::move(events_); }
    const UpdateJob& job() const { return job_; }
    const DeviceReport& report() const { return report_; }
    std::optional<ClientLinger> take_linger() override { return std::exchange(linger_, std::nullopt); }
    std::uint64_t operation_total(int op) const;

private:
    struct Step;
    struct Exchange;

    void build_steps(int op);
    void next_step(Ms now, std::vector<ClientDatagram>& out);
    void begin_step(Ms now, std::vector<ClientDatagram>& out);
    void send_command(std::uint16_t port, CommandPacket c, const RetryPolicy& policy, Ms now,
                      std::vector<ClientDatagram>& out);
    void send_request(Ms now, std::vector<ClientDatagram>& out);
    void on_reply(const ReplyPacket& r, Ms now, std::vector<ClientDatagram>& out);
    void on_silence(Ms now, std::vector<ClientDatagram>& out);
    void on_transfer_packet(std::uint16_t from_port, std::span<const std::uint8_t> bytes, Ms now,
                            std::vector<ClientDatagram>& out);
    void transfer_finished(Ms now, std::vector<ClientDatagram>& out);
    void progress(bool force = false);
    // A failure is the device's refusal unless said otherwise.
    void fail(const std::string& why, Error::Kind kind = Error::Kind::DeviceRefused);
    void succeed();
    void log(std::string text, int op = -1);
    const std::string& host() const;
    std::string where(std::uint16_t port) const;
    std::string op_name(int op) const;
    RetryPolicy learned(RetryPolicy p) const;
    Ms request_timeout_s() const;
    void step_passed();
    std::string budget_text(Ms budget, const char* what, const char* option) const;
    void measured(Ms rtt);

    UpdateJob job_;
    std::vector<Bytes> files_;
    ClientSettings s_;
    std::vector<Step> steps_;
    std::size_t step_ = 0;
    int op_ = -1;
    std::unique_ptr<Exchange> ex_;
    std::uint32_t channel_ = 0;
    std::uint16_t sequence_ = 0;
    std::uint16_t boot_port_ = 0;  // the boot port that answered; 0 when not connected
    std::string boot_host_;
    int ops_verified_ = 0;
    bool device_touched_ = false;  // a change of memory was acknowledged
    bool unknown_ = false;         // a change was under way when the device fell silent
    DeviceReport::State op_state_ = DeviceReport::State::NotBegun;  // of the operation under way
    DeviceReport report_;
    std::optional<ClientLinger> linger_;
    bool boot_mode_ = false;
    std::uint64_t op_done_ = 0, last_progress_ = 0;
    double srtt_ = -1;  // round trip learned from the answers so far, for the next first waits
    bool finished_ = false;
    bool succeeded_ = false;
    std::string verdict_;
    Error::Kind failure_kind_ = Error::Kind::DeviceRefused;
    std::vector<ClientEvent> events_;
};

}  // namespace quorvel::update
