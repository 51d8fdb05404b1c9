/*
 * Simulates the device side of the update protocol over a byte store. DeviceMemory keeps sparse
 * banks keyed by memory type and bank, reads unwritten space as 0xFF, and saves or loads the banks
 * in a small binary file. GatewayDevice takes each datagram with its local port, sender and time,
 * answers commands itself, and runs TFTP-style reads and writes as Sessions keyed by port and
 * peer, each with a receiver or a sender. The caller feeds datagrams to on_datagram, calls on_tick
 * at next_deadline to drive retries and end lingering sessions, and sends whatever either one put
 * in `out`.
 */
#include "update/gateway_device.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <fstream>
#include <optional>
#include <variant>

#include "common/bounded_read.h"
#include "common/paths.h"

namespace quorvel::update {

// ---- Memory --------------------------------------------------------------------

bool DeviceMemory::fits(std::uint8_t mem, std::uint8_t bank, std::uint32_t address, std::uint64_t length) const {
    // Compares the length with the room left after address instead of adding the two, so a huge
    // length cannot wrap; with a 65536-byte bank, address 65000 fits lengths up to 536, and a zero
    // length fits any address up to the bank size.
    return exists(mem, bank) && address <= bank_size_ && length <= bank_size_ - address;
}

void DeviceMemory::write(std::uint8_t mem, std::uint8_t bank, std::uint32_t address,
                         std::span<const std::uint8_t> bytes) {
    if (!fits(mem, bank, address, bytes.size())) return;
    Bytes& b = banks_[{mem, bank}];
    // A bank grows only as far as it is written; a gap before address is filled with 0xFF,
    // matching what read reports for unwritten space.
    if (b.size() < address + bytes.size()) b.resize(address + bytes.size(), 0xFF);
    std::copy(bytes.begin(), bytes.end(), b.begin() + address);
}

void DeviceMemory::erase(std::uint8_t mem, std::uint8_t bank, std::uint32_t address, std::uint32_t length) {
    auto it = banks_.find({mem, bank});
    if (it == banks_.end() || !fits(mem, bank, address, length)) return;
    Bytes& b = it->second;
    // Only the stored part is set to 0xFF; past the stored size memory already reads as erased, so
    // nothing is added.
    if (address < b.size()) std::fill_n(b.begin() + address, std::min<std::size_t>(length, b.size() - address), 0xFF);
}

Bytes DeviceMemory::read(std::uint8_t mem, std::uint8_t bank, std::uint32_t address, std::uint32_t length) const {
    // Starts as all 0xFF and overlays only stored bytes, so a missing bank or a range past the
    // stored end reads as erased.
    Bytes out(length, 0xFF);
    auto it = banks_.find({mem, bank});
    if (it == banks_.end()) return out;
    const Bytes& b = it->second;
    if (address < b.size())
        std::copy_n(b.begin() + address, std::min<std::size_t>(length, b.size() - address), out.begin());
    return out;
}

std::uint32_t DeviceMemory::crc(std::uint8_t mem, std::uint8_t bank, std::uint32_t address,
                                std::uint32_t length) const {
    std::uint32_t c = 0;
    std::size_t done = 0;
    auto it = banks_.find({mem, bank});
    if (it != banks_.end() && address < it->second.size()) {
        done = std::min<std::size_t>(length, it->second.size() - address);
        // The CRC of the stored part comes first and is then continued over 0xFF blocks of up to
        // 4096 bytes, giving the value a CRC over read's output would give without allocating the
        // whole length.
        c = crc32(std::span(it->second.data() + address, done));
    }
    // Past what was written the memory reads erased.
    static const Bytes erased(4096, 0xFF);
    for (std::size_t n = 0; done < length; done += n) {
        n = std::min<std::size_t>(erased.size(), length - done);
        c = crc32(std::span(erased.data(), n), c);
    }
    return c;
}

namespace {
// The header every memory file starts with; load rejects a file that lacks it.
constexpr char kMemoryMagic[] = "QGWMEM1\n";
}

Status DeviceMemory::save(const std::filesystem::path& file) const {
    // Replaced by a rename, so a stopped simulator never leaves half a file;
    // without the flush to disk of documents, which made every transfer wait.
    // Each bank goes out from where it is, not through a copy of the whole.
    std::filesystem::path temp = file;
    // The suffix is appended to the full name, so data.bin is first written as data.bin.new.
    temp += ".new";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(kMemoryMagic, sizeof kMemoryMagic - 1);
        for (const auto& [key, bytes] : banks_) {
            const auto n = static_cast<std::uint32_t>(bytes.size());
            // Each bank record is the memory type, the bank and the stored length as four
            // little-endian bytes, then that many bytes; a 300-byte bank gives 2C 01 00 00.
            const char head[6] = {static_cast<char>(key.first),  static_cast<char>(key.second),
                                  static_cast<char>(n),          static_cast<char>(n >> 8),
                                  static_cast<char>(n >> 16),    static_cast<char>(n >> 24)};
            out.write(head, sizeof head);
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
        // A failure in any earlier write sticks to the stream, so this one flush check reports it.
        if (!out.flush()) return Error{"cannot write " + utf8_of(temp), Error::Kind::Io};
    }
    std::error_code ec;
    std::filesystem::rename(temp, file, ec);
    if (ec) return Error{"cannot replace " + utf8_of(file) + ": " + ec.message(), Error::Kind::Io};
    return success();
}

Status DeviceMemory::load(const std::filesystem::path& file) {
    auto text = read_file_bytes(file);
    if (!text) return text.error();
    const std::string& t = *text;
    const std::string magic(kMemoryMagic);
    // The header is checked before anything else; a file shorter than the header fails here too.
    if (t.compare(0, magic.size(), magic) != 0) return Error{utf8_of(file) + ": not a memory file"};
    // Records are parsed into a fresh map that replaces the banks only at the end, so any error
    // leaves the current contents unchanged.
    std::map<std::pair<std::uint8_t, std::uint8_t>, Bytes> banks;
    std::size_t at = magic.size();
    while (at < t.size()) {
        if (t.size() - at < 6) return Error{utf8_of(file) + ": truncated at byte " + std::to_string(at)};
        const auto mem = static_cast<std::uint8_t>(t[at]), bank = static_cast<std::uint8_t>(t[at + 1]);
        std::uint32_t n = 0;
        for (int i = 0; i < 4; ++i) n |= std::uint32_t(static_cast<std::uint8_t>(t[at + 2 + i])) << (8 * i);
        at += 6;
        if (!exists(mem, bank)) return Error{utf8_of(file) + ": memory " + std::to_string(mem) + " bank " +
                                             std::to_string(bank) + " is not part of the device"};
        // Rejects a record longer than a bank, or longer than the bytes left in the file, before
        // copying it.
        if (n > bank_size_ || t.size() - at < n)
            return Error{utf8_of(file) + ": bank " + std::to_string(bank) + " is cut short"};
        banks[{mem, bank}] = Bytes(t.begin() + at, t.begin() + at + n);
        at += n;
    }
    banks_ = std::move(banks);
    return success();
}

// ---- Sessions ------------------------------------------------------------------

struct GatewayDevice::Session {
    Request request;
    MemoryRegion region;
    // A write to the device is received; a read from it is sent.
    std::variant<TftpReceiver, TftpSender> side;
    bool finished = false;
    // Until when a finished session stays to answer repeats.
    Ms linger_until = 0;
    // An error from finish_write that takes the place of the final reply.
    std::vector<Bytes> pending;
    std::vector<Bytes> first;  // the answer to the request
    bool heard = false;        // the client has answered that
    Ms release_at = 0;         // a final ACK held while flash is written (0: none)
    // The replies withheld until release_at.
    std::vector<Bytes> held;
};

namespace {
constexpr Ms kLingerMs = 10000;  // a finished transfer still answers repeats this long
}

// Starts in boot mode only when the configuration says so.
GatewayDevice::GatewayDevice(DeviceConfig config, DeviceMemory& memory)
    : config_(config), memory_(memory), boot_mode_(config.start_in_boot) {}

GatewayDevice::~GatewayDevice() = default;

bool GatewayDevice::touches_protected(std::uint32_t address, std::uint64_t length) const {
    if (length == 0) return false;
    // Overlap of the half-open range [address, end) with [protected_begin, protected_end),
    // computed in 64 bits so end cannot wrap; with protection from 0x0000 to 0x1000, one byte at
    // 0x0FFF touches it and one byte at 0x1000 does not.
    const std::uint64_t end = std::uint64_t(address) + length;
    return address < config_.protected_end && end > config_.protected_begin;
}

Ms GatewayDevice::next_deadline() const {
    // The earliest time on_tick has work: a held reply's release, else a finished session's linger
    // end, else each live side's own deadline; INT64_MAX when no session exists.
    Ms d = INT64_MAX;
    for (const auto& [key, s] : sessions_) {
        if (s->finished) {
            d = std::min(d, s->release_at ? s->release_at : s->linger_until);
            continue;
        }
        std::visit([&](const auto& side) { d = std::min(d, side.deadline()); }, s->side);
    }
    return d;
}

void GatewayDevice::on_datagram(std::uint16_t local_port, const Peer& from, std::span<const std::uint8_t> bytes,
                                Ms now, std::vector<DeviceDatagram>& out) {
    // The boot port can be made silent entirely, before any decoding.
    if (local_port == config_.boot_port && !config_.primary_boot_port_answers) return;
    const auto op = opcode_of(bytes);
    if (!op) return;  // not ours: silence, so a scan learns nothing
    if (*op == Opcode::Command) {
        // Commands are taken on either port; the rest of the protocol only on ports other than the
        // application port.
        if (auto c = decode_command(bytes)) on_command(local_port, from, *c, out);
        return;
    }
    if (local_port == config_.app_port) {
        // The application answers only the command that enters the boot loader.
        if (boot_mode_) return;
        out.push_back({local_port, from, encode_error(4, "the application port takes commands only")});
        return;
    }
    // Requests start or restart a session; every other datagram must belong to an existing one.
    if (*op == Opcode::Rrq || *op == Opcode::Wrq) {
        if (auto r = decode_request(bytes)) on_request(local_port, from, *r, now, out);
        else out.push_back({local_port, from, encode_error(4, "malformed request")});
        return;
    }
    auto it = sessions_.find({local_port, from});
    if (it == sessions_.end()) {
        // A sender without a session gets error 5 unless its datagram is itself an error, so an
        // error is never answered with an error.
        if (*op != Opcode::Error) out.push_back({local_port, from, encode_error(5, "unknown transfer ID")});
        return;
    }
    Session& s = *it->second;
    // Any datagram from the client shows that its first answer arrived, so on_request stops
    // repeating that answer.
    s.heard = true;
    // While a final reply is held, incoming datagrams are dropped; the held reply goes out from
    // on_tick.
    if (s.release_at) return;  // busy writing flash
    std::vector<Bytes> replies;
    if (*op == Opcode::Error) {
        if (!s.finished) log("transfer " + s.request.file_name + " aborted by the client");
        // A client error ends the session at once, with no lingering.
        sessions_.erase(it);
        return;
    }
    if (auto* rx = std::get_if<TftpReceiver>(&s.side)) {
        if (auto d = decode_data(bytes)) rx->on_data(d->block, d->payload, now, replies);
        // too_large is checked first: an over-size transfer ends with error 3 and lingers only
        // until now, so the next tick removes it.
        if (rx->too_large()) {
            replies.push_back(encode_error(3, "the file does not fit into the bank"));
            s.finished = true;
            s.linger_until = now;
        } else if (rx->done() && !s.finished) {
            // finish_write stores the data or queues an error; an error replaces the receiver's
            // replies, so the client gets the refusal in place of the final ACK.
            finish_write(s);
            if (!s.pending.empty()) {
                replies.clear();
                replies.push_back(s.pending.front());
            }
            s.finished = true;
            s.linger_until = now + kLingerMs;
            // With a commit pause configured and the write accepted, the final replies are held
            // until release_at, as while flash is written, and lingering counts from the release.
            if (config_.commit_pause_ms > 0 && s.pending.empty()) {
                s.release_at = now + config_.commit_pause_ms;
                s.linger_until = s.release_at + kLingerMs;
                s.held = std::move(replies);
                replies.clear();
            }
        }
    } else if (auto* tx = std::get_if<TftpSender>(&s.side)) {
        if (auto a = decode_ack(bytes)) tx->on_ack(a->block, now, replies);
        if (tx->done() && !s.finished) {
            s.finished = true;
            // A read ends once the sender reports done and lingers only until the next tick.
            s.linger_until = now;
            log("read " + s.request.file_name + " done");
        }
    }
    for (auto& r : replies) out.push_back({local_port, from, std::move(r)});
}

void GatewayDevice::on_tick(Ms now, std::vector<DeviceDatagram>& out) {
    for (auto it = sessions_.begin(); it != sessions_.end();) {
        Session& s = *it->second;
        if (s.finished) {
            // A held reply goes out when its time comes; since linger_until lies after release_at,
            // the session stays on past that tick.
            if (s.release_at && now >= s.release_at) {
                s.release_at = 0;
                for (auto& r : s.held) out.push_back({std::get<0>(it->first), std::get<1>(it->first), std::move(r)});
                s.held.clear();
            }
            if (now >= s.linger_until) it = sessions_.erase(it);
            else ++it;
            continue;
        }
        std::vector<Bytes> replies;
        bool failed = false;
        std::visit(
            [&](auto& side) {
                side.on_tick(now, replies);
                // failed is read after this tick's replies are collected, and those replies are
                // still sent before the session is dropped.
                failed = side.failed();
            },
            s.side);
        for (auto& r : replies) out.push_back({std::get<0>(it->first), std::get<1>(it->first), std::move(r)});
        if (failed) {
            log("transfer " + s.request.file_name + " timed out; nothing of it was kept");
            it = sessions_.erase(it);
        } else {
            ++it;
        }
    }
}

void GatewayDevice::finish_write(Session& s) {
    auto* rx = std::get_if<TftpReceiver>(&s.side);
    const Bytes& data = rx->data();
    const MemoryRegion& r = s.region;
    // The length is known only now when the client gave no tsize.
    if (!memory_.fits(r.memory_type, r.bank, r.address, data.size())) {
        s.pending.push_back(encode_error(3, "the file does not fit into the bank"));
        log("refused " + device_text(s.request.file_name) + ": beyond the bank");
        return;
    }
    if (touches_protected(r.address, data.size()) && !unlocked_) {
        s.pending.push_back(encode_error(2, "protected memory: set the protection word first"));
        log("refused " + s.request.file_name + ": protected memory");
        return;
    }
    // The old contents are read first so that stored can put them back if saving fails.
    const Bytes before = memory_.read(r.memory_type, r.bank, r.address, static_cast<std::uint32_t>(data.size()));
    memory_.write(r.memory_type, r.bank, r.address, data);
    if (!stored(r.memory_type, r.bank, r.address, before)) {
        s.pending.push_back(encode_error(3, "the memory could not store the data"));
        return;
    }
    MemoryRegion written = r;
    // The event reports the length actually written, which a write request does not name.
    written.length = static_cast<std::uint32_t>(data.size());
    char text[96];
    std::snprintf(text, sizeof text, "wrote %zu bytes to memory %u bank %u at 0x%05X", data.size(), r.memory_type,
                  r.bank, r.address);
    events_.push_back({DeviceEvent::Kind::Written, text, written});
}

bool GatewayDevice::stored(std::uint8_t mem, std::uint8_t bank, std::uint32_t address, const Bytes& before) {
    // Without a store function changes stay in memory only and count as stored.
    if (!store_) return true;
    const Status st = store_();
    if (st) return true;
    memory_.write(mem, bank, address, before);  // not kept: as it was
    log("could not store the change: " + st.message());
    return false;
}

void GatewayDevice::on_request(std::uint16_t local_port, const Peer& from, const Request& r, Ms now,
                               std::vector<DeviceDatagram>& out) {
    const Key key{local_port, from};
    if (auto it = sessions_.find(key); it != sessions_.end()) {
        // A repeated request: our answer is on its way or lost. Answered again
        // while the client has not answered it, since the session's timer
        // waits a whole first wait before repeating it. A new request after
        // the end is a new transfer from a reused port.
        Session& s = *it->second;
        if (!s.finished) {
            // Only the same file name counts as a repeat; any other request on a live session gets
            // no answer.
            if (!s.heard && s.request.file_name == r.file_name)
                for (const Bytes& d : s.first) out.push_back({local_port, from, d});
            return;
        }
        // The finished session is dropped before the new request is checked, even if that request
        // is then refused.
        sessions_.erase(it);
    }
    auto refuse = [&](std::uint16_t code, const std::string& why) {
        out.push_back({local_port, from, encode_error(code, why)});
        log("refused " + device_text(r.file_name) + ": " + why);
    };
    // Each refusal replies with a TFTP error and logs it; outside boot mode every request is
    // refused.
    if (!boot_mode_) return refuse(0, "not in boot mode");
    // Each transfer may hold a bank's worth: a flood of requests must not
    // grow the device without end.
    if (sessions_.size() >= config_.max_sessions) {
        // Frees finished sessions that hold no pending release first, then refuses only if the
        // limit is still reached.
        for (auto it = sessions_.begin(); it != sessions_.end();)
            it = it->second->finished && !it->second->release_at ? sessions_.erase(it) : std::next(it);
        if (sessions_.size() >= config_.max_sessions) return refuse(0, "busy: too many transfers");
    }
    std::string mode = r.mode;
    // The mode is compared case-insensitively, so OCTET and Octet are accepted.
    for (char& ch : mode) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (mode != "octet") return refuse(4, "only octet mode");
    const auto region = parse_region_file_name(r.file_name);
    if (!region) return refuse(1, "not a memory region name");
    // A zero length checks only that the memory type, bank and address exist.
    if (!memory_.fits(region->memory_type, region->bank, region->address, 0))
        return refuse(1, "no such memory type, bank or address");
    auto asked = parse_options(r.options);
    if (!asked) return refuse(8, "an option value is out of range");

    // Agree to what we can: a smaller block or window than asked is allowed
    // (RFC 2348, 7440); unknown options are left out of the OACK.
    Options agreed;
    TransferOptions use;
    // An option is echoed only when the client asked for it; blksize is capped at the configured
    // maximum, so 8192 asked against a 1024 maximum agrees on 1024.
    if (find_option(r.options, "blksize")) {
        use.block_size = std::min(asked->block_size, config_.max_block_size);
        agreed.emplace_back("blksize", std::to_string(use.block_size));
    }
    if (find_option(r.options, "timeout")) {
        use.timeout_s = asked->timeout_s;
        agreed.emplace_back("timeout", std::to_string(use.timeout_s));
    }
    RetryPolicy policy = config_.policy;
    // A client timeout can only shorten the first retry wait, never lengthen it; timeout 1 against
    // a 3000 ms initial wait gives 1000 ms.
    if (use.timeout_s) policy.initial_ms = std::min<Ms>(policy.initial_ms, Ms(use.timeout_s) * 1000);

    auto session = std::make_unique<Session>(
        Session{r, *region, TftpReceiver(512, 1, policy, 0), false, 0, {}, {}, false, 0, {}});
    std::vector<Bytes> first;
    if (r.write) {
        // A write takes its length from the data, so a region name that carries a length is
        // refused.
        if (region->length) return refuse(4, "a write names no length");
        // With a tsize, size and protection are checked up front; without one, finish_write checks
        // them once the data is in.
        if (asked->tsize) {
            if (!memory_.fits(region->memory_type, region->bank, region->address, *asked->tsize))
                return refuse(3, "the file does not fit into the bank");
            if (touches_protected(region->address, *asked->tsize) && !unlocked_)
                return refuse(2, "protected memory: set the protection word first");
            agreed.emplace_back("tsize", std::to_string(*asked->tsize));
        }
        if (find_option(r.options, "windowsize")) {
            use.window = std::min(asked->window, config_.max_window);
            agreed.emplace_back("windowsize", std::to_string(use.window));
        }
        // The room from address to the end of the bank, clamped at zero, so the receiver can stop
        // an over-size write early.
        const std::size_t limit = memory_.bank_size() - std::min(region->address, memory_.bank_size());
        session->side.emplace<TftpReceiver>(use.block_size, use.window, policy, limit,
                                            agreed.empty() ? Bytes{} : encode_oack(agreed));
        std::get<TftpReceiver>(session->side).start(now, first);
        log("write " + r.file_name + " started");
    } else {
        if (!region->length) return refuse(1, "a read needs its length (-L)");
        if (!memory_.fits(region->memory_type, region->bank, region->address, *region->length))
            return refuse(1, "the region lies outside the bank");
        // A read reports the region length as its tsize, whatever value the client sent.
        if (find_option(r.options, "tsize")) agreed.emplace_back("tsize", std::to_string(*region->length));
        if (find_option(r.options, "windowsize")) {
            use.window = std::min(asked->window, config_.max_window);
            agreed.emplace_back("windowsize", std::to_string(use.window));
        }
        // The data is read once, at the start of the read.
        Bytes data = memory_.read(region->memory_type, region->bank, region->address, *region->length);
        session->side.emplace<TftpSender>(std::move(data), use.block_size, use.window, policy,
                                          agreed.empty() ? Bytes{} : encode_oack(agreed));
        std::get<TftpSender>(session->side).start(now, first);
        log("read " + r.file_name + " started");
    }
    // The first answer is copied before the loop moves it out, so a repeated request can be
    // answered with the same bytes.
    session->first = first;
    for (auto& d : first) out.push_back({local_port, from, std::move(d)});
    sessions_[key] = std::move(session);
}

void GatewayDevice::on_command(std::uint16_t local_port, const Peer& from, const CommandPacket& c,
                               std::vector<DeviceDatagram>& out) {
    const Key key{local_port, from};
    // A command other than ping that has the same sequence as the last reply to this port and peer
    // is a repeat: the stored reply is sent again without acting, so an erase or a write is not
    // done twice.
    if (auto it = last_reply_.find(key);
        c.command != Command::Ping && it != last_reply_.end() && it->second.first == c.sequence) {
        out.push_back({local_port, from, it->second.second});  // a repeat: answer again, do not act again
        return;
    }
    // In boot mode the application port stays silent even to commands; the repeat check still runs
    // before this.
    if (local_port == config_.app_port && boot_mode_) return;  // no application runs to answer
    ReplyPacket reply = execute(local_port, c);
    Bytes bytes = encode_reply(reply);
    // A ping only reports the state: always answered afresh.
    if (c.command != Command::Ping) last_reply_[key] = {c.sequence, bytes};
    out.push_back({local_port, from, std::move(bytes)});
}

ReplyPacket GatewayDevice::execute(std::uint16_t local_port, const CommandPacket& c) {
    ReplyPacket r;
    r.sequence = c.sequence;
    r.command = c.command;
    // Each refusal sets the status and its text and logs them; r still carries the sequence and
    // the command.
    auto fail = [&](ReplyStatus s) {
        r.status = s;
        r.text = status_text(s);
        log(std::string(command_name(c.command)) + " refused: " + r.text);
        return r;
    };
    // The application port accepts only EnterBoot, which also locks protected memory again.
    if (local_port == config_.app_port) {
        if (c.command != Command::EnterBoot) return fail(ReplyStatus::UnknownCommand);
        boot_mode_ = true;
        unlocked_ = false;
        log("entered boot mode");
        return r;
    }
    if (c.command == Command::Ping) {
        // A ping always gets the version; outside boot mode its status reports NotInBoot.
        r.value = 1;  // protocol version
        if (!boot_mode_) r.status = ReplyStatus::NotInBoot;
        return r;
    }
    if (c.command == Command::EnterBoot) {
        boot_mode_ = true;  // already there: nothing changes
        return r;
    }
    if (!boot_mode_) return fail(ReplyStatus::NotInBoot);
    switch (c.command) {
    case Command::GoToApp:
        boot_mode_ = false;
        unlocked_ = false;
        events_.push_back({DeviceEvent::Kind::StartedApplication, "started the application", {}});
        return r;
    case Command::Protection:
        // A wrong address or word locks protected memory again, even if it was unlocked.
        unlocked_ = c.address == config_.protection_address && c.value == config_.protection_word;
        if (!unlocked_) return fail(ReplyStatus::BadProtectionWord);
        log("protected memory unlocked");
        return r;
    case Command::Erase:
    case Command::Crc:
        // value is the length for both commands; Crc returns before the protection check, so it
        // reads protected memory while it is locked.
        if (!memory_.fits(c.memory_type, c.bank, c.address, c.value)) return fail(ReplyStatus::BadAddress);
        if (c.command == Command::Crc) {
            r.value = memory_.crc(c.memory_type, c.bank, c.address, c.value);
            return r;
        }
        if (touches_protected(c.address, c.value) && !unlocked_) return fail(ReplyStatus::Protected);
        {
            const Bytes before = memory_.read(c.memory_type, c.bank, c.address, c.value);
            memory_.erase(c.memory_type, c.bank, c.address, c.value);
            if (!stored(c.memory_type, c.bank, c.address, before)) return fail(ReplyStatus::NotStored);
        }
        log("erased " + std::to_string(c.value) + " bytes");
        return r;
    case Command::WriteCss: {
        // value carries a single byte, so anything above 0xFF is refused.
        if (c.value > 0xFF) return fail(ReplyStatus::BadArgument);
        if (!memory_.fits(c.memory_type, c.bank, c.address, 1)) return fail(ReplyStatus::BadAddress);
        if (touches_protected(c.address, 1) && !unlocked_) return fail(ReplyStatus::Protected);
        const std::uint8_t b = static_cast<std::uint8_t>(c.value);
        const Bytes before = memory_.read(c.memory_type, c.bank, c.address, 1);
        memory_.write(c.memory_type, c.bank, c.address, std::span<const std::uint8_t>(&b, 1));
        if (!stored(c.memory_type, c.bank, c.address, before)) return fail(ReplyStatus::NotStored);
        events_.push_back({DeviceEvent::Kind::Written, "CSS command written",
                           {c.memory_type, c.bank, c.address, 1}});
        return r;
    }
    case Command::WriteInternalData:
        // The bytes come in the command itself; empty data, or any value but the one checked here,
        // is refused.
        if (c.value != 0x02 || c.data.empty()) return fail(ReplyStatus::BadArgument);
        if (!memory_.fits(c.memory_type, c.bank, c.address, c.data.size())) return fail(ReplyStatus::BadAddress);
        if (touches_protected(c.address, c.data.size()) && !unlocked_) return fail(ReplyStatus::Protected);
        {
            const Bytes before = memory_.read(c.memory_type, c.bank, c.address, static_cast<std::uint32_t>(c.data.size()));
            memory_.write(c.memory_type, c.bank, c.address, c.data);
            if (!stored(c.memory_type, c.bank, c.address, before)) return fail(ReplyStatus::NotStored);
        }
        events_.push_back({DeviceEvent::Kind::Written, "internal data written",
                           {c.memory_type, c.bank, c.address, static_cast<std::uint32_t>(c.data.size())}});
        return r;
    default:
        return fail(ReplyStatus::UnknownCommand);
    }
}

}  // namespace quorvel::update
