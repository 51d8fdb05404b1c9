// A long run of the poller: 512 read rules at 100 ms Poll Time against a local
// slave (libmodbus's server in a child process) for 10 minutes, reporting
// requests per second, CPU per request and resident memory at the start, every
// minute and at the end. A plain program, not run by ctest:
//   live_long_run [SECONDS]     (default 600)
#include <sys/resource.h>
#include <sys/wait.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "i18n/string_table.h"
#include "live/live_poller.h"
#include "modbus_bench_slave.h"

using namespace quorvel;
using namespace quorvel::live;

namespace {

constexpr int kRules = 512;
constexpr const char* kPollTimeMs = "100";

long rss_kib() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            long kib = 0;
            status >> kib;
            return kib;
        }
        status.ignore(4096, '\n');
    }
    return -1;
}

double cpu_seconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 600;
    int fds[2];
    if (pipe(fds) != 0) return 1;
    const pid_t slave = fork();
    if (slave == 0) {
        close(fds[0]);
        serve(fds[1]);
    }
    close(fds[1]);
    std::uint16_t port = 0;
    if (read(fds[0], &port, sizeof port) != sizeof port) return 1;
    close(fds[0]);

    StringTable texts;
    texts.build_defaults();
    Poller poller(bench_setup(texts, port, kRules, kPollTimeMs), {1000});
    // A window's worker takes a snapshot at most every 100 ms; so does this run.
    poller.start();
    const auto t0 = std::chrono::steady_clock::now();
    const double cpu0 = cpu_seconds();
    const std::uint64_t req0 = poller.requests_done();
    const long rss0 = rss_kib();
    std::printf("start: rss %ld KiB\n", rss0);
    std::uint64_t last_req = req0;
    double last_cpu = cpu0;
    long last_rss = rss0;
    for (int s = 1; s <= seconds; ++s) {
        const auto until = t0 + std::chrono::seconds(s);
        while (std::chrono::steady_clock::now() < until) {
            (void)poller.snapshot();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (s % 60 == 0 || s == seconds) {
            const std::uint64_t req = poller.requests_done();
            const double cpu = cpu_seconds();
            last_rss = rss_kib();
            const auto n = static_cast<double>(req - last_req);
            std::printf("minute %d: %.0f requests/s, %.1f us CPU/request, rss %ld KiB\n", (s + 59) / 60,
                        n / 60.0, n > 0 ? (cpu - last_cpu) * 1e6 / n : 0.0, last_rss);
            std::fflush(stdout);
            last_req = req;
            last_cpu = cpu;
        }
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const auto total = static_cast<double>(poller.requests_done() - req0);
    const double cpu = cpu_seconds() - cpu0;
    poller.stop();
    std::uint64_t failed = 0;
    for (const auto& r : poller.read_stats()) failed += r.requests - r.answers;
    std::printf("total: %.0f s, %.0f requests (%.0f/s, ideal %d/s), %llu failed, %.1f us CPU/request, "
                "rss %ld KiB at start, %ld KiB at end\n",
                wall, total, total / wall, kRules * 1000 / std::atoi(kPollTimeMs),
                static_cast<unsigned long long>(failed), total > 0 ? cpu * 1e6 / total : 0.0, rss0, last_rss);
    kill(slave, SIGTERM);
    waitpid(slave, nullptr, 0);
    return 0;
}
