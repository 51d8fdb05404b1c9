/*
 * Reads a device's configuration back as a state machine driven entirely by its caller: start,
 * on_datagram, on_tick and cancel each append the datagrams to send to `out`, and next_deadline
 * says when on_tick is next due. The steps run ping boot port, ping secondary boot port, ask the
 * application to enter boot mode, ping again, read the parameter block, read the table image, then
 * restart the application if this client stopped it. Only one Exchange is outstanding at a time;
 * each new command or read replaces it and opens a new channel, so answers to an earlier one are
 * dropped. The outcome is gathered in events_, verdict_, bank1_ and bank2_, and fail ends the job
 * at most once.
 */
#include "update/pull_client.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <random>

#include "image/image_records.h"
#include "image/project_from_images.h"

namespace quorvel::update {

namespace {
// Uppercase hex with at least five digits, e.g. 0x7000 gives "0x07000"; 16 bytes hold the longest
// result, "0xFFFFFFFF" and its terminator.
std::string hex(std::uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%05X", v);
    return b;
}
}  // namespace

bool unicast_ipv4(const std::array<std::uint8_t, 4>& a) {
    // 0.0.0.0/8 is "this network", 224/4 multicast, 240/4 reserved with 255.255.255.255 (RFC 6890).
    return a[0] != 0 && a[0] < 224;
}

// The one command or read in progress. For a read, peer_port and receiver stay empty until the
// device's first OACK or DATA fixes the port it sends from.
struct PullClient::Exchange {
    bool transfer = false;
    Ms sent_at = 0;
    std::uint16_t port = 0;
    Bytes packet;
    RetryTimer timer;
    std::uint16_t sequence = 0;
    Command command = Command::Ping;
    std::uint32_t address = 0, length = 0;
    std::uint16_t peer_port = 0;
    std::unique_ptr<TftpReceiver> receiver;
};

PullClient::PullClient(PullTarget target, ClientSettings settings) : t_(std::move(target)), s_(settings) {
    // As the updater: a reused local port must not get an earlier run's cached answers.
    sequence_ = static_cast<std::uint16_t>(std::random_device{}());
}

PullClient::~PullClient() = default;

void PullClient::log(std::string text) {
    events_.push_back({ClientEvent::Kind::Log, -1, 0, 0, std::move(text), false, {}});
}

void PullClient::start(Ms now, std::vector<ClientDatagram>& out) {
    log("reading the configuration of " + t_.host);
    begin(Step::Ping, now, out);
}

// The sequence number is stored so only the reply to this packet is accepted; it wraps at 16 bits.
// The first wait is the policy's initial wait, but no longer than kFirstContactWaitMs.
void PullClient::command(std::uint16_t port, Command c, const RetryPolicy& policy, Ms now,
                         std::vector<ClientDatagram>& out) {
    ex_ = std::make_unique<Exchange>();
    ex_->port = port;
    ex_->sent_at = now;
    RetryPolicy p = policy;
    p.first_ms = std::min<Ms>(p.initial_ms, kFirstContactWaitMs);
    ex_->timer = RetryTimer(p);
    CommandPacket packet;
    packet.command = c;
    ex_->sequence = packet.sequence = ++sequence_;
    ex_->command = c;
    ex_->packet = encode_command(packet);
    ++channel_;
    out.push_back({channel_, t_.host, port, ex_->packet});
    ex_->timer.arm(now);
}

// The RRQ goes to boot_port_, the port whose ping answered Ok; the receiver is made later, from
// the device's first answer.
void PullClient::read(std::uint32_t address, std::uint32_t length, Ms now, std::vector<ClientDatagram>& out) {
    ex_ = std::make_unique<Exchange>();
    ex_->transfer = true;
    ex_->port = boot_port_;
    ex_->sent_at = now;
    ex_->address = address;
    ex_->length = length;
    ex_->timer = RetryTimer(s_.policy);
    ++channel_;
    Request r;
    r.file_name = region_file_name({kConfigMemoryType, kConfigBank, address, length});
    if (s_.ask_options) {
        r.options.emplace_back("blksize", std::to_string(s_.block_size));
        r.options.emplace_back("tsize", "0");
        // The policy's wait in whole seconds, rounded up and kept within 1..kMaxTimeoutS: 2500 ms
        // gives 3, 200 ms gives 1.
        const Ms seconds = std::clamp<Ms>((s_.policy.initial_ms + 999) / 1000, 1, kMaxTimeoutS);
        r.options.emplace_back("timeout", std::to_string(seconds));
        r.options.emplace_back("windowsize", std::to_string(s_.window));
    }
    ex_->packet = encode_request(r);
    log("read " + r.file_name);
    out.push_back({channel_, t_.host, ex_->port, ex_->packet});
    ex_->timer.arm(now);
}

// The three probe steps use probe_policy; the later steps use the normal policy.
void PullClient::begin(Step step, Ms now, std::vector<ClientDatagram>& out) {
    step_ = step;
    switch (step) {
        case Step::Ping:
            return command(t_.boot_port, Command::Ping, s_.probe_policy, now, out);
        case Step::PingSecondary:
            return command(t_.boot_port_sec, Command::Ping, s_.probe_policy, now, out);
        case Step::EnterBoot:
            log("asking the device to enter boot mode on " + t_.host + " port " +
                std::to_string(t_.application_port));
            return command(t_.application_port, Command::EnterBoot, s_.probe_policy, now, out);
        // A boot loader may take a while to start: the patience of any command.
        case Step::PingAfterEnter:
            return command(t_.boot_port, Command::Ping, s_.policy, now, out);
        case Step::ReadBlock:
            return read(image::kParGenDeviceAddress, static_cast<std::uint32_t>(image::kParGenSize), now,
                        out);
        case Step::ReadTables:
            return read(image::kRuleTableDeviceAddress,
                        static_cast<std::uint32_t>(image::kTableImageCapacity), now, out);
        case Step::GoToApp:
            return command(boot_port_, Command::GoToApp, s_.policy, now, out);
        case Step::Done:
            finished_ = succeeded_ = true;
            ex_.reset();
            verdict_ = "Read complete: the parameter block (" + std::to_string(bank1_.size()) +
                       " bytes) and the table image (" + std::to_string(bank2_.size()) +
                       " bytes) read from " + t_.host + ". The device's memory was not changed" +
                       (boot_mode_ ? "; it stays in boot mode, as it was found."
                                   : "; it runs its application again.");
            events_.push_back({ClientEvent::Kind::Finished, -1, 0, 0, verdict_, true, {}});
            return;
    }
}

void PullClient::on_datagram(std::uint32_t channel, std::uint16_t from_port,
                             std::span<const std::uint8_t> bytes, Ms now, std::vector<ClientDatagram>& out) {
    // Datagrams after the end, with no exchange, or for an earlier channel are ignored.
    if (finished_ || !ex_ || channel != channel_) return;
    if (!ex_->transfer) {
        // A command's answer must come from the port asked and match sequence and command;
        // anything that is neither that nor an error is ignored, so the retry timer keeps running.
        if (from_port != ex_->port) return;
        auto r = decode_reply(bytes);
        if (r && r->sequence == ex_->sequence && r->command == ex_->command) return on_reply(*r, now, out);
        if (auto e = decode_error(bytes))
            return fail(std::string(command_name(ex_->command)) + " refused by " + t_.host + " port " +
                        std::to_string(ex_->port) + ": " + e->message);
        return;
    }
    on_transfer(from_port, bytes, now, out);
}

void PullClient::on_reply(const ReplyPacket& r, Ms now, std::vector<ClientDatagram>& out) {
    const std::string where = t_.host + " port " + std::to_string(ex_->port);
    switch (step_) {
        case Step::Ping:
        case Step::PingSecondary:
        case Step::PingAfterEnter:
            if (r.status == ReplyStatus::Ok) {
                // Whichever ping answers Ok chooses the port used for both reads and GoToApp.
                boot_port_ = ex_->port;
                boot_mode_ = true;
                log("boot loader answers on " + where);
                return begin(Step::ReadBlock, now, out);
            }
            // NotInBoot leads to EnterBoot only before it was tried; after it, any status but Ok
            // ends the job.
            if (r.status == ReplyStatus::NotInBoot && step_ != Step::PingAfterEnter)
                return begin(Step::EnterBoot, now, out);
            return fail("the device at " + where + " did not enter boot mode (" + status_text(r.status) +
                        ")");
        case Step::EnterBoot:
            // Any reply to EnterBoot, whatever its status, moves on to the ping that follows.
            entered_boot_ = true;
            return begin(Step::PingAfterEnter, now, out);
        case Step::GoToApp:
            if (r.status != ReplyStatus::Ok)
                return fail(std::string(command_name(r.command)) + " refused by " + where + ": " +
                            status_text(r.status));
            boot_mode_ = false;
            log("device starts its application");
            return begin(Step::Done, now, out);
        default:
            return;
    }
}

// Reached when an exchange's retries run out, or its receiver fails.
void PullClient::on_silence(Ms now, std::vector<ClientDatagram>& out) {
    switch (step_) {
        case Step::Ping:
            log("no answer on " + t_.host + " port " + std::to_string(t_.boot_port));
            // With both boot ports equal, the secondary ping would repeat the first one, so it is
            // skipped.
            if (t_.boot_port_sec != t_.boot_port) return begin(Step::PingSecondary, now, out);
            return begin(Step::EnterBoot, now, out);
        case Step::PingSecondary:
            log("no answer on " + t_.host + " port " + std::to_string(t_.boot_port_sec));
            return begin(Step::EnterBoot, now, out);
        // A device already in boot mode has no application to answer.
        case Step::EnterBoot:
            return begin(Step::PingAfterEnter, now, out);
        case Step::PingAfterEnter:
            return fail("no answer from " + t_.host + " on port " + std::to_string(t_.boot_port) +
                        " (boot), " + std::to_string(t_.boot_port_sec) + " (secondary boot) or " +
                        std::to_string(t_.application_port) + " (application)", Error::Kind::DeviceSilent);
        case Step::GoToApp:
            return fail("no answer from " + t_.host + " port " + std::to_string(ex_->port) + " to " +
                        command_name(Command::GoToApp), Error::Kind::DeviceSilent);
        // The read steps: the port named is the one the device sends from, once known.
        default:
            return fail("no answer from " + t_.host + " port " +
                        std::to_string(ex_->peer_port ? ex_->peer_port : ex_->port) + " during the read of " +
                        hex(ex_->address), Error::Kind::DeviceSilent);
    }
}

void PullClient::on_transfer(std::uint16_t from_port, std::span<const std::uint8_t> bytes, Ms now,
                             std::vector<ClientDatagram>& out) {
    Exchange& x = *ex_;
    const auto op = opcode_of(bytes);
    if (!op) return;
    // Once a read's peer port is fixed, other ports get TFTP error 5 and nothing else happens.
    if (x.peer_port != 0 && from_port != x.peer_port) {
        out.push_back({channel_, t_.host, from_port, encode_error(5, "unknown transfer ID")});
        return;
    }
    if (*op == Opcode::Error) {
        auto e = decode_error(bytes);
        return fail("the device refused the read of " + hex(x.address) + ": " +
                    (e ? e->message + " (TFTP error " + std::to_string(e->code) + ")" : "error"));
    }
    std::vector<Bytes> replies;
    auto send_replies = [&] {
        for (auto& r : replies) out.push_back({channel_, t_.host, x.peer_port, std::move(r)});
    };
    if (!x.receiver) {
        TransferOptions agreed;
        if (*op == Opcode::Oack) {
            auto o = decode_oack(bytes);
            auto t = o ? parse_options(o->options) : std::nullopt;
            // An OACK is accepted only if it parses, asks for no larger block or window than
            // offered, and any tsize equals the length asked; otherwise the device gets error 8.
            if (!t || t->block_size > s_.block_size || t->window > s_.window ||
                (t->tsize && *t->tsize != x.length)) {
                out.push_back(
                    {channel_, t_.host, from_port, encode_error(8, "option values not acceptable")});
                return fail("the device at " + t_.host + " port " + std::to_string(from_port) +
                            " answered options that were not asked for");
            }
            agreed = *t;
        } else if (*op != Opcode::Data) {
            return;
        }
        x.peer_port = from_port;
        // A plain DATA answer leaves agreed default-constructed; the limit is the length asked, so
        // excess data fails below.
        x.receiver = std::make_unique<TftpReceiver>(agreed.block_size, agreed.window, s_.policy, x.length);
        x.receiver->arm(now);
        // An OACK is answered with the receiver's ACK 0; a repeated one draws that ACK again.
        if (*op == Opcode::Oack) {
            x.receiver->ack_again(replies);
            send_replies();
            return;
        }
    }
    if (*op == Opcode::Oack) {
        x.receiver->ack_again(replies);
    } else if (auto d = decode_data(bytes)) {
        x.receiver->on_data(d->block, d->payload, now, replies);
    }
    send_replies();
    // Checked after sending the replies, since take may have failed the receiver.
    if (x.receiver->too_large())
        return fail("the device sent more than the " + std::to_string(x.length) + " bytes asked for at " +
                    hex(x.address));
    if (x.receiver->done()) read_done(now, out);
}

void PullClient::read_done(Ms now, std::vector<ClientDatagram>& out) {
    // Our final ACK may be lost: the device will repeat its final block.
    const TftpReceiver& rx = *ex_->receiver;
    // take_linger hands this to the caller, which can answer a repeated final block after the
    // exchange is gone.
    linger_ = ClientLinger{channel_, t_.host, ex_->peer_port, rx.final_block(), rx.final_ack(), false};
    Bytes got = ex_->receiver->take_data();
    // The block read must fill kParGenSize exactly; the table read asks for the whole capacity and
    // is cut to the image's own length below.
    if (got.size() != ex_->length)
        return fail("the read of " + hex(ex_->address) + " gave " + std::to_string(got.size()) +
                    " bytes, not " + std::to_string(ex_->length));
    if (step_ == Step::ReadBlock) {
        bank1_ = std::move(got);
        return begin(Step::ReadTables, now, out);
    }
    const auto length = image::table_image_length(got);
    if (!length) return fail("the configuration bank at " + hex(ex_->address) + " holds no table image");
    got.resize(*length);
    bank2_ = std::move(got);
    log("table image: " + std::to_string(bank2_.size()) + " bytes");
    // Leave the device as it was found: an application we stopped runs again.
    begin(entered_boot_ ? Step::GoToApp : Step::Done, now, out);
}

void PullClient::on_tick(Ms now, std::vector<ClientDatagram>& out) {
    if (finished_ || !ex_) return;
    Exchange& x = *ex_;
    // During a transfer the receiver keeps its own timer and repeats its ACKs; it fails when its
    // retries run out.
    if (x.receiver) {
        std::vector<Bytes> replies;
        x.receiver->on_tick(now, replies);
        for (auto& r : replies) out.push_back({channel_, t_.host, x.peer_port, std::move(r)});
        if (x.receiver->failed()) on_silence(now, out);
        return;
    }
    if (!x.timer.expired(now)) return;
    if (!x.timer.retry(now)) return on_silence(now, out);
    // The same packet again, same sequence, so a late reply to any copy matches.
    out.push_back({channel_, t_.host, x.port, x.packet});
}

Ms PullClient::next_deadline() const {
    // Nothing pending: no tick is needed.
    if (finished_ || !ex_) return INT64_MAX;
    if (ex_->receiver) return ex_->receiver->deadline();
    return ex_->timer.deadline();
}

void PullClient::cancel(Ms, std::vector<ClientDatagram>& out) {
    if (finished_) return;
    // A read under way is stopped at the device with TFTP error 0.
    if (ex_ && ex_->receiver)
        out.push_back({channel_, t_.host, ex_->peer_port, encode_error(0, "cancelled by the user")});
    fail("cancelled by the user", Error::Kind::Cancelled);
}

void PullClient::fail(const std::string& why, Error::Kind kind) {
    // Only the first failure counts; resetting ex_ stops all further sending and ticking.
    if (finished_) return;
    failure_kind_ = kind;
    finished_ = true;
    succeeded_ = false;
    verdict_ = "Read FAILED: " + why + ". The device's memory was not changed.";
    if (boot_mode_) verdict_ += " The device stays in boot mode.";
    ex_.reset();
    events_.push_back({ClientEvent::Kind::Finished, -1, 0, 0, verdict_, false, {}});
}

}  // namespace quorvel::update
