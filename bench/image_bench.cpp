// Building the images of the largest project the editors can save: 512 read
// and 512 write rules, 250 variables with 30-character names, an NTP server.
// Reports time per build and the process's peak resident memory.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fcntl.h>
#include <sstream>
#include <string>
#include <vector>

#include "app/cli.h"
#include "bench_support.h"
#include "image/image_compiler.h"
#include "params/pargen_document.h"
#include "tables/modbus_document.h"
#include "tables/opcua_document.h"
#include "largest_project.h"

using namespace quorvel;
namespace fs = std::filesystem;

namespace {

fs::path largest_project() {
    static const fs::path dir = [] {
        const fs::path d = fs::temp_directory_path() / ("quorvel_image_bench_" + std::to_string(::getpid()));
        fs::remove_all(d);
        test::write_largest_project(d);
        return d;
    }();
    return dir;
}

void report_peak_memory(benchmark::State& state) {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_kB"] = static_cast<double>(usage.ru_maxrss);
}

// Reading the three documents and compiling both images, nothing written.
void BM_BuildImages(benchmark::State& state) {
    const fs::path project = largest_project();
    std::size_t bank2 = 0;
    for (auto _ : state) {
        auto images = image::Build_Images(project);
        if (!images) state.SkipWithError(images.message().c_str());
        bank2 = images->bank2.size();
        benchmark::DoNotOptimize(images);
    }
    state.counters["bank2_bytes"] = static_cast<double>(bank2);
    report_peak_memory(state);
}

// What `quorvel-cli build` does: build, then save the pair (with fsync).
void BM_CliBuild(benchmark::State& state) {
    const fs::path project = largest_project();
    for (auto _ : state) {
        std::ostringstream out, err;
        cli::Context c{{project.string()}, out, err, project};
        if (cli::run_verb("build", c) != 0) state.SkipWithError(err.str().c_str());
    }
    report_peak_memory(state);
}

// The whole process, start-up included: CPU time of the child per run
// (user + system), against `cat` reading the same three documents.
void child_cpu_benchmark(benchmark::State& state, const std::vector<std::string>& argv) {
    rusage before{}, after{};
    ::getrusage(RUSAGE_CHILDREN, &before);
    for (auto _ : state)
        if (!bench::run_quiet(argv)) state.SkipWithError(("failed: " + argv[0]).c_str());
    ::getrusage(RUSAGE_CHILDREN, &after);
    auto us = [](const timeval& t) { return t.tv_sec * 1e6 + t.tv_usec; };
    const double cpu = us(after.ru_utime) - us(before.ru_utime) + us(after.ru_stime) - us(before.ru_stime);
    state.counters["child_cpu_ms"] = cpu / 1000.0 / static_cast<double>(state.iterations());
}

// Both in turn, run by run, so the ratio is taken side by side: on a busy
// host, separate runs minutes apart measure different machines.
void BM_CliBuildAgainstCat(benchmark::State& state) {
    const fs::path p = largest_project();
    const std::vector<std::string> build{QUORVEL_CLI_PATH, "build", p.string()};
    const std::vector<std::string> cat{"cat", (p / ParGen_File_Name).string(),
                                       (p / OPC_UA_Server_File_Name).string(),
                                       (p / ModbusTCPM_SetAccess_File_Name).string()};
    auto cpu_us = [] {
        rusage u{};
        ::getrusage(RUSAGE_CHILDREN, &u);
        auto us = [](const timeval& t) { return t.tv_sec * 1e6 + t.tv_usec; };
        return us(u.ru_utime) + us(u.ru_stime);
    };
    double build_us = 0, cat_us = 0;
    for (auto _ : state) {
        const double before = cpu_us();
        if (!bench::run_quiet(build)) state.SkipWithError("quorvel-cli build failed");
        const double middle = cpu_us();
        if (!bench::run_quiet(cat)) state.SkipWithError("cat failed");
        build_us += middle - before;
        cat_us += cpu_us() - middle;
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["build_cpu_ms"] = build_us / 1000.0 / n;
    state.counters["cat_cpu_ms"] = cat_us / 1000.0 / n;
    state.counters["ratio"] = cat_us > 0 ? build_us / cat_us : 0;
}

void BM_CliBuildProcess(benchmark::State& state) {
    child_cpu_benchmark(state, {QUORVEL_CLI_PATH, "build", largest_project().string()});
}

void BM_CatProcess(benchmark::State& state) {
    const fs::path p = largest_project();
    child_cpu_benchmark(state, {"cat", (p / ParGen_File_Name).string(), (p / OPC_UA_Server_File_Name).string(),
                                (p / ModbusTCPM_SetAccess_File_Name).string()});
}

}  // namespace

BENCHMARK(BM_BuildImages)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CliBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CliBuildProcess)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CatProcess)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CliBuildAgainstCat)->Unit(benchmark::kMillisecond)->Iterations(2000);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(largest_project());
    return 0;
}
