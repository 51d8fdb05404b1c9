// A whole update over loopback: 512 KiB of firmware, the parameter block and
// a table image, from Ethernet_Update's core to quorvel-gateway-sim, without
// and with 10 % loss (both directions). Reports bytes per second.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "bench_support.h"
#include "common/atomic_file.h"
#include "update/job_file.h"
#include "update/update_job.h"

using namespace quorvel;
using namespace quorvel::update;
namespace fs = std::filesystem;

namespace {

struct Fixture {
    fs::path dir;
    UpdateJob job;
    std::vector<Bytes> files;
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
    }
    ~Fixture() { fs::remove_all(dir); }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_Update(benchmark::State& state) {
    Fixture& f = fixture();
    bench::run_jobs(state, f.job, f.files, f.dir / "memory.bin", f.base_port, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_Update)->Arg(0)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
