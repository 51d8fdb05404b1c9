// The Live Test poller at saturation against a bare libmodbus read loop, both
// on the live tests' slave (modbus-serial under node) on loopback. Each
// iteration runs the poller (512 rules of 10 registers at 10 ms, more than
// the slave can answer, one connection) for a second, then the bare loop
// (started as its own process) for a second; the ratio of their answers per
// second is the poller's share of what the slave can give.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "live/live_poller.h"
#include "modbus_bench_slave.h"
#include "slave_process.h"

using namespace quorvel;
using namespace quorvel::live;

namespace {

constexpr int kRunMs = 1000;

std::string slave_json() {
    std::string json = "{\"holding\": [";
    for (int i = 0; i < 1000; ++i) json += (i ? "," : "") + std::to_string(i);
    return json + "]}";
}

// The bare loop's answers in kRunMs, or -1 when it failed.
long bare_loop(std::uint16_t port) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const std::string program = QUORVEL_READ_LOOP, port_text = std::to_string(port),
                      ms = std::to_string(kRunMs);
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(port_text.c_str()),
                    const_cast<char*>(ms.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string out;
    char buf[256];
    for (ssize_t n; rc == 0 && (n = read(fds[0], buf, sizeof buf)) > 0;)
        out.append(buf, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    if (rc != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    long answers = 0, failures = 0;
    if (std::sscanf(out.c_str(), "%ld %ld", &answers, &failures) != 2 || failures) return -1;
    return answers;
}

void BM_PollerAgainstLibmodbus(benchmark::State& state) {
    testing::SlaveProcess slave;
    if (!slave.start(slave_json())) {
        state.SkipWithError(slave.skip_reason().c_str());
        return;
    }
    StringTable texts;
    texts.build_defaults();
    double ours = 0, bare = 0;
    for (auto _ : state) {
        Poller poller(bench_setup(texts, slave.port(), 512, "10"));
        const auto t0 = std::chrono::steady_clock::now();
        poller.start();
        std::this_thread::sleep_for(std::chrono::milliseconds(kRunMs));
        const std::uint64_t done = poller.requests_done();
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        poller.stop();
        std::uint64_t answers = 0;
        for (const RuleStats& r : poller.read_stats()) answers += r.answers;
        if (answers + 512 < done) state.SkipWithError("the poller's requests failed");
        ours += static_cast<double>(done) / s;
        const long n = bare_loop(slave.port());
        if (n < 0) {
            state.SkipWithError("the bare libmodbus loop failed");
            break;
        }
        bare += static_cast<double>(n) * 1000.0 / kRunMs;
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["poller_per_s"] = ours / n;
    state.counters["libmodbus_per_s"] = bare / n;
    state.counters["ratio"] = bare > 0 ? ours / bare : 0;
}
BENCHMARK(BM_PollerAgainstLibmodbus)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
