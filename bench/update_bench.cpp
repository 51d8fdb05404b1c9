// A whole update over loopback: 512 KiB of firmware, the parameter block and
// a table image, from Ethernet_Update's core to quorvel-gateway-sim, without
// and with 10 % loss (both directions). Reports bytes per second.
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

namespace {

struct Fixture {
    fs::path dir;
    UpdateJob job;
    std::vector<Bytes> files;
    std::uint64_t bytes = 0;
    std::uint16_t base_port;

    Fixture() {
        dir = fs::temp_directory_path() / ("quorvel_update_bench_" + std::to_string(::getpid()));
        fs::create_directories(dir / "MASTER");
        fs::create_directories(dir / "bin");
        auto put = [&](const fs::path& p, const Bytes& b) { (void)write_file_atomic(p, std::string(b.begin(), b.end())); };
        put(dir / "MASTER" / Firmware_File_Name, sample_firmware(512 * 1024));
        Bytes bank1(2048), bank2(40000);
        for (std::size_t i = 0; i < bank1.size(); ++i) bank1[i] = static_cast<std::uint8_t>(i * 13);
        for (std::size_t i = 0; i < bank2.size(); ++i) bank2[i] = static_cast<std::uint8_t>(i * 7 + 1);
        put(dir / "bin" / "bank1.bin", bank1);
        put(dir / "bin" / "bank2.bin", bank2);
        // Ports of their own so a running gateway on the usual ones is not disturbed.
        base_port = static_cast<std::uint16_t>(30000 + ::getpid() % 20000);
        job = bench::job_on_ports({"127.0.0.1", 0, false, dir / "MASTER", dir / "bin"}, dir / Job_File_Name,
                                  base_port);
        files = *load_operation_files(job);
        for (const auto& f : files) bytes += f.size();
    }
    ~Fixture() { fs::remove_all(dir); }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

pid_t start_simulator(const Fixture& f, int loss) {
    const fs::path sim = fs::path(QUORVEL_BIN_DIR) / "quorvel-gateway-sim";
    const std::string app = std::to_string(f.base_port), boot = std::to_string(f.base_port + 1),
                      sec = std::to_string(f.base_port + 2), memory = (f.dir / "memory.bin").string(),
                      loss_text = std::to_string(loss);
    const pid_t pid = fork();
    if (pid == 0) {
        execl(sim.c_str(), sim.c_str(), "--quiet", "--app-port", app.c_str(), "--boot-port", boot.c_str(),
              "--boot-port-sec", sec.c_str(), "--memory", memory.c_str(), "--loss", loss_text.c_str(), "--timeout-ms",
              "50", static_cast<char*>(nullptr));
        _exit(127);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    return pid;
}

void BM_Update(benchmark::State& state) {
    Fixture& f = fixture();
    const int loss = static_cast<int>(state.range(0));
    const pid_t sim = start_simulator(f, loss);
    int failures = 0;
    for (auto _ : state) {
        UpdateClient client(f.job, f.files);
        if (!run_update(client, nullptr, {})) {
            // Says why, since a benchmark run is often a tuning run.
            if (!failures) std::fprintf(stderr, "update failed: %s\n", client.verdict().c_str());
            ++failures;
        }
    }
    kill(sim, SIGTERM);
    waitpid(sim, nullptr, 0);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.bytes));
    state.counters["failures"] = failures;
    if (failures) state.SkipWithError("an update failed");
}
BENCHMARK(BM_Update)->Arg(0)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
