// The lossless windowed transfer side by side with atftp: 992 KiB of firmware
// written to quorvel-gateway-sim and read back (the updater's firmware-only
// job with read-back), against atftp (blksize 1428, windowsize 16) putting the
// same bytes to a simulator in boot mode and getting them back. Each iteration
// runs both, so the ratio is taken on the same machine at the same moment.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "bench_support.h"
#include "common/atomic_file.h"
#include "update/job_file.h"
#include "update/update_job.h"
#include "updater/update_runner.h"

using namespace quorvel;
using namespace quorvel::update;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::size_t kFirmwareBytes = 992 * 1024;

struct Fixture {
    fs::path dir;
    UpdateJob job;
    std::vector<Bytes> files;
    std::uint16_t base_port;
    std::uint16_t atftp_port;
    std::string remote_put, remote_get;

    Fixture() {
        dir = fs::temp_directory_path() / ("quorvel_transfer_bench_" + std::to_string(::getpid()));
        fs::create_directories(dir / "MASTER");
        fs::create_directories(dir / "bin");
        const Bytes firmware = sample_firmware(kFirmwareBytes);
        (void)write_file_atomic(dir / "MASTER" / Firmware_File_Name,
                                std::string(firmware.begin(), firmware.end()));
        // Ports of their own so a running gateway on the usual ones is not disturbed.
        base_port = static_cast<std::uint16_t>(30000 + ::getpid() % 20000);
        atftp_port = static_cast<std::uint16_t>(base_port + 3);
        job = bench::job_on_ports({"127.0.0.1", 1, true, dir / "MASTER", dir / "bin"}, dir / Job_File_Name,
                                  base_port);
        files = *load_operation_files(job);
        // The same region the job writes, by the names the boot loader serves.
        const JobOperation& op = job.operations.at(0);
        remote_put = region_file_name({op.memory_type, op.bank_type, op.start_address, std::nullopt});
        remote_get = region_file_name(
            {op.memory_type, op.bank_type, op.start_address, static_cast<std::uint32_t>(files.at(0).size())});
    }
    ~Fixture() { fs::remove_all(dir); }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

pid_t start_simulator(const Fixture& f, int loss, bool boot, std::uint16_t first_port, const char* memory) {
    const fs::path sim = fs::path(QUORVEL_BIN_DIR) / "quorvel-gateway-sim";
    std::vector<std::string> argv{sim.string(),      "--quiet",
                                  "--app-port",      std::to_string(first_port),
                                  "--boot-port",     std::to_string(first_port + 1),
                                  "--boot-port-sec", std::to_string(first_port + 2),
                                  "--memory",        (f.dir / memory).string(),
                                  "--loss",          std::to_string(loss),
                                  "--timeout-ms",    "50"};
    if (boot) argv.push_back("--boot");
    const pid_t pid = bench::spawn_quiet(argv);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    return pid;
}

void stop(pid_t pid) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// Ours against atftp, iteration by iteration, lossless.
void BM_FirmwareAgainstAtftp(benchmark::State& state) {
    if (!fs::exists("/usr/bin/atftp")) {
        state.SkipWithError("atftp is not installed");
        return;
    }
    Fixture& f = fixture();
    const pid_t ours_sim = start_simulator(f, 0, false, f.base_port, "memory.bin");
    const pid_t atftp_sim = start_simulator(f, 0, true, f.atftp_port, "memory-atftp.bin");
    const std::string local = (f.dir / "MASTER" / Firmware_File_Name).string(),
                      got = (f.dir / "atftp.bin").string(), port = std::to_string(f.atftp_port + 1);
    double ours_s = 0, atftp_s = 0;
    int failures = 0;
    for (auto _ : state) {
        auto t = Clock::now();
        UpdateClient client(f.job, f.files);
        if (!run_update(client, nullptr, {})) {
            if (!failures) std::fprintf(stderr, "update failed: %s\n", client.verdict().c_str());
            ++failures;
        }
        ours_s += seconds_since(t);
        t = Clock::now();
        auto atftp = [&](const char* way, const std::string& file, const std::string& remote) {
            return bench::run_quiet({"/usr/bin/atftp", "--option", "blksize 1428", "--option",
                                     "windowsize 16", way, "-l", file, "-r", remote, "127.0.0.1", port});
        };
        const bool put = atftp("-p", local, f.remote_put);
        const bool get = put && atftp("-g", got, f.remote_get);
        atftp_s += seconds_since(t);
        if (!put || !get) {
            if (!failures) std::fprintf(stderr, "atftp %s failed\n", put ? "get" : "put");
            ++failures;
        }
    }
    stop(ours_sim);
    stop(atftp_sim);
    const auto n = static_cast<double>(state.iterations());
    const double bytes = 2.0 * static_cast<double>(kFirmwareBytes);
    state.counters["ours_ms"] = 1000 * ours_s / n;
    state.counters["atftp_ms"] = 1000 * atftp_s / n;
    state.counters["ours_MBps"] = bytes * n / ours_s / 1e6;
    state.counters["atftp_MBps"] = bytes * n / atftp_s / 1e6;
    state.counters["ratio"] = atftp_s > 0 ? ours_s / atftp_s : 0;
    state.counters["failures"] = failures;
    if (failures) state.SkipWithError("a transfer failed");
}
BENCHMARK(BM_FirmwareAgainstAtftp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// The same job alone, lossless and with 10 % loss in both directions: the
// loss costs must stay within 2.5 times the lossless time.
void BM_Firmware(benchmark::State& state) {
    Fixture& f = fixture();
    const int loss = static_cast<int>(state.range(0));
    const pid_t sim = start_simulator(f, loss, false, f.base_port, "memory.bin");
    int failures = 0;
    for (auto _ : state) {
        UpdateClient client(f.job, f.files);
        if (!run_update(client, nullptr, {})) {
            if (!failures) std::fprintf(stderr, "update failed: %s\n", client.verdict().c_str());
            ++failures;
        }
    }
    stop(sim);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * 2 * kFirmwareBytes));
    state.counters["failures"] = failures;
    if (failures) state.SkipWithError("an update failed");
}
BENCHMARK(BM_Firmware)->Arg(0)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
