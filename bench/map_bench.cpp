// The data map of the largest project the editors can save (512 read and 512
// write rules, 250 variables): from the saved documents, as `quorvel-cli map`
// computes it, from the editors' rows, as the window recomputes it on an edit,
// and the whole verb with its JSON output.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "app/cli.h"
#include "largest_project.h"
#include "map/data_map.h"

using namespace quorvel;
namespace fs = std::filesystem;

namespace {

const fs::path& project() {
    static const fs::path dir = [] {
        const fs::path d = fs::temp_directory_path() / ("quorvel_map_bench_" + std::to_string(::getpid()));
        fs::remove_all(d);
        test::write_largest_project(d);
        return d;
    }();
    return dir;
}

void BM_MapProject(benchmark::State& state) {
    for (auto _ : state) {
        auto m = map::map_project(project());
        benchmark::DoNotOptimize(m);
    }
}
BENCHMARK(BM_MapProject)->Unit(benchmark::kMillisecond);

void BM_MapEditorRows(benchmark::State& state) {
    const ModbusRules rules = test::largest_rules();
    const auto vars = test::largest_variables();
    for (auto _ : state) {
        auto m = map::build_map(rules, vars);
        benchmark::DoNotOptimize(m);
    }
}
BENCHMARK(BM_MapEditorRows)->Unit(benchmark::kMillisecond);

void BM_CliMapJson(benchmark::State& state) {
    for (auto _ : state) {
        std::ostringstream out, err;
        cli::Context c{{project().string(), "--json"}, out, err, fs::temp_directory_path()};
        benchmark::DoNotOptimize(cli::run_verb("map", c));
    }
}
BENCHMARK(BM_CliMapJson)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(project());
    return 0;
}
