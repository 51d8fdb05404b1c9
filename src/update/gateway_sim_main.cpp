// quorvel-gateway-sim: the gateway's boot loader on this machine, for tests and
// demonstrations. The device side of docs/update-protocol.md over a memory
// file, with optional loss, duplication, reordering and corruption.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "common/atomic_file.h"
#include "common/paths.h"
#include "image/image_decoder.h"
#include "update/gateway_device.h"
#include "update/udp_socket.h"
#include "update/update_job.h"

using namespace quorvel;
using namespace quorvel::update;
namespace fs = std::filesystem;

namespace {

// Written only by the signal handler and read once per pass of the main loop, so a stop takes
// effect after the current pass. The volatile sig_atomic_t type is what a handler may portably
// write.
volatile std::sig_atomic_t g_stop = 0;
void on_signal(int) { g_stop = 1; }

// Printed on --help, and after the message for a missing value or an unknown argument.
const char kUsage[] =
    "usage: quorvel-gateway-sim [options]\n"
    "  --host ADDR          IPv4 address to listen on (default 127.0.0.1)\n"
    "  --job FILE           take the ports from this job file\n"
    "  --app-port N         application port (default 10000)\n"
    "  --boot-port N        boot port (default 2008)\n"
    "  --boot-port-sec N    secondary boot port (default 2007)\n"
    "  --no-primary         the boot port stays silent (only the secondary answers)\n"
    "  --memory FILE        device memory, kept across restarts (default gateway-memory.bin)\n"
    "  --boot               start in boot mode instead of running the application\n"
    "  --timeout-ms N       first retransmission wait of the device's transfers (default 1000)\n"
    "  --loss P --dup P --reorder P --corrupt P\n"
    "                       percentage of datagrams, in either direction, that are dropped,\n"
    "                       sent twice, held back 1-5 ms, or get one byte flipped\n"
    "  --seed N             seed of the fault injection (default 1)\n"
    "  --exit-after-bytes N stop like a power cut once N data bytes were received\n"
    "  --pause-after-write-ms N\n"
    "                       stay silent N ms after each write's final block before its final\n"
    "                       ACK, as real flash takes to write the buffer\n"
    "  --write-sample-firmware FILE [--size N]\n"
    "                       write a sample firmware file of N bytes (default 16384) and exit\n"
    "  --quiet              print only errors\n"
    "exit codes: 0 stopped by a signal or --exit-after-bytes, 2 bad arguments or files\n";

// All four faults draw from this one generator, so a given seed replays the same draws only if the
// traffic arrives in the same order. A percentage of 0 draws nothing, so switching one fault off
// shifts the draws the others see.
struct Faults {
    double loss = 0, dup = 0, reorder = 0, corrupt = 0;
    std::mt19937 rng{1};
    // Draws from [0, 100), so 100 always fires and 0 never does. The percent > 0 test stops a
    // disabled fault from consuming a draw.
    bool roll(double percent) { return percent > 0 && std::uniform_real_distribution<double>(0, 100)(rng) < percent; }
};

// A datagram held back by the reorder fault. `socket` indexes `sockets`, and `at` is the
// steady-clock time when it becomes due.
struct Delayed {
    Ms at;
    std::size_t socket;
    Peer to;
    Bytes data;
};

// Parses strict base 10: the whole string must be consumed and errno stay clear. For example "12x"
// stops at 'x' and "" stops at its start, so both give nullopt, as does an out-of-range value that
// sets errno.
std::optional<long long> number(const char* s) {
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(s, &end, 10);
    if (errno || !end || *end || end == s) return std::nullopt;
    return v;
}

// Reads back a region that was just written and prints how the gateway would treat it. The kind is
// chosen only by address, length and bank; any other region prints nothing. A region without a
// length reads as 0 bytes.
void report_image(const DeviceMemory& memory, const MemoryRegion& r) {
    const std::uint32_t length = r.length.value_or(0);
    const Bytes bytes = memory.read(r.memory_type, r.bank, r.address, length);
    const char* what = nullptr;
    std::vector<std::string> problems;
    std::string summary;
    // Both the address and the exact length must match. A write of 1024 bytes at 0x07000 falls
    // through every branch and prints nothing.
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

int main(int argc, char** argv) {
    DeviceConfig config;
    std::string host = "127.0.0.1";
    fs::path memory_file = "gateway-memory.bin";
    std::optional<fs::path> sample;
    std::size_t sample_size = 16384;
    Faults faults;
    long long exit_after = -1;
    bool quiet = false;
    std::optional<fs::path> job;
    const std::vector<std::string> args = utf8_arguments(argc, argv);
    // Options are handled in order, and a repeated option overwrites the earlier value. Any bad
    // value exits with 2 from inside the lambdas, not through this loop.
    for (int i = 1; i < argc; ++i) {
        const std::string a = args[i];
        // Advances i past the value it returns, so the loop never reads that value as an option.
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) {
                std::cerr << "quorvel-gateway-sim: " << a << " needs a value\n" << kUsage;
                std::exit(2);
            }
            return args[++i].c_str();
        };
        // Both ends of the range are inclusive. For example, --loss 101 fails against 0..100.
        auto num = [&](long long lo, long long hi) {
            const char* v = value();
            auto n = number(v);
            if (!n || *n < lo || *n > hi) {
                std::cerr << "quorvel-gateway-sim: " << a << " \"" << v << "\" is not a number from " << lo << " to "
                          << hi << "\n";
                std::exit(2);
            }
            return *n;
        };
        if (a == "--help" || a == "-h") {
            std::cout << kUsage;
            return 0;
        } else if (a == "--host") host = value();
        else if (a == "--job") job = path_from_utf8(value());
        else if (a == "--app-port") config.app_port = static_cast<std::uint16_t>(num(1, 65535));
        else if (a == "--boot-port") config.boot_port = static_cast<std::uint16_t>(num(1, 65535));
        else if (a == "--boot-port-sec") config.boot_port_sec = static_cast<std::uint16_t>(num(1, 65535));
        else if (a == "--no-primary") config.primary_boot_port_answers = false;
        else if (a == "--memory") memory_file = path_from_utf8(value());
        else if (a == "--boot") config.start_in_boot = true;
        else if (a == "--timeout-ms") config.policy.initial_ms = num(1, 60000);
        else if (a == "--loss") faults.loss = double(num(0, 100));
        else if (a == "--dup") faults.dup = double(num(0, 100));
        else if (a == "--reorder") faults.reorder = double(num(0, 100));
        else if (a == "--corrupt") faults.corrupt = double(num(0, 100));
        else if (a == "--seed") faults.rng.seed(static_cast<unsigned>(num(0, 0xFFFFFFFFLL)));
        else if (a == "--exit-after-bytes") exit_after = num(0, 1LL << 40);
        else if (a == "--pause-after-write-ms") config.commit_pause_ms = num(0, 600000);
        else if (a == "--write-sample-firmware") sample = path_from_utf8(value());
        else if (a == "--size") sample_size = static_cast<std::size_t>(num(1, 16 << 20));
        else if (a == "--quiet") quiet = true;
        else {
            std::cerr << "quorvel-gateway-sim: unknown argument \"" << a << "\"\n" << kUsage;
            return 2;
        }
    }
    // Writing the sample exits before the job, memory file or sockets are touched, so --size
    // matters only together with this option.
    if (sample) {
        const Bytes b = sample_firmware(sample_size);
        auto st = write_file_atomic(*sample, std::string(b.begin(), b.end()));
        if (!st) {
            std::cerr << "quorvel-gateway-sim: " << st.message() << "\n";
            return 2;
        }
        return 0;
    }
    // Applied after all options are parsed, so a job file overrides --app-port and the boot-port
    // options wherever they appear. Only the first protection word is used.
    if (job) {
        auto j = read_update_job(*job);
        if (!j) {
            std::cerr << "quorvel-gateway-sim: " << j.message() << "\n";
            return 2;
        }
        config.app_port = j->application_port;
        config.boot_port = j->boot_port;
        config.boot_port_sec = j->boot_port_sec;
        config.protection_address = j->address_protection;
        if (!j->protections.empty()) config.protection_word = j->protections.front();
    }
    DeviceMemory memory;
    // A missing memory file starts with erased memory. A file that exists but does not load exits
    // with 2 rather than starting empty.
    if (fs::exists(memory_file)) {
        auto st = memory.load(memory_file);
        if (!st) {
            std::cerr << "quorvel-gateway-sim: " << st.message() << "\n";
            return 2;
        }
    }
    // The socket indices follow this order: 0 application, 1 boot, 2 secondary boot. socket_of and
    // the receive loop depend on it.
    const std::uint16_t ports[] = {config.app_port, config.boot_port, config.boot_port_sec};
    std::vector<UdpSocket> sockets;
    for (std::uint16_t p : ports) {
        auto s = UdpSocket::open(host, p);
        if (!s) {
            std::cerr << "quorvel-gateway-sim: " << s.message() << "\n";
            return 2;
        }
        sockets.push_back(std::move(*s));
    }
    // Installed only after all sockets are open. Until then an interrupt ends the process the
    // default way.
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
    if (!quiet)
        std::printf("gateway simulator on %s: application port %u, boot ports %u and %u; memory in %s\n",
                    host.c_str(), ports[0], ports[1], ports[2], utf8_of(memory_file).c_str());
    std::fflush(stdout);

