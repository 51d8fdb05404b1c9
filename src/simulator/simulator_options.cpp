/*
 * Turns the simulator's argument list into SimulatorOptions, one flag at a time, and maps a
 * failure's error kind to an exit code. Each flag that takes a value consumes the next argument,
 * and numbers are range-checked before they are stored. The first missing value, out-of-range
 * number or unknown argument writes its reason to `err` and ends the parse with nothing, so no
 * half-filled options reach the caller. Flags may come in any order, and a later repeat of a flag
 * overwrites the earlier value.
 */
#include "simulator/simulator_options.h"

#include <ostream>
#include <type_traits>

#include "common/paths.h"
#include "common/text.h"

namespace quorvel::simulator {

// Printed by main for --help, and appended to the message for an unknown argument or a flag given
// no value.
const char kSimulatorUsage[] =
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

namespace {

// Converts whole-number text to a long long, or returns nothing when parse_whole_number64 refuses
// it; range checks are left to the caller.
std::optional<long long> number(const char* s) {
    const auto v = parse_whole_number64(s);
    if (!v) return std::nullopt;
    return *v;
}

}  // namespace

std::optional<SimulatorOptions> parse_simulator_arguments(const std::vector<std::string>& args, std::ostream& err) {
    SimulatorOptions o;
    const std::size_t n = args.size();
    for (std::size_t i = 0; i < n; ++i) {
        const std::string& a = args[i];
        // Moves `i` onto the value, so the loop's own increment then skips it; for a flag at the
        // very end, such as a trailing "--seed", it reports "needs a value" and returns null.
        auto value = [&]() -> const char* {
            if (i + 1 >= n) {
                err << "quorvel-gateway-sim: " << a << " needs a value\n" << kSimulatorUsage;
                return nullptr;
            }
            return args[++i].c_str();
        };
        // Bounds are inclusive: "--app-port 70000" is refused as "not a number from 1 to 65535",
        // and "--loss 100" is accepted.
        auto num = [&](long long lo, long long hi) -> std::optional<long long> {
            const char* v = value();
            if (!v) return std::nullopt;
            auto x = number(v);
            if (!x || *x < lo || *x > hi) {
                err << "quorvel-gateway-sim: " << a << " \"" << v << "\" is not a number from " << lo << " to " << hi
                    << "\n";
                return std::nullopt;
            }
            return x;
        };
        // Reads a number into `to`; false ends the parse (the reason is written).
        auto set = [&](auto& to, long long lo, long long hi) {
            auto x = num(lo, hi);
            // `to` is an auto& parameter, so decltype gives a reference type that has to be
            // stripped before the cast. The value is cast only after its range check, so for
            // example "--loss 25" stores 25.0 in the double.
            if (x) to = static_cast<std::remove_reference_t<decltype(to)>>(*x);
            return x.has_value();
        };
        // Builds a path through path_from_utf8, so non-ASCII file names given on the command line
        // keep their characters.
        auto set_path = [&](auto& to) {
            const char* v = value();
            if (v) to = path_from_utf8(v);
            return v != nullptr;
        };
        bool ok = true;
        // Returns at once: the arguments after --help are never read or checked, so "--help
        // --bogus" still shows the usage and exits with 0.
        if (a == "--help" || a == "-h") {
            o.help = true;
            return o;
        } else if (a == "--host") {
            const char* v = value();
            ok = v != nullptr;
            if (v) o.host = v;
        } else if (a == "--job") ok = set_path(o.job);
        else if (a == "--app-port") ok = set(o.config.app_port, 1, 65535);
        else if (a == "--boot-port") ok = set(o.config.boot_port, 1, 65535);
        else if (a == "--boot-port-sec") ok = set(o.config.boot_port_sec, 1, 65535);
        else if (a == "--no-primary") o.config.primary_boot_port_answers = false;
        else if (a == "--memory") ok = set_path(o.memory_file);
        else if (a == "--boot") o.config.start_in_boot = true;
        else if (a == "--timeout-ms") ok = set(o.config.policy.initial_ms, 1, 60000);
        else if (a == "--loss") ok = set(o.loss, 0, 100);
        else if (a == "--dup") ok = set(o.dup, 0, 100);
        else if (a == "--reorder") ok = set(o.reorder, 0, 100);
        else if (a == "--corrupt") ok = set(o.corrupt, 0, 100);
        else if (a == "--seed") ok = set(o.seed, 0, 0xFFFFFFFFLL);
        else if (a == "--exit-after-bytes") ok = set(o.exit_after_bytes, 0, 1LL << 40);
        else if (a == "--pause-after-write-ms") ok = set(o.config.commit_pause_ms, 0, 600000);
        else if (a == "--write-sample-firmware") ok = set_path(o.sample);
        else if (a == "--size") ok = set(o.sample_size, 1, 16 << 20);
        else if (a == "--quiet") o.quiet = true;
        else {
            // Any argument not in the list ends up here, including a bare word that follows a flag
            // which takes no value.
            err << "quorvel-gateway-sim: unknown argument \"" << a << "\"\n" << kSimulatorUsage;
            return std::nullopt;
        }
        // Each helper has already written why it failed, so nothing more is printed here.
        if (!ok) return std::nullopt;
    }
    return o;
}

// A kind that failed_on_input accepts becomes 2; any other kind becomes 1.
int simulator_exit_code(Error::Kind kind) { return failed_on_input(kind) ? 2 : 1; }

}  // namespace quorvel::simulator
