// The lossless windowed transfer side by side with atftp: 992 KiB of firmware
// written to quorvel-gateway-sim and read back (the updater's firmware-only
// job with read-back), against atftp (blksize 1428, windowsize 16) putting the
// same bytes to a simulator in boot mode and getting them back; and the same
// job with 10 % of the datagrams dropped each way. Each iteration runs all
// three, so the ratios are taken on the same machine at the same moment.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string_view>

#include "bench_support.h"
#include "common/atomic_file.h"
#include "update/job_file.h"
#include "update/update_job.h"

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
    UpdateJob loss_job;  // the same job on the ports of a simulator that drops datagrams
    std::uint16_t base_port;
    std::uint16_t atftp_port, loss_port;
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
        loss_port = static_cast<std::uint16_t>(base_port + 6);
        const JobFileInput in{"127.0.0.1", 1, true, dir / "MASTER", dir / "bin"};
        job = bench::job_on_ports(in, dir / Job_File_Name, base_port);
        loss_job = bench::job_on_ports(in, dir / Job_File_Name, loss_port);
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

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// The two transfers of a job, timed from its events: the write from its
// request to the acknowledgement of its last byte, the read-back from its
// request to the last block. What is left is what atftp has no part in:
// entering boot mode, the CRCs, the CSS write and the return to the application.
struct TransferClock {
    std::uint64_t size = 0;
    Clock::time_point write_start{}, read_start{};
    bool write_done = false;
    double seconds = 0;
    void operator()(const ClientEvent& e) {
        const auto now = Clock::now();
        if (e.kind == ClientEvent::Kind::Progress) {
            if (!write_done && e.done >= size && write_start != Clock::time_point{}) {
                seconds += std::chrono::duration<double>(now - write_start).count();
                write_done = true;
            }
            return;
        }
        if (e.kind != ClientEvent::Kind::Log) return;
        const std::string_view t = e.text;
        if (t.starts_with("write ")) write_start = now;
        else if (t.starts_with("read back and compared")) seconds += std::chrono::duration<double>(now - read_start).count();
        else if (t.starts_with("read back ")) read_start = now;
    }
};

void BM_FirmwareAgainstAtftp(benchmark::State& state) {
    if (!fs::exists("/usr/bin/atftp")) {
        state.SkipWithError("atftp is not installed");
        return;
    }
    Fixture& f = fixture();
    const pid_t ours_sim = bench::start_simulator(f.dir / "memory.bin", f.base_port, 0);
    const pid_t atftp_sim = bench::start_simulator(f.dir / "memory-atftp.bin", f.atftp_port, 0, true);
    const pid_t loss_sim = bench::start_simulator(f.dir / "memory-loss.bin", f.loss_port, 10);
    const std::string local = (f.dir / "MASTER" / Firmware_File_Name).string(),
                      got = (f.dir / "atftp.bin").string(), port = std::to_string(f.atftp_port + 1);
    double ours_s = 0, transfers_s = 0, atftp_s = 0, loss_s = 0;
    int failures = 0;
    for (auto _ : state) {
        TransferClock clock{f.files.at(0).size()};
        auto t = Clock::now();
        bench::run_job(f.job, f.files, failures, std::ref(clock));
        ours_s += seconds_since(t);
        transfers_s += clock.seconds;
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
        t = Clock::now();
        bench::run_job(f.loss_job, f.files, failures);
        loss_s += seconds_since(t);
    }
    bench::stop_process(ours_sim);
    bench::stop_process(atftp_sim);
    bench::stop_process(loss_sim);
    const auto n = static_cast<double>(state.iterations());
    const double bytes = 2.0 * static_cast<double>(kFirmwareBytes);
    state.counters["ours_ms"] = 1000 * ours_s / n;
    state.counters["ours_transfers_ms"] = 1000 * transfers_s / n;
    state.counters["atftp_ms"] = 1000 * atftp_s / n;
    state.counters["loss_ms"] = 1000 * loss_s / n;
    state.counters["ours_MBps"] = bytes * n / ours_s / 1e6;
    state.counters["atftp_MBps"] = bytes * n / atftp_s / 1e6;
    state.counters["ratio"] = atftp_s > 0 ? ours_s / atftp_s : 0;
    state.counters["transfers_ratio"] = atftp_s > 0 ? transfers_s / atftp_s : 0;
    state.counters["loss_ratio"] = ours_s > 0 ? loss_s / ours_s : 0;
    state.counters["failures"] = failures;
    if (failures) state.SkipWithError("a transfer failed");
}
BENCHMARK(BM_FirmwareAgainstAtftp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(15);

}  // namespace

BENCHMARK_MAIN();
