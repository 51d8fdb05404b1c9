#pragma once
// What several benchmarks share: starting a program with its output on
// /dev/null, the CPU time of finished children, an update job on ports of
// the benchmark's own, and the simulator with jobs run against it.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "update/client_runner.h"
#include "update/job_file.h"
#include "update/update_client.h"
#include "update/update_job.h"

namespace quorvel::bench {

// Starts `argv` (looked up on PATH) with stdout and stderr on /dev/null; -1 when it cannot start.
inline pid_t spawn_quiet(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// Waits for `pid`; true when it exited with 0.
inline bool exited_well(pid_t pid) {
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

inline bool run_quiet(const std::vector<std::string>& argv) { return exited_well(spawn_quiet(argv)); }

// User + system CPU of the finished children, in microseconds.
inline double children_cpu_us() {
    rusage u{};
    ::getrusage(RUSAGE_CHILDREN, &u);
    auto us = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_usec);
    };
    return us(u.ru_utime) + us(u.ru_stime);
}

// The job file of `in` with the application, boot and secondary boot ports
// moved to base_port, +1 and +2, so a gateway on the usual ones is not disturbed.
inline update::UpdateJob job_on_ports(const JobFileInput& in, const std::filesystem::path& job_file,
                                      std::uint16_t base_port) {
    std::string text = Compile_XML_Parameter_New_Boot(in);
    auto replace_all = [&](const std::string& from, const std::string& to) {
        for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
    };
    replace_all(">10000<", ">" + std::to_string(base_port) + "<");
    replace_all(">2008<", ">" + std::to_string(base_port + 1) + "<");
    replace_all(">2007<", ">" + std::to_string(base_port + 2) + "<");
    return *update::parse_update_job(text, job_file);
}

inline void stop_process(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

#ifdef QUORVEL_BIN_DIR
// quorvel-gateway-sim on first_port (application), +1 and +2 (boot ports),
// its memory in `memory`, dropping `loss` % of the datagrams each way.
inline pid_t start_simulator(const std::filesystem::path& memory, std::uint16_t first_port, int loss,
                             bool boot = false) {
    const std::filesystem::path sim = std::filesystem::path(QUORVEL_BIN_DIR) / "quorvel-gateway-sim";
    std::vector<std::string> argv{sim.string(),      "--quiet",
                                  "--app-port",      std::to_string(first_port),
                                  "--boot-port",     std::to_string(first_port + 1),
                                  "--boot-port-sec", std::to_string(first_port + 2),
                                  "--memory",        memory.string(),
                                  "--loss",          std::to_string(loss),
                                  "--timeout-ms",    "50"};
    if (boot) argv.push_back("--boot");
    const pid_t pid = spawn_quiet(argv);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    return pid;
}
#endif

// One update job to its end; the first failure says why, since a benchmark
// run is often a tuning run.
inline bool run_job(const update::UpdateJob& job, const std::vector<update::Bytes>& files, int& failures,
                    const std::function<void(const update::ClientEvent&)>& on_event = {}) {
    update::UpdateClient client(job, files);
    if (update::run_client(client, nullptr, on_event)) return true;
    if (!failures) std::fprintf(stderr, "update failed: %s\n", client.verdict().c_str());
    ++failures;
    return false;
}

// A benchmark's loop of one job per iteration against a simulator started
// with `loss`; counts the bytes of the job's files.
#ifdef QUORVEL_BIN_DIR
inline void run_jobs(benchmark::State& state, const update::UpdateJob& job, const std::vector<update::Bytes>& files,
                     const std::filesystem::path& memory, std::uint16_t first_port, int loss) {
    const pid_t sim = start_simulator(memory, first_port, loss);
    std::uint64_t bytes = 0;
    for (const auto& f : files) bytes += f.size();
    int failures = 0;
    for (auto _ : state) run_job(job, files, failures);
    stop_process(sim);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["failures"] = failures;
    if (failures) state.SkipWithError("an update failed");
}
#endif

}  // namespace quorvel::bench
