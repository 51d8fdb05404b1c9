#pragma once
// The two halves of a TFTP data transfer as state machines: the side that
// sends the file's blocks and the side that receives them. Both are fed
// datagrams and the time and hand back the datagrams to send; the socket loop
// around them is elsewhere. Used by the updater and by the gateway simulator.
#include <algorithm>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "update/update_wire.h"

namespace quorvel::update {

using Ms = std::int64_t;  // a monotonic clock in milliseconds

// How long to wait for an answer and how often to ask again. The wait starts
// at `initial_ms`, follows the measured round trip once there is one (never
// below `min_ms`), and doubles at every retry up to `max_ms`.
struct RetryPolicy {
    Ms initial_ms = 1000;
    Ms min_ms = 20;
    Ms max_ms = 4000;
    int max_retries = 6;
    Ms first_ms = 0;  // the first wait when a round trip is already known (0: initial_ms)
    // The least silence before giving up when longer than initial_ms: a step
    // whose answer waits on flash (a commit, an erase) has its own budget,
    // whatever the learned round trip.
    Ms budget_ms = 0;
};

class RetryTimer {
public:
    explicit RetryTimer(RetryPolicy p = {}) : p_(p), wait_(p.first_ms > 0 ? p.first_ms : p.initial_ms) {}
    void arm(Ms now) {
        if (quiet_since_ < 0) quiet_since_ = now;
        deadline_ = now + wait_;
    }
    Ms deadline() const { return deadline_; }
    bool expired(Ms now) const { return now >= deadline_; }
    // One more attempt with a longer wait; false once the retries are spent and
    // the peer has been silent for at least the first wait (short learned waits
    // must not give up on a device that pauses for a moment).
    bool retry(Ms now);
    // An answer came: forget the retries; `rtt_ms` >= 0 updates the estimate.
    void progress(Ms now, Ms rtt_ms = -1);
    int retries() const { return retries_; }
    const RetryPolicy& policy() const { return p_; }
    void set_budget(Ms budget_ms) { p_.budget_ms = budget_ms; }
    // The silence that ends the waiting: the budget, or at least the first wait.
    Ms silence_allowed() const { return std::max(p_.initial_ms, p_.budget_ms); }
    double srtt() const { return srtt_; }  // -1 until measured

private:
    RetryPolicy p_;
    Ms wait_;
    Ms deadline_ = 0;
    int retries_ = 0;
    double srtt_ = -1;
    Ms quiet_since_ = -1;  // the last answer, or the first send
};

// Sends `data` as DATA blocks of `block_size`, `window` blocks between ACKs
// (1: lock-step). A file that is a whole number of blocks ends with an empty
// block. With `first` non-empty (an OACK) that packet is "block 0" and must be
// acknowledged before the data starts.
class TftpSender {
public:
    TftpSender(Bytes data, std::size_t block_size, unsigned window, RetryPolicy policy, Bytes first = {});
    // Once the final block is out the receiver may write to flash before it
    // answers: the silence allowed from then on.
    void set_final_budget(Ms budget_ms) { final_budget_ms_ = budget_ms; }
    bool final_block_sent() const { return sent_high_ >= last_block_; }

    void start(Ms now, std::vector<Bytes>& out);
    void on_ack(std::uint16_t block, Ms now, std::vector<Bytes>& out);
    void on_tick(Ms now, std::vector<Bytes>& out);

    Ms deadline() const { return timer_.deadline(); }
    bool done() const { return done_; }
    bool failed() const { return failed_; }
    std::size_t bytes_acknowledged() const;
    std::size_t size() const { return data_.size(); }

private:
    void send_window(Ms now, std::vector<Bytes>& out);
    Bytes block_packet(std::uint32_t n) const;

    Bytes data_;
    std::size_t block_size_;
    unsigned window_;
    Bytes first_;
    std::uint32_t last_block_;  // number of the final (short) block
    std::uint32_t base_;        // first block not yet acknowledged
    std::uint32_t sent_high_ = 0;
    Ms window_sent_at_ = 0;
    std::uint32_t gap_base_ = 0;  // base reached by an ACK that reported a gap (0: none)
    bool retransmitted_ = false;
    Ms final_budget_ms_ = 0;
    RetryTimer timer_;
    bool done_ = false;
    bool failed_ = false;
};

// Receives DATA blocks into a buffer of at most `limit` bytes and acknowledges
// every `window`-th block, the final one, and the last block in order when a
// gap or a repeat shows that the sender went astray. `first` (an OACK or
// nothing) stands for the acknowledgement of block 0.
class TftpReceiver {
public:
    TftpReceiver(std::size_t block_size, unsigned window, RetryPolicy policy, std::size_t limit, Bytes first = {});

    // Sends the acknowledgement of block 0 (the device's answer to a WRQ).
    void start(Ms now, std::vector<Bytes>& out);
    // Arms the timer without sending (a client that sent a request).
    void arm(Ms now) { timer_.arm(now); }
    void on_data(std::uint16_t block, std::span<const std::uint8_t> payload, Ms now, std::vector<Bytes>& out);
    void on_tick(Ms now, std::vector<Bytes>& out);
    // Sends the acknowledgement of the last block in order again (a repeated OACK).
    void ack_again(std::vector<Bytes>& out) { out.push_back(ack_packet(expected_ - 1)); }
    // The number of the last block taken and its acknowledgement (the final
    // ones once done).
    std::uint16_t final_block() const { return static_cast<std::uint16_t>(expected_ - 1); }
    Bytes final_ack() const { return ack_packet(expected_ - 1); }

    Ms deadline() const { return timer_.deadline(); }
    bool done() const { return done_; }
    bool failed() const { return failed_; }
    bool too_large() const { return too_large_; }
    const Bytes& data() const { return data_; }
    Bytes take_data() { return std::move(data_); }

private:
    Bytes ack_packet(std::uint32_t n) const;
    // Appends the next block in order; false when it would pass the limit.
    bool take(std::span<const std::uint8_t> payload);

    std::size_t block_size_;
    unsigned window_;
    std::size_t limit_;
    Bytes first_;
    Bytes data_;
    std::uint32_t expected_ = 1;
    unsigned in_window_ = 0;
    std::uint32_t gap_acked_for_ = 0;
    std::uint16_t stray_ahead_ = 0;  // how far past the gap the last stray block lay
    std::map<std::uint32_t, Bytes> held_;  // blocks past a gap, by number
    bool data_seen_ = false;  // once the sender sends data it has our first answer: ACK 0 from then on
    RetryTimer timer_;
    bool done_ = false;
    bool failed_ = false;
    bool too_large_ = false;
};

// The options a side asked for or agreed to, with their defaults.
struct TransferOptions {
    std::size_t block_size = kDefaultBlockSize;
    unsigned window = 1;
    unsigned timeout_s = 0;  // 0: not given
    std::optional<std::uint64_t> tsize;
};
// Reads the known options; a value out of its RFC range makes the result empty.
std::optional<TransferOptions> parse_options(const Options& options);

}  // namespace quorvel::update
