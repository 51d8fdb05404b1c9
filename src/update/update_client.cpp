/*
 * Runs a device update as a state machine fed with datagrams and ticks that carry the time. It
 * pushes the datagrams to send into `out` and its log, progress and final events into events_. For
 * each operation, build_steps lays out a list of Steps; next_step walks that list and begin_step
 * starts one Exchange for each step. Every new exchange takes a new channel number, so answers to
 * a replaced exchange are dropped. A command waits for the reply with its sequence and command,
 * and a TFTP request hands over to a TftpSender or TftpReceiver once the device answers. A round
 * trip smoothed from unrepeated answers shortens later waits, and fail or succeed end the run once
 * with a verdict and a DeviceReport.
 */
#include "update/update_client.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <optional>
#include <random>

#include "common/paths.h"
#include "common/text.h"

namespace quorvel::update {

namespace {
// RFC 2347: an OACK names only options that were asked for, each once.
bool only_asked_once(const Options& options) {
    // The four options begin_step can ask for; matching ignores ASCII case, and a name outside the
    // list or seen twice makes the OACK unacceptable.
    static const char* const asked[] = {"blksize", "tsize", "timeout", "windowsize"};
    bool seen[std::size(asked)] = {};
    for (const auto& [name, value] : options) {
        std::size_t i = 0;
        while (i < std::size(asked) && !equals_ignore_case_ascii(name, asked[i])) ++i;
        if (i == std::size(asked) || seen[i]) return false;
        seen[i] = true;
    }
    return true;
}

// At least five hex digits, zero-padded: 0x1F00 prints as 0x01F00.
std::string hex(std::uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%05X", v);
    return b;
}
}  // namespace

// One action of an operation; build_steps lays the steps out, and next_step, begin_step and
// on_reply walk them in order.
struct UpdateClient::Step {
    enum class Kind { Connect, EnterBoot, Command, Write, Read } kind;
    CommandPacket command;  // Command: what to send on the boot port
    // A CRC that confirms a change other than the write: the value expected
    // and what it confirms. Empty: it checks the written file.
    std::optional<std::uint32_t> expect_crc;
    Command confirms = Command::Ping;
    bool verifies = false;  // once this step succeeds the operation counts as written and verified
};

// The state of the one request in flight: a command awaiting its reply, or a TFTP request awaiting
// its first answer and then the transfer it opened. Each command sent replaces it with a new one.
struct UpdateClient::Exchange {
    enum class Phase { Command, Request, Transfer } phase = Phase::Command;
    Ms sent_at = 0;
    std::uint16_t port = 0;  // where requests go; the transfer then follows the answer's port
    Bytes packet;            // the command or request, sent again on silence
    RetryTimer timer;
    std::uint16_t sequence = 0;
    Command command = Command::Ping;
    // Connect: the boot ports to try in turn and whether boot mode was asked for.
    std::size_t port_index = 0;
    // send_command replaces the exchange, so callers copy this flag into the new exchange after
    // that call.
    bool entered = false;
    // Transfers
    std::uint16_t peer_port = 0;
    std::unique_ptr<TftpSender> sender;
    std::unique_ptr<TftpReceiver> receiver;
    // The file size: both the length asked for in a read-back and the receiver's byte limit.
    std::uint64_t read_length = 0;
};

UpdateClient::UpdateClient(UpdateJob job, std::vector<Bytes> files, ClientSettings settings)
    : job_(std::move(job)), files_(std::move(files)), s_(settings) {
    // A device answers a repeated sequence from its cache; a run that started
    // from 0 again on a reused local port would get an earlier run's answers.
    sequence_ = static_cast<std::uint16_t>(std::random_device{}());
}

UpdateClient::~UpdateClient() = default;

// The device of the current operation; at() throws while op_ is -1 or past the last operation.
const std::string& UpdateClient::host() const { return job_.device_of(job_.operations.at(op_)); }

std::string UpdateClient::where(std::uint16_t port) const { return host() + " port " + std::to_string(port); }

std::string UpdateClient::op_name(int op) const {
    return "operation " + std::to_string(op + 1) + " (" +
           utf8_of(job_.operations.at(op).file_name.filename()) + ")";
}

// Progress counts a read-back as a second pass over the file: 1000 bytes with read_back give a
// total of 2000.
std::uint64_t UpdateClient::operation_total(int op) const {
    const auto n = files_.at(op).size();
    return job_.operations.at(op).read_back ? 2 * n : n;
}

void UpdateClient::log(std::string text, int op) {
    events_.push_back({ClientEvent::Kind::Log, op, 0, 0, std::move(text), false, {}});
}

void UpdateClient::progress(bool force) {
    if (op_ < 0) return;
    const std::uint64_t total = operation_total(op_);
    // About every 1 %: enough for a bar, few enough for a queued signal each.
    if (!force && op_done_ - last_progress_ < total / 100 + 1 && op_done_ != total) return;
    last_progress_ = op_done_;
    events_.push_back({ClientEvent::Kind::Progress, op_, op_done_, total, {}, false, {}});
}

// For an operation with boot before, erase and read-back, the list runs EnterBoot, Connect, Erase,
// its 0xFF CRC, Write, CRC, Read; the step marked verifies is where the operation counts as done.
void UpdateClient::build_steps(int op) {
    const JobOperation& o = job_.operations[op];
    const auto size = static_cast<std::uint32_t>(files_[op].size());
    auto cmd = [&](Command c, std::uint32_t address, std::uint32_t value, Bytes data = {}) {
        CommandPacket p;
        p.command = c;
        p.memory_type = o.memory_type;
        p.bank = o.bank_type;
        p.address = address;
        p.value = value;
        p.data = std::move(data);
        return Step{Step::Kind::Command, p, std::nullopt, Command::Ping, false};
    };
    // An acknowledged change is not a verified one: a device that answers "ok"
    // without writing, or a command changed on its way, is caught by reading
    // the CRC of what should now be there.
    auto confirm = [&](Command what, std::uint32_t address, const Bytes& expected) {
        // The device's CRC of expected.size() bytes at `address` must equal the CRC of what should
        // be there; an erase expects every byte to be 0xFF.
        Step st = cmd(Command::Crc, address, static_cast<std::uint32_t>(expected.size()));
        st.expect_crc = crc32(expected);
        st.confirms = what;
        return st;
    };
    steps_.clear();
    step_ = 0;
    auto plain = [](Step::Kind k) { return Step{k, {}, std::nullopt, Command::Ping, false}; };
    // No boot protocol: the write and the read go straight to o.port, and the read-back is the
    // only check.
    if (s_.plain_tftp) {
        boot_port_ = o.port;
        steps_.push_back(plain(Step::Kind::Write));
        steps_.push_back(plain(Step::Kind::Read));
        steps_.back().verifies = true;
        return;
    }
    if (o.go_to_app_before) {
        steps_.push_back(plain(Step::Kind::Connect));
        steps_.push_back(cmd(Command::GoToApp, 0, 0));
    }
    if (o.go_to_boot_before) steps_.push_back(plain(Step::Kind::EnterBoot));
    steps_.push_back(plain(Step::Kind::Connect));
    // Each protection word goes as its own command to the job's protection address, and only when
    // that address is non-zero.
    if (o.protection_enabled && job_.address_protection != 0)
        for (std::uint32_t word : job_.protections) steps_.push_back(cmd(Command::Protection, job_.address_protection, word));
    if (o.erase_memory) {
        steps_.push_back(cmd(Command::Erase, o.start_address, size));
        steps_.push_back(confirm(Command::Erase, o.start_address, Bytes(size, 0xFF)));
    }
    steps_.push_back(plain(Step::Kind::Write));
    // Without expect_crc, on_reply compares this CRC with the CRC of the written file.
    steps_.push_back(cmd(Command::Crc, o.start_address, size));
    if (o.read_back) steps_.push_back(plain(Step::Kind::Read));
    // Marks the last step so far: the read-back when there is one, otherwise the CRC.
    steps_.back().verifies = true;
    if (o.write_css) {
        steps_.push_back(cmd(Command::WriteCss, o.address_css, o.command_css));
        steps_.push_back(confirm(Command::WriteCss, o.address_css, Bytes{o.command_css}));
    }
    if (o.write_internal_data) {
        steps_.push_back(cmd(Command::WriteInternalData, o.wid_address, o.wid_command, o.wid_data));
        steps_.push_back(confirm(Command::WriteInternalData, o.wid_address, o.wid_data));
    }
    if (o.go_to_app_after) steps_.push_back(cmd(Command::GoToApp, 0, 0));
}

void UpdateClient::start(Ms now, std::vector<ClientDatagram>& out) {
    if (files_.size() != job_.operations.size()) return fail("the job's files were not loaded", Error::Kind::RefusedInput);
    log("updating " + job_.ip_address + ": " + std::to_string(job_.operations.size()) + " operation(s)");
    // With op_ at -1 and no steps, next_step moves on to the first operation.
    op_ = -1;
    steps_.clear();
    step_ = 0;
    next_step(now, out);
}

// Loops only to skip Connect steps that a known boot port makes needless; every other path ends by
// starting a step, by succeeding, or by returning once finished.
void UpdateClient::next_step(Ms now, std::vector<ClientDatagram>& out) {
    while (!finished_) {
        if (step_ >= steps_.size()) {
            if (op_ >= 0) log(op_name(op_) + " done", op_);
            if (++op_ >= int(job_.operations.size())) return succeed();
            op_done_ = last_progress_ = 0;
            op_state_ = DeviceReport::State::NotBegun;
            progress(true);
            const JobOperation& o = job_.operations[op_];
            log(op_name(op_) + ": " + std::to_string(files_[op_].size()) + " bytes to memory " +
                    std::to_string(o.memory_type) + " bank " + std::to_string(o.bank_type) + " at " +
                    hex(o.start_address),
                op_);
            // A boot port found on another device's host means nothing here.
            if (!boot_host_.empty() && boot_host_ != host()) boot_port_ = 0;
            build_steps(op_);
        }
        const Step& st = steps_[step_];
        // A boot loader already found on one of this operation's ports is kept.
        if (st.kind == Step::Kind::Connect && boot_port_ != 0) {
            const JobOperation& o = job_.operations[op_];
            if (boot_port_ == o.port || boot_port_ == o.port_sec) {
                ++step_;
                continue;
            }
        }
        begin_step(now, out);
        return;
    }
}

// The TFTP timeout option in seconds: initial_ms rounded up and clamped, so 1000 gives 1, 1500
// gives 2 and 20 gives 1.
Ms UpdateClient::request_timeout_s() const {
    return std::clamp<Ms>((s_.policy.initial_ms + 999) / 1000, 1, kMaxTimeoutS);
}

void UpdateClient::step_passed() {
    if (!steps_[step_].verifies) return;
    ++ops_verified_;
    op_state_ = DeviceReport::State::Complete;
    log(op_name(op_) + " written and verified", op_);
}

std::string UpdateClient::budget_text(Ms budget, const char* what, const char* option) const {
    char b[160];
    std::snprintf(b, sizeof b, " within the %lld ms allowed for %s (%s raises it)", static_cast<long long>(budget),
                  what, option);
    return b;
}

// Example: a smoothed round trip of 3 ms gives 13 ms, raised to a min_ms of 20; one of 100 ms
// gives 401 ms, capped by initial_ms.
RetryPolicy UpdateClient::learned(RetryPolicy p) const {
    // A lost datagram should cost a few round trips, not the first wait of a
    // device that was never heard from. Before any answer, a short first wait
    // that doubles: on a LAN the first loss costs tens of milliseconds, and a
    // slow device only sees its request repeated.
    if (srtt_ >= 0) p.first_ms = std::clamp<Ms>(static_cast<Ms>(4 * srtt_) + 1, p.min_ms, p.initial_ms);
    else p.first_ms = std::min<Ms>(p.initial_ms, kFirstContactWaitMs);
    return p;
}

void UpdateClient::measured(Ms rtt) {
    // Smoothed with a weight of 1/8 for the new sample: 10 ms followed by 18 ms gives 11 ms; the
    // first sample is taken as it is.
    srtt_ = srtt_ < 0 ? double(rtt) : 0.875 * srtt_ + 0.125 * double(rtt);
}

// Starts a fresh exchange on a new channel, so any answer to the previous exchange is dropped by
// on_datagram; the timer is armed after the packet is queued.
void UpdateClient::send_command(std::uint16_t port, CommandPacket c, const RetryPolicy& policy, Ms now,
                                std::vector<ClientDatagram>& out) {
    ex_ = std::make_unique<Exchange>();
    ex_->phase = Exchange::Phase::Command;
    ex_->port = port;
    ex_->sent_at = now;
    ex_->timer = RetryTimer(learned(policy));
    // Sequences rise by one per command from the random start and wrap at 65536; the packet and
    // the exchange keep the same number so that the reply can be matched.
    ex_->sequence = c.sequence = ++sequence_;
    ex_->command = c.command;
    ex_->packet = encode_command(c);
    ++channel_;
    out.push_back({channel_, host(), port, ex_->packet});
    ex_->timer.arm(now);
}

void UpdateClient::begin_step(Ms now, std::vector<ClientDatagram>& out) {
    const Step& st = steps_[step_];
    const JobOperation& o = job_.operations[op_];
    switch (st.kind) {
    case Step::Kind::Connect: {
        // Cleared so that only a Ping answered during this Connect sets it again.
        boot_port_ = 0;
        CommandPacket ping;
        ping.command = Command::Ping;
        send_command(o.port, ping, s_.probe_policy, now, out);
        return;
    }
    case Step::Kind::EnterBoot: {
        CommandPacket enter;
        enter.command = Command::EnterBoot;
        boot_port_ = 0;
        send_command(job_.application_port, enter, s_.probe_policy, now, out);
        return;
    }
    case Step::Kind::Command: {
        // Commands that wait on flash or on a long CRC get their own silence budget; the others
        // keep the plain policy.
        RetryPolicy p = s_.policy;
        switch (st.command.command) {
        case Command::Erase: p.budget_ms = s_.budgets.erase_ms; break;
        case Command::Crc: p.budget_ms = s_.budgets.crc_ms; break;
        case Command::WriteCss:
        case Command::WriteInternalData: p.budget_ms = s_.budgets.commit_ms; break;
        default: break;
        }
        send_command(boot_port_, st.command, p, now, out);
        return;
    }
    case Step::Kind::Write:
    case Step::Kind::Read:
        ex_ = std::make_unique<Exchange>();
        ex_->phase = Exchange::Phase::Request;
        ex_->port = boot_port_;
        ex_->sent_at = now;
        RetryPolicy p = learned(s_.policy);
        // A stock server starts a new child for every request it sees: a
        // repeat comes no sooner than the timer we ask it to use.
        if (s_.plain_tftp) p.first_ms = std::max(p.first_ms, request_timeout_s() * 1000);
        ex_->timer = RetryTimer(p);
        ++channel_;
        Request r;
        r.write = st.kind == Step::Kind::Write;
        MemoryRegion region{o.memory_type, o.bank_type, o.start_address, std::nullopt};
        const auto size = files_[op_].size();
        // A read from the boot loader names its length in the file name; a stock server is asked
        // for the region without one.
        if (!r.write && !s_.plain_tftp) region.length = static_cast<std::uint32_t>(size);
        r.file_name = region_file_name(region);
        if (s_.ask_options) {
            r.options.emplace_back("blksize", std::to_string(s_.block_size));
            // A tsize of 0 on a read asks the peer to report the size.
            r.options.emplace_back("tsize", r.write ? std::to_string(size) : "0");
            r.options.emplace_back("timeout", std::to_string(request_timeout_s()));
            r.options.emplace_back("windowsize", std::to_string(s_.window));
        }
        ex_->packet = encode_request(r);
        ex_->read_length = size;
        log(std::string(r.write ? "write " : "read back ") + r.file_name, op_);
        out.push_back({channel_, host(), ex_->port, ex_->packet});
        ex_->timer.arm(now);
        return;
    }
}

void UpdateClient::on_datagram(std::uint32_t channel, std::uint16_t from_port, std::span<const std::uint8_t> bytes,
                               Ms now, std::vector<ClientDatagram>& out) {
    if (finished_ || !ex_ || channel != channel_) return;  // late answers to earlier exchanges
    if (ex_->phase == Exchange::Phase::Command) {
        if (from_port != ex_->port) return;
        auto r = decode_reply(bytes);
        // Both the sequence and the command must match, so a cached answer to an earlier command
        // is ignored and the timer keeps running.
        if (r && r->sequence == ex_->sequence && r->command == ex_->command) return on_reply(*r, now, out);
        // A TFTP error on the command port ends the run.
        if (auto e = decode_error(bytes))
            return fail(std::string(command_name(ex_->command)) + " refused by " + where(ex_->port) + ": " +
                        device_text(e->message));
        return;
    }
    on_transfer_packet(from_port, bytes, now, out);
}

void UpdateClient::on_reply(const ReplyPacket& r, Ms now, std::vector<ClientDatagram>& out) {
    if (ex_->timer.retries() == 0) measured(now - ex_->sent_at);  // Karn: only unrepeated commands
    const Step& st = steps_[step_];
    const JobOperation& o = job_.operations[op_];
    if (st.kind == Step::Kind::Connect) {
        // The boot loader answered: its port and host are kept, so later operations on the same
        // host can skip their Connect.
        if (r.command == Command::Ping && r.status == ReplyStatus::Ok) {
            boot_port_ = ex_->port;
            boot_host_ = host();
            boot_mode_ = true;
            log("boot loader answers on " + where(boot_port_), op_);
            ++step_;
            return next_step(now, out);
        }
        // The application answered instead: ask it, once, to enter boot mode.
        if (r.command == Command::Ping && r.status == ReplyStatus::NotInBoot && !ex_->entered) {
            log("device runs its application: asking it to enter boot mode on " + where(job_.application_port), op_);
            CommandPacket enter;
            enter.command = Command::EnterBoot;
            send_command(job_.application_port, enter, s_.probe_policy, now, out);
            // Set after send_command has replaced the exchange, so a second NotInBoot fails
            // instead of asking again.
            ex_->entered = true;
            return;
        }
        if (r.command == Command::EnterBoot) {
            // Boot mode asked for: the boot loader may take a while to start,
            // so its ports get the patience of any other command.
            CommandPacket ping;
            ping.command = Command::Ping;
            send_command(o.port, ping, s_.policy, now, out);
            ex_->entered = true;
            return;
        }
        return fail("the device at " + where(ex_->port) + " did not enter boot mode (" + status_text(r.status) + ")");
    }
    // Any reply to EnterBoot ends the step; the Connect that build_steps placed next then finds
    // the boot port.
    if (st.kind == Step::Kind::EnterBoot) {
        ++step_;
        return next_step(now, out);
    }
    if (r.status != ReplyStatus::Ok)
        return fail(std::string(command_name(r.command)) + " refused by " + where(ex_->port) + ": " +
                    status_text(r.status) + " (" + op_name(op_) + ")");
    if (r.command == Command::Crc && st.expect_crc) {
        if (r.value != *st.expect_crc) {
            char b[200];
            std::snprintf(b, sizeof b, "the %s of %s is not confirmed: CRC-32 of the device 0x%08X, expected 0x%08X",
                          command_name(st.confirms), op_name(op_).c_str(), r.value, *st.expect_crc);
            return fail(b);
        }
        log(std::string(command_name(st.confirms)) + " confirmed by CRC-32", op_);
    } else if (r.command == Command::Crc) {
        const std::uint32_t expected = crc32(files_[op_]);
        if (r.value != expected) {
            char b[160];
            std::snprintf(b, sizeof b, "CRC-32 mismatch after writing %s: device 0x%08X, file 0x%08X",
                          op_name(op_).c_str(), r.value, expected);
            return fail(b);
        }
        log("CRC-32 verified", op_);
    } else if (r.command == Command::GoToApp) {
        // Later Connect steps must find the boot loader again.
        boot_port_ = 0;
        boot_mode_ = false;
        log("device starts its application", op_);
    } else if (r.command == Command::Erase) {
        // An erase marks the device as changed; the state becomes Erased only before anything else
        // began, and never replaces a later state.
        device_touched_ = true;
        if (op_state_ == DeviceReport::State::NotBegun) op_state_ = DeviceReport::State::Erased;
    } else if (r.command == Command::WriteCss || r.command == Command::WriteInternalData) {
        device_touched_ = true;
        log(std::string(command_name(r.command)) + " acknowledged", op_);
    }
    // Any other reply with status Ok passes the step as it is.
    step_passed();
    ++step_;
    next_step(now, out);
}

void UpdateClient::on_silence(Ms now, std::vector<ClientDatagram>& out) {
    const Step& st = steps_[step_];
    const JobOperation& o = job_.operations[op_];
    if (st.kind == Step::Kind::EnterBoot) {
        // A device already in boot mode has no application to answer.
        log("no answer on " + where(job_.application_port) + "; trying the boot ports", op_);
        ++step_;
        return next_step(now, out);
    }
    if (st.kind == Step::Kind::Connect) {
        const std::uint16_t ports[] = {o.port, o.port_sec};
        if (ex_->command == Command::Ping) {
            log("no answer on " + where(ex_->port), op_);
            const bool entered = ex_->entered;
            // First silence on the primary boot port: try the secondary port when it differs,
            // keeping whether boot mode was already asked for.
            if (ex_->port == o.port && o.port_sec != o.port) {
                CommandPacket ping;
                ping.command = Command::Ping;
                send_command(ports[1], ping, s_.probe_policy, now, out);
                ex_->entered = entered;
                return;
            }
            // The boot port or ports were silent: ask the application, once, to enter boot mode.
            if (!entered) {
                CommandPacket enter;
                enter.command = Command::EnterBoot;
                send_command(job_.application_port, enter, s_.probe_policy, now, out);
                ex_->entered = true;
                return;
            }
        } else if (ex_->command == Command::EnterBoot) {
            CommandPacket ping;
            ping.command = Command::Ping;
            send_command(o.port, ping, s_.probe_policy, now, out);
            ex_->entered = true;
            return;
        }
        return fail("no answer from " + host() + " on port " + std::to_string(o.port) + " (boot), " +
                    std::to_string(o.port_sec) + " (secondary boot) or " + std::to_string(job_.application_port) +
                    " (application)", Error::Kind::DeviceSilent);
    }
    // A command that may have written flash leaves the device's state unknown when it goes silent;
    // each message names the budget and the option that raises it.
    if (ex_->phase == Exchange::Phase::Command) {
        std::string budget;
        switch (ex_->command) {
        case Command::Erase:
            unknown_ = true;
            budget = budget_text(s_.budgets.erase_ms, "an erase", "--erase-wait-ms");
            break;
        case Command::WriteCss:
        case Command::WriteInternalData:
            unknown_ = true;
            budget = budget_text(s_.budgets.commit_ms, "a write to flash", "--commit-wait-ms");
            break;
        case Command::Crc: budget = budget_text(s_.budgets.crc_ms, "a CRC", "--crc-wait-ms"); break;
        default: break;
        }
        return fail("no answer from " + where(ex_->port) + " to " + command_name(ex_->command) + budget + " (" +
                    op_name(op_) + ")", Error::Kind::DeviceSilent);
    }
    const bool write = st.kind == Step::Kind::Write;
    std::string budget;
    // Silence before the final block leaves the device's state as the earlier steps left it.
    if (write && ex_->sender && ex_->sender->final_block_sent()) {
        // The device may have kept the whole file, or not.
        unknown_ = true;
        budget = " after its final block" + budget_text(s_.budgets.commit_ms, "a write to flash", "--commit-wait-ms");
    } else if (!write && ex_->receiver) {
        budget = budget_text(s_.budgets.read_ms, "each block of a read-back", "--read-wait-ms");
    }
    // Names the transfer's port once the device has answered, otherwise the request port.
    fail("no answer from " + where(ex_->peer_port ? ex_->peer_port : ex_->port) + " during the " +
         (write ? "write" : "read-back") + " of " + op_name(op_) + budget, Error::Kind::DeviceSilent);
}

void UpdateClient::on_transfer_packet(std::uint16_t from_port, std::span<const std::uint8_t> bytes, Ms now,
                                      std::vector<ClientDatagram>& out) {
    Exchange& x = *ex_;
    const bool write = steps_[step_].kind == Step::Kind::Write;
    const auto op = opcode_of(bytes);
    if (!op) return;
    if (x.peer_port != 0 && from_port != x.peer_port) {
        // Another transfer ID: tell it so, keep ours (RFC 1350).
        out.push_back({channel_, host(), from_port, encode_error(5, "unknown transfer ID")});
        return;
    }
    if (*op == Opcode::Error) {
        auto e = decode_error(bytes);
        return fail(std::string("the device refused the ") + (write ? "write" : "read-back") + " of " + op_name(op_) +
                    ": " + (e ? device_text(e->message) + " (TFTP error " + std::to_string(e->code) + ")" : "error"));
    }
    std::vector<Bytes> replies;
    auto send_replies = [&] {
        for (auto& r : replies) out.push_back({channel_, host(), x.peer_port, std::move(r)});
    };
    if (x.phase == Exchange::Phase::Request) {
        TransferOptions agreed;  // what a peer that ignores options uses
        if (*op == Opcode::Oack) {
            auto o = decode_oack(bytes);
            auto t = o ? parse_options(o->options) : std::nullopt;
            // Refused when the OACK does not parse or was not asked for, names an option that was
            // not asked for or names one twice, raises the block size or window past the request,
            // or gives a size other than the file's on a write.
            if (!t || !s_.ask_options || !only_asked_once(o->options) || t->block_size > s_.block_size || t->window > s_.window ||
                (write && t->tsize && *t->tsize != files_[op_].size())) {
                out.push_back({channel_, host(), from_port, encode_error(8, "option values not acceptable")});
                return fail("the device at " + where(from_port) + " answered options that were not asked for");
            }
            agreed = *t;
        } else if (write ? !(*op == Opcode::Ack && decode_ack(bytes) && decode_ack(bytes)->block == 0)
                         : *op != Opcode::Data) {
            return;
        }
        // The answer's port becomes the transfer's peer; from here on, packets from other ports
        // are turned away.
        x.peer_port = from_port;
        x.phase = Exchange::Phase::Transfer;
        // Karn again: only an unrepeated request measures a round trip.
        if (x.timer.retries() == 0) measured(now - x.sent_at);
        if (write) {
            x.sender = std::make_unique<TftpSender>(files_[op_], agreed.block_size, agreed.window, learned(s_.policy));
            // The sender allows commit_ms of silence after its final block, for the device's write
            // to flash.
            x.sender->set_final_budget(s_.budgets.commit_ms);
            x.sender->start(now, replies);
        } else {
            RetryPolicy p = learned(s_.policy);
            p.budget_ms = s_.budgets.read_ms;
            // The byte limit is the file size, so a device that sends more trips too_large.
            x.receiver = std::make_unique<TftpReceiver>(agreed.block_size, agreed.window, p, x.read_length);
            x.receiver->arm(now);
            // Acknowledging the OACK is acknowledging block 0.
            if (*op == Opcode::Oack) x.receiver->ack_again(replies);
        }
        // A first DATA packet falls through and is taken by the receiver below; an OACK or ACK 0
        // needs only the replies.
        if (*op != Opcode::Data) {
            send_replies();
            return;
        }
    }
    if (write) {
        if (*op == Opcode::Ack)
            if (auto a = decode_ack(bytes)) x.sender->on_ack(a->block, now, replies);
        send_replies();
        // Write progress counts acknowledged bytes; read progress below adds the received bytes to
        // the file size.
        op_done_ = x.sender->bytes_acknowledged();
        progress();
        if (x.sender->done()) transfer_finished(now, out);
        return;
    }
    if (*op == Opcode::Oack) {
        x.receiver->ack_again(replies);  // our ACK of the OACK was lost
    } else if (auto d = decode_data(bytes)) {
        x.receiver->on_data(d->block, d->payload, now, replies);
    }
    send_replies();
    if (x.receiver->too_large())
        return fail("the device sent more than the " + std::to_string(x.read_length) + " bytes asked for while reading back " + op_name(op_));
    op_done_ = files_[op_].size() + x.receiver->data().size();
    progress();
    if (x.receiver->done()) transfer_finished(now, out);
}

void UpdateClient::transfer_finished(Ms now, std::vector<ClientDatagram>& out) {
    const bool write = steps_[step_].kind == Step::Kind::Write;
    if (write) {
        device_touched_ = true;
        if (op_state_ != DeviceReport::State::Complete) op_state_ = DeviceReport::State::Unverified;
    } else {
        // Our final ACK may be lost: the sender will repeat its final block.
        const auto& rx = *ex_->receiver;
        // The linger record holds what is needed to send that final ACK again: the channel, host,
        // peer port, block number and packet.
        linger_ = ClientLinger{channel_, host(), ex_->peer_port, rx.final_block(), rx.final_ack(), s_.plain_tftp};
        const Bytes& got = ex_->receiver->data();
        const Bytes& want = files_[op_];
        // Length first, then the first differing byte, reported at the start address plus its
        // offset: byte 16 of a region at 0x08000 reads 0x08010.
        if (got.size() != want.size())
            return fail("read-back of " + op_name(op_) + " gave " + std::to_string(got.size()) + " bytes, not " +
                        std::to_string(want.size()));
        for (std::size_t i = 0; i < got.size(); ++i)
            if (got[i] != want[i]) {
                char b[48];
                std::snprintf(b, sizeof b, "%02X, file 0x%02X", got[i], want[i]);
                return fail("read-back mismatch in " + op_name(op_) + " at " +
                            hex(job_.operations[op_].start_address + static_cast<std::uint32_t>(i)) + ": device 0x" + b);
            }
        log("read back and compared byte for byte", op_);
    }
    progress(true);
    step_passed();
    ++step_;
    next_step(now, out);
}

// During a transfer the sender or receiver keeps its own timer; before that, the exchange timer
// repeats the command or request.
void UpdateClient::on_tick(Ms now, std::vector<ClientDatagram>& out) {
    if (finished_ || !ex_) return;
    Exchange& x = *ex_;
    if (x.phase == Exchange::Phase::Transfer) {
        std::vector<Bytes> replies;
        if (x.sender) x.sender->on_tick(now, replies);
        if (x.receiver) x.receiver->on_tick(now, replies);
        for (auto& r : replies) out.push_back({channel_, host(), x.peer_port, std::move(r)});
        // A spent sender or receiver is reported as silence, whose message depends on how far the
        // write got.
        if ((x.sender && x.sender->failed()) || (x.receiver && x.receiver->failed())) on_silence(now, out);
        return;
    }
    if (!x.timer.expired(now)) return;
    // Retries spent: on_silence chooses what to try next, or fails.
    if (!x.timer.retry(now)) return on_silence(now, out);
    // The same bytes are sent again, so a command keeps its sequence and the device can answer
    // from its cache.
    out.push_back({channel_, host(), x.port, x.packet});
}

// The transfer's own deadline takes over once a sender or receiver exists; INT64_MAX means there
// is nothing to wait for.
Ms UpdateClient::next_deadline() const {
    if (finished_ || !ex_) return INT64_MAX;
    if (ex_->sender) return ex_->sender->deadline();
    if (ex_->receiver) return ex_->receiver->deadline();
    return ex_->timer.deadline();
}

// During a transfer the peer is told with TFTP error 0; a cancel after the final block leaves the
// device's state unknown.
void UpdateClient::cancel(Ms, std::vector<ClientDatagram>& out) {
    if (finished_) return;
    if (ex_ && ex_->phase == Exchange::Phase::Transfer) {
        out.push_back({channel_, host(), ex_->peer_port, encode_error(0, "cancelled by the user")});
        if (ex_->sender && ex_->sender->final_block_sent()) unknown_ = true;  // it may be writing it now
    }
    fail("cancelled by the user", Error::Kind::Cancelled);
}

// Ends the run once; later calls are ignored, so the first cause is the one reported.
void UpdateClient::fail(const std::string& why, Error::Kind kind) {
    if (finished_) return;
    failure_kind_ = kind;
    finished_ = true;
    succeeded_ = false;
    using State = DeviceReport::State;
    const int total = int(job_.operations.size());
    DeviceReport& d = report_;
    d.verified = ops_verified_;
    d.total = total;
    d.boot_mode = boot_mode_;
    d.operation = op_ >= 0 && op_ < total ? op_ : -1;
    // Unknown outranks everything; an untouched device is Unchanged; otherwise the current
    // operation's state applies, refined when that operation was already verified.
    if (unknown_) d.state = State::Unknown;
    else if (!device_touched_) d.state = State::Unchanged;
    else if (d.operation < 0) d.state = State::Unchanged;
    else if (op_state_ == State::Complete) {
        // Verified; what failed came after the image.
        const Command c = ex_ && !steps_.empty() && step_ < steps_.size() ? steps_[step_].command.command : Command::Ping;
        // c is the failing step's command; when the step is a confirming CRC, what it confirms
        // counts instead, so a failed CSS confirmation reads as CssUnconfirmed.
        const Command what = step_ < steps_.size() && steps_[step_].expect_crc ? steps_[step_].confirms : c;
        d.state = what == Command::WriteCss ? State::CssUnconfirmed
                  : what == Command::WriteInternalData ? State::DataUnconfirmed
                                                       : State::Complete;
    } else d.state = op_state_;
    // Reached only when device_touched_ is set but no operation is current, since op_state_ is
    // never set to Unchanged here.
    if (d.state == State::Unchanged && device_touched_) d.state = State::Complete;
    std::string state;
    if (d.verified > 0)
        state += std::to_string(d.verified) + " of " + std::to_string(total) + " operation(s) were written and verified. ";
    const std::string op = d.operation >= 0 ? op_name(d.operation) : std::string();
    switch (d.state) {
    case State::Unchanged: state += "The device's memory was not changed."; break;
    case State::Unknown: state += "The device stopped answering: its state is unknown."; break;
    case State::NotBegun: state += op + " had not begun to change the device."; break;
    case State::Erased: state += op + ": its region was erased, not written."; break;
    case State::Unverified: state += op + " was written but not verified: its region may not hold the file."; break;
    case State::CssUnconfirmed: state += op + " was written and verified; its CSS byte is not confirmed."; break;
    case State::DataUnconfirmed: state += op + " was written and verified; its internal data are not confirmed."; break;
    case State::Complete: break;
    }
    if (boot_mode_) state += " The device stays in boot mode; run the update again.";
    verdict_ = "Update FAILED: " + why + ". " + state;
    // The exchange is dropped, so on_datagram and on_tick ignore everything that comes after.
    ex_.reset();
    events_.push_back({ClientEvent::Kind::Finished, op_, 0, 0, verdict_, false, d});
}

// Reached from next_step once the last operation's steps are done; the report names no operation.
void UpdateClient::succeed() {
    finished_ = true;
    succeeded_ = true;
    verdict_ = "Update complete: " + std::to_string(job_.operations.size()) +
               " operation(s) written and verified on " + job_.ip_address + ".";
    report_ = {DeviceReport::State::Complete, -1, ops_verified_, int(job_.operations.size()), boot_mode_};
    ex_.reset();
    events_.push_back({ClientEvent::Kind::Finished, -1, 0, 0, verdict_, true, report_});
}

}  // namespace quorvel::update