    GatewayDevice device(config, memory);
    // Memory reaches its file before a change is acknowledged: a client that
    // saw a write complete finds it in the file, and a change the file cannot
    // take (a full disk) is answered with an error, not acknowledged.
    device.set_store([&] { return memory.save(memory_file); });
    std::vector<Delayed> delayed;
    std::vector<DeviceDatagram> out;
    long long data_bytes = 0;
    // Maps a reply's local port back to its socket. If ports coincide the first match wins, and an
    // unknown port falls back to the boot socket.
    auto socket_of = [&](std::uint16_t port) -> std::size_t {
        for (std::size_t i = 0; i < 3; ++i)
            if (ports[i] == port) return i;
        return 1;
    };
    // Applies faults to outgoing datagrams in a fixed order: loss, then corruption, then
    // duplication. Each copy is then independently either sent now or held back 1 to 5 ms.
    auto emit = [&](std::size_t si, const Peer& to, Bytes data, Ms now) {
        if (faults.roll(faults.loss)) return;
        // The first four bytes are never touched. For a 10-byte datagram the index is 4 + r % 6,
        // which is 4 to 9, and that byte is XORed with 0x5A.
        if (faults.roll(faults.corrupt) && data.size() > 4) data[4 + faults.rng() % (data.size() - 4)] ^= 0x5A;
        const int copies = faults.roll(faults.dup) ? 2 : 1;
        for (int c = 0; c < copies; ++c) {
            if (faults.roll(faults.reorder))
                delayed.push_back({now + 1 + Ms(faults.rng() % 5), si, to, data});
            else
                (void)sockets[si].send_to(to.host, to.port, data);
        }
    };
    // Events are taken even with --quiet so that they do not pile up inside the device.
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
    while (!g_stop) {
        Ms now = steady_now_ms();
        // The 100 ms cap bounds how long a stop signal can go unseen. A deadline already passed
        // gives a negative wait, which is clamped to 0 below.
        Ms wait = std::min<Ms>(device.next_deadline() - now, 100);
        for (const auto& d : delayed) wait = std::min(wait, d.at - now);
        wait_readable(polled, std::max<Ms>(wait, 0), ready);
        now = steady_now_ms();
        for (std::size_t i = 0; i < sockets.size(); ++i) {
            if (!ready[i]) continue;
            // Reading at most 256 datagrams per socket per pass keeps one flooded socket from
            // starving the others and the tick.
            for (int n = 0; n < 256 && sockets[i].receive(buf, from, from_port); ++n) {
                if (faults.roll(faults.loss)) continue;
                if (faults.roll(faults.corrupt) && buf.size() > 4) buf[4 + faults.rng() % (buf.size() - 4)] ^= 0x5A;
                const int copies = faults.roll(faults.dup) ? 2 : 1;
                // Counts payload bytes once per received datagram, after the loss roll and before
                // duplication. A corrupted datagram still counts if it decodes as data.
                if (auto d = decode_data(buf)) data_bytes += static_cast<long long>(d->payload.size());
                for (int c = 0; c < copies; ++c) device.on_datagram(ports[i], Peer{from, from_port}, buf, now, out);
                // Returns without sending the pending replies or printing events, like a power
                // cut. Changes already stored through the store callback remain in the memory
                // file.
                if (exit_after >= 0 && data_bytes >= exit_after) {
                    if (!quiet) std::printf("stopping after %lld data bytes, as asked\n", data_bytes);
                    std::fflush(stdout);
                    return 0;
                }
            }
        }
        // Ticks with the same `now` as the datagrams, and its output joins theirs in `out`.
        device.on_tick(now, out);
        handle_events();
        for (auto& d : out) emit(socket_of(d.local_port), d.to, std::move(d.data), now);
        out.clear();
        // Held-back datagrams leave in the order their time comes.
        std::stable_sort(delayed.begin(), delayed.end(), [](const Delayed& a, const Delayed& b) { return a.at < b.at; });
        std::size_t sent = 0;
        // After sorting, the due datagrams form a prefix of `delayed`. That prefix is sent and
        // then erased in one step.
        for (; sent < delayed.size() && delayed[sent].at <= now; ++sent)
            (void)sockets[delayed[sent].socket].send_to(delayed[sent].to.host, delayed[sent].to.port, delayed[sent].data);
        delayed.erase(delayed.begin(), delayed.begin() + static_cast<std::ptrdiff_t>(sent));
    }
    // Shows events from the last pass after a signal. Datagrams still held back are dropped.
    handle_events();
    return 0;
}
