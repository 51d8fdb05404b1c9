/*
 * Runs the device side of the update protocol against real UDP sockets, with optional fault
 * injection on the datagrams. Setup runs in a fixed order, and any failure returns an exit code
 * before anything is served: the job file, when one is given, overrides the configured ports; the
 * memory file is loaded when it exists; then the three sockets are opened. The loop waits on all
 * sockets and passes each received datagram to GatewayDevice. It then ticks the device, prints the
 * device's events and sends its replies, either at once or held back for 1 to 5 ms. Memory is
 * written to its file through the device's store callback.
 */
#include "simulator/simulator_runner.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "common/paths.h"
#include "image/image_decoder.h"
#include "update/gateway_device.h"
#include "update/udp_socket.h"
#include "update/update_job.h"

namespace quorvel::simulator {

using namespace quorvel::update;
namespace fs = std::filesystem;

namespace {

// `roll` draws a value uniformly from [0, 100), so a percentage of 100 always hits and 25 hits
// about one datagram in four. A zero percentage returns before drawing, so which faults are
// enabled changes the random sequence that the same seed produces.
struct Faults {
    double loss = 0, dup = 0, reorder = 0, corrupt = 0;
    std::mt19937 rng{1};
    bool roll(double percent) { return percent > 0 && std::uniform_real_distribution<double>(0, 100)(rng) < percent; }
};

// A datagram held back by the reorder fault: the steady-clock time it is due, the index of the
// socket it leaves from, and its peer.
struct Delayed {
    Ms at;
    std::size_t socket;
    Peer to;
    Bytes data;
};

// Picks how to check a region the device has just written from its address alone (0x8000 also
// needs bank 1). The parameter and table decoders print either a summary or every problem found,
// and the firmware case prints a CRC-32. Any other region prints nothing. A region with no length
// reads 0 bytes.
void report_image(const DeviceMemory& memory, const MemoryRegion& r) {
    const std::uint32_t length = r.length.value_or(0);
    const Bytes bytes = memory.read(r.memory_type, r.bank, r.address, length);
    const char* what = nullptr;
    std::vector<std::string> problems;
    std::string summary;
    // The 2048-byte length has to match too: a write at 0x07000 of any other length is not
    // decoded.
    if (r.address == 0x07000 && length == 2048) {
        what = "parameter block";
        auto rep = image::decode_par_gen(bytes);
        if (!rep) problems.push_back(rep.message());
        else {
            problems = rep->problems;
            summary = "checksum " + std::to_string(rep->computed_checksum);
        }
    } else if (r.address == 0x80000) {
        what = "table image";
        auto rep = image::decode_tables(bytes);
        if (!rep) problems.push_back(rep.message());
        else {
            problems = rep->problems;
            summary = std::to_string(rep->size) + " bytes of rules and OPC UA variables";
        }
    } else if (r.address == 0x8000 && r.bank == 1) {
        // Firmware has no decoder, so only its size and CRC are printed, and the function returns
        // before the consistency report below.
        char b[64];
        std::snprintf(b, sizeof b, "CRC-32 0x%08X", crc32(bytes));
        std::printf("  the gateway would load firmware of %u bytes, %s\n", length, b);
        return;
    }
    if (!what) return;
    if (problems.empty()) std::printf("  the gateway would load the %s: consistent, %s\n", what, summary.c_str());
    else {
        std::printf("  the gateway would REFUSE the %s:\n", what);
        for (const auto& p : problems) std::printf("    %s\n", p.c_str());
    }
}

}  // namespace

// `stop` is read at the top of each pass, so a signal takes effect within one wait of at most 100
// ms.
int run_simulator(const SimulatorOptions& options, const volatile std::sig_atomic_t& stop) {
    DeviceConfig config = options.config;
    const std::string& host = options.host;
    const fs::path& memory_file = options.memory_file;
    const bool quiet = options.quiet;
    const long long exit_after = options.exit_after_bytes;
    Faults faults;
    faults.loss = options.loss;
    faults.dup = options.dup;
    faults.reorder = options.reorder;
    faults.corrupt = options.corrupt;
    faults.rng.seed(options.seed);
    // Ports given by the job file replace the ones from --app-port and the other port flags,
    // whatever order the flags came in. Only the first protection word is used.
    if (options.job) {
        auto j = read_update_job(*options.job);
        if (!j) {
            std::cerr << "quorvel-gateway-sim: " << j.message() << "\n";
            return simulator_exit_code(j.error().kind);
        }
        config.app_port = j->application_port;
        config.boot_port = j->boot_port;
        config.boot_port_sec = j->boot_port_sec;
        config.protection_address = j->address_protection;
        if (!j->protections.empty()) config.protection_word = j->protections.front();
    }
    DeviceMemory memory;
    // With no memory file the device starts from an empty DeviceMemory; the store callback writes
    // the file on the first change.
    if (fs::exists(memory_file)) {
        auto st = memory.load(memory_file);
        if (!st) {
            std::cerr << "quorvel-gateway-sim: " << st.message() << "\n";
            return simulator_exit_code(st.error().kind);
        }
    }
    // Index 0 is the application port, 1 the boot port and 2 the secondary boot port. The sockets
    // are opened in this order, so a socket's index matches its port's index.
    const std::uint16_t ports[] = {config.app_port, config.boot_port, config.boot_port_sec};
    std::vector<UdpSocket> sockets;
    for (std::uint16_t p : ports) {
        auto s = UdpSocket::open(host, p);
        if (!s) {
            std::cerr << "quorvel-gateway-sim: " << s.message() << "\n";
            return simulator_exit_code(s.error().kind);
        }
        sockets.push_back(std::move(*s));
    }
    if (!quiet)
        std::printf("gateway simulator on %s: application port %u, boot ports %u and %u; memory in %s\n",
                    host.c_str(), ports[0], ports[1], ports[2], utf8_of(memory_file).c_str());
    // Flushed so that a process reading stdout through a pipe sees the banner before the first
    // datagram is served.
    std::fflush(stdout);

    GatewayDevice device(config, memory);
    // Memory reaches its file before a change is acknowledged: a client that
    // saw a write complete finds it in the file, and a change the file cannot
    // take (a full disk) is answered with an error, not acknowledged.
    device.set_store([&] { return memory.save(memory_file); });
    std::vector<Delayed> delayed;
    std::vector<DeviceDatagram> out;
    long long data_bytes = 0;
    // Maps the local port the device replied from to a socket index. An unknown port falls back to
    // the boot socket (index 1), and when two ports are equal the first match wins.
    auto socket_of = [&](std::uint16_t port) -> std::size_t {
        for (std::size_t i = 0; i < 3; ++i)
            if (ports[i] == port) return i;
        return 1;
    };
    // Loss is tried first, so a dropped reply is never corrupted or doubled. Corruption XORs one
    // byte at offset 4 or later with 0x5A, so replies of 4 bytes or fewer are never corrupted, and
    // both copies of a doubled reply carry the same flipped byte. Each copy rolls for reorder on
    // its own: with rng() % 5 == 3 it leaves at now + 4 ms.
    auto emit = [&](std::size_t si, const Peer& to, Bytes data, Ms now) {
        if (faults.roll(faults.loss)) return;
        if (faults.roll(faults.corrupt) && data.size() > 4) data[4 + faults.rng() % (data.size() - 4)] ^= 0x5A;
        const int copies = faults.roll(faults.dup) ? 2 : 1;
        for (int c = 0; c < copies; ++c) {
            if (faults.roll(faults.reorder))
                delayed.push_back({now + 1 + Ms(faults.rng() % 5), si, to, data});
            else
                (void)sockets[si].send_to(to.host, to.port, data);
        }
    };
    // Events are printed as the device produced them. For a completed write, the region is also
    // decoded, so the output shows whether the gateway would accept what was written.
    auto handle_events = [&] {
        for (const DeviceEvent& e : device.take_events()) {
            if (!quiet) std::printf("%s\n", e.text.c_str());
            if (e.kind == DeviceEvent::Kind::Written && !quiet) report_image(memory, e.region);
        }
        std::fflush(stdout);
    };

    Bytes buf;
    std::string from;
    std::uint16_t from_port = 0;
    std::vector<bool> ready;
    std::vector<const UdpSocket*> polled;
    for (const auto& s : sockets) polled.push_back(&s);
    while (!stop) {
        Ms now = steady_now_ms();
        // The wait is capped at 100 ms so that `stop` is checked often. An overdue deadline or
        // held-back datagram makes the wait negative, and the max below turns that into a poll
        // that does not block.
        Ms wait = std::min<Ms>(device.next_deadline() - now, 100);
        for (const auto& d : delayed) wait = std::min(wait, d.at - now);
        wait_readable(polled, std::max<Ms>(wait, 0), ready);
        now = steady_now_ms();
        for (std::size_t i = 0; i < sockets.size(); ++i) {
            if (!ready[i]) continue;
            // At most 256 datagrams are read per socket per pass, so a flood on one socket cannot
            // hold off the device's tick, the other sockets or the held-back sends.
            for (int n = 0; n < 256 && sockets[i].receive(buf, from, from_port); ++n) {
                // Incoming datagrams get the same faults as outgoing ones. A dropped datagram
                // never reaches the byte count, and a corrupted one counts only if decode_data
                // still accepts it.
                if (faults.roll(faults.loss)) continue;
                if (faults.roll(faults.corrupt) && buf.size() > 4) buf[4 + faults.rng() % (buf.size() - 4)] ^= 0x5A;
                const int copies = faults.roll(faults.dup) ? 2 : 1;
                // Counted once, before duplication, so a doubled data datagram does not bring
                // --exit-after-bytes forward.
                if (auto d = decode_data(buf)) data_bytes += static_cast<long long>(d->payload.size());
                // The receiving port tells the device which of its three ports was addressed; its
                // replies are collected in `out` for the send step after the tick.
                for (int c = 0; c < copies; ++c) device.on_datagram(ports[i], Peer{from, from_port}, buf, now, out);
                // Returns at once, like a power cut: replies collected in `out` during this pass,
                // held-back datagrams and pending events are dropped. Memory already reached its
                // file before each acknowledgment, so the file holds every write the client saw
                // completed.
                if (exit_after >= 0 && data_bytes >= exit_after) {
                    if (!quiet) std::printf("stopping after %lld data bytes, as asked\n", data_bytes);
                    std::fflush(stdout);
                    return 0;
                }
            }
        }
        device.on_tick(now, out);
        handle_events();
        // Replies leave through the socket of the port they came from; the data is moved, because
        // emit may still copy it into the held-back list.
        for (auto& d : out) emit(socket_of(d.local_port), d.to, std::move(d.data), now);
        out.clear();
        // Held-back datagrams leave in the order their time comes.
        std::stable_sort(delayed.begin(), delayed.end(), [](const Delayed& a, const Delayed& b) { return a.at < b.at; });
        std::size_t sent = 0;
        // After sorting, the datagrams that are due form a prefix; only that prefix is sent and
        // erased, and later ones wait for a following pass.
        for (; sent < delayed.size() && delayed[sent].at <= now; ++sent)
            (void)sockets[delayed[sent].socket].send_to(delayed[sent].to.host, delayed[sent].to.port, delayed[sent].data);
        delayed.erase(delayed.begin(), delayed.begin() + static_cast<std::ptrdiff_t>(sent));
    }
    // Prints the events of the last pass after a signal. Datagrams still held back are never sent.
    handle_events();
    return 0;
}

}  // namespace quorvel::simulator
