#include "update/tftp_transfer.h"

#include "common/text.h"

#include <algorithm>

namespace quorvel::update {

bool RetryTimer::retry(Ms now) {
    if (++retries_ > p_.max_retries && now - quiet_since_ >= silence_allowed()) return false;
    wait_ = std::min(wait_ * 2, p_.max_ms);
    arm(now);
    return true;
}

void RetryTimer::progress(Ms now, Ms rtt_ms) {
    retries_ = 0;
    quiet_since_ = now;
    if (rtt_ms >= 0) {
        srtt_ = srtt_ < 0 ? double(rtt_ms) : 0.875 * srtt_ + 0.125 * double(rtt_ms);
        // Four round trips leave room for a device that pauses to write flash.
        wait_ = std::clamp<Ms>(static_cast<Ms>(4 * srtt_) + 1, p_.min_ms, p_.initial_ms);
    } else {
        wait_ = std::min(std::max(wait_, p_.min_ms), p_.initial_ms);
    }
    arm(now);
}

// ---- Sender -------------------------------------------------------------------

TftpSender::TftpSender(Bytes data, std::size_t block_size, unsigned window, RetryPolicy policy, Bytes first)
    : data_(std::move(data)),
      block_size_(block_size),
      window_(std::max(1u, window)),
      first_(std::move(first)),
      last_block_(static_cast<std::uint32_t>(data_.size() / block_size_ + 1)),
      base_(first_.empty() ? 1 : 0),
      timer_(policy) {}

Bytes TftpSender::block_packet(std::uint32_t n) const {
    if (n == 0) return first_;
    const std::size_t from = std::size_t(n - 1) * block_size_;
    const std::size_t len = std::min(block_size_, data_.size() - from);
    return encode_data(static_cast<std::uint16_t>(n),
                       std::span<const std::uint8_t>(data_.data() + from, len));
}

void TftpSender::send_window(Ms now, std::vector<Bytes>& out) {
    // The OACK is a window of its own: the data waits for its acknowledgement.
    const std::uint32_t end = base_ == 0 ? 0 : std::min(last_block_, base_ + window_ - 1);
    for (std::uint32_t n = base_; n <= end; ++n) out.push_back(block_packet(n));
    // The window's last block goes twice: losing it would leave the receiver
    // waiting without a gap to report, and the repeat draws a second ACK, so
    // one lost datagram does not cost a time-out.
    if (window_ > 1 && end > base_) out.push_back(block_packet(end));
    sent_high_ = std::max(sent_high_, end);
    if (final_budget_ms_ > 0 && end == last_block_) timer_.set_budget(final_budget_ms_);
    window_sent_at_ = now;
    timer_.arm(now);
}

void TftpSender::start(Ms now, std::vector<Bytes>& out) {
    retransmitted_ = false;
    send_window(now, out);
}

void TftpSender::on_ack(std::uint16_t block, Ms now, std::vector<Bytes>& out) {
    if (done_ || failed_) return;
    // Block numbers roll over to 0: place the 16-bit number just at or after base-1.
    const std::uint32_t before = base_ == 0 ? 0 : base_ - 1;
    const std::uint32_t full = before + static_cast<std::uint16_t>(block - static_cast<std::uint16_t>(before));
    if (base_ == 0 && block != 0) return;
    if (full > sent_high_) return;  // not sent yet, or an old ACK from far behind
    if (full + 1 > base_) {
        // Karn: a round trip is measured only on a window that was not repeated.
        timer_.progress(now, retransmitted_ ? -1 : now - window_sent_at_);
        retransmitted_ = false;
        // An ACK short of the window's end reports a gap.
        gap_base_ = full < sent_high_ ? full + 1 : 0;
        base_ = full + 1;
        if (base_ > last_block_) {
            done_ = true;
            return;
        }
        // The whole window acknowledged, or the receiver asked for a block
        // inside it: either way the next window starts at the new base.
        send_window(now, out);
        return;
    }
    // A repeated ACK of base-1. Most stem from stray blocks of a window sent
    // before the one now on its way; answering those resends windows that are
    // not lost, whose blocks draw further repeats (the Sorcerer's Apprentice
    // fault of RFC 1350, a window at a time). So only one is answered: after a
    // gap, once per position, and not within the clock tick the window left in
    // (the receiver repeats a gap's ACK only when the resent window lost that
    // block again). Everything else is left to the timer.
    if (window_ > 1 && gap_base_ == base_ && now > window_sent_at_) {
        gap_base_ = 0;
        retransmitted_ = true;
        send_window(now, out);
    }
}

void TftpSender::on_tick(Ms now, std::vector<Bytes>& out) {
    if (done_ || failed_ || !timer_.expired(now)) return;
    if (!timer_.retry(now)) {
        failed_ = true;
        return;
    }
    retransmitted_ = true;
    send_window(now, out);
}

std::size_t TftpSender::bytes_acknowledged() const {
    if (done_) return data_.size();
    if (base_ <= 1) return 0;
    return std::min(data_.size(), std::size_t(base_ - 1) * block_size_);
}

// ---- Receiver ------------------------------------------------------------------

TftpReceiver::TftpReceiver(std::size_t block_size, unsigned window, RetryPolicy policy, std::size_t limit,
                           Bytes first)
    : block_size_(block_size), window_(std::max(1u, window)), limit_(limit), first_(std::move(first)),
      timer_(policy) {}

Bytes TftpReceiver::ack_packet(std::uint32_t n) const {
    if (n == 0 && !first_.empty() && !data_seen_) return first_;
    return encode_ack(static_cast<std::uint16_t>(n));
}

void TftpReceiver::start(Ms now, std::vector<Bytes>& out) {
    out.push_back(ack_packet(0));
    timer_.arm(now);
}

void TftpReceiver::on_data(std::uint16_t block, std::span<const std::uint8_t> payload, Ms now,
                           std::vector<Bytes>& out) {
    if (failed_) return;
    data_seen_ = true;
    if (done_) {
        // The final ACK was lost: the sender repeats its last window.
        if (static_cast<std::uint16_t>(expected_ - 1) == block) out.push_back(ack_packet(expected_ - 1));
        return;
    }
    if (block == static_cast<std::uint16_t>(expected_) && payload.size() <= block_size_) {
        timer_.progress(now);
        stray_ahead_ = 0;
        if (!take(payload)) return;
        // Blocks held from past a gap that this one filled: the sender does
        // not know we have them, so say so now.
        bool drained = false;
        for (auto it = held_.find(expected_); !done_ && !failed_ && it != held_.end(); it = held_.find(expected_)) {
            const Bytes b = std::move(it->second);
            held_.erase(it);
            drained = true;
            if (!take(b)) return;
        }
        if (failed_) return;
        if (done_ || drained || ++in_window_ >= window_) {
            in_window_ = 0;
            out.push_back(ack_packet(expected_ - 1));
        }
        return;
    }
    if (window_ > 1) {
        const auto ahead = static_cast<std::uint16_t>(block - static_cast<std::uint16_t>(expected_));
        // A block past a gap is held (up to a window's worth), so the resent
        // window only has to fill the gap.
        if (ahead > 0 && ahead < window_ && payload.size() <= block_size_ && !held_.count(expected_ + ahead))
            held_.emplace(expected_ + ahead, Bytes(payload.begin(), payload.end()));
        // A gap or a repeat: tell the sender where we are, once per position
        // (the timer repeats it if that ACK is lost). The sender's next window
        // then starts here, so the count of the window starts again too. A gap
        // is reported twice, since no later block would repeat it; and again
        // when the blocks past the gap start over (the resent window lost that
        // block too).
        const bool gap = ahead < 0x8000;
        const bool new_position = gap_acked_for_ != expected_;
        const bool started_over = !new_position && gap && stray_ahead_ > 0 && ahead < stray_ahead_;
        stray_ahead_ = gap ? ahead : 0;
        if (new_position || started_over) {
            gap_acked_for_ = expected_;
            in_window_ = 0;
            out.push_back(ack_packet(expected_ - 1));
            if (gap && new_position) out.push_back(ack_packet(expected_ - 1));
        }
    } else if (block == static_cast<std::uint16_t>(expected_ - 1)) {
        // Lock-step: a repeated block means our ACK was lost (RFC 1350).
        out.push_back(ack_packet(expected_ - 1));
    }
}

bool TftpReceiver::take(std::span<const std::uint8_t> payload) {
    if (data_.size() + payload.size() > limit_) {
        too_large_ = failed_ = true;
        return false;
    }
    data_.insert(data_.end(), payload.begin(), payload.end());
    ++expected_;
    if (payload.size() < block_size_) done_ = true;
    return true;
}

void TftpReceiver::on_tick(Ms now, std::vector<Bytes>& out) {
    if (done_ || failed_ || !timer_.expired(now)) return;
    if (!timer_.retry(now)) {
        failed_ = true;
        return;
    }
    in_window_ = 0;
    gap_acked_for_ = 0;
    out.push_back(ack_packet(expected_ - 1));
}

std::optional<TransferOptions> parse_options(const Options& options) {
    TransferOptions t;
    // Decimal digits only: a sign is no part of an option value.
    auto number = [](const std::string& s) { return parse_unsigned_number(s); };
    if (auto v = find_option(options, "blksize")) {
        auto n = number(*v);
        if (!n || *n < kMinBlockSize || *n > kMaxBlockSize) return std::nullopt;
        t.block_size = static_cast<std::size_t>(*n);
    }
    if (auto v = find_option(options, "windowsize")) {
        auto n = number(*v);
        if (!n || *n < 1 || *n > kMaxWindowSize) return std::nullopt;
        t.window = static_cast<unsigned>(*n);
    }
    if (auto v = find_option(options, "timeout")) {
        auto n = number(*v);
        if (!n || *n < 1 || *n > kMaxTimeoutS) return std::nullopt;
        t.timeout_s = static_cast<unsigned>(*n);
    }
    if (auto v = find_option(options, "tsize")) {
        auto n = number(*v);
        if (!n) return std::nullopt;
        t.tsize = *n;
    }
    return t;
}

}  // namespace quorvel::update
