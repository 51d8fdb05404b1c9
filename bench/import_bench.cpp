// `quorvel-cli import --table read` of the largest project's read rules (512),
// whole process, CPU time per run (user + system), against `cat` of the same
// project's three documents, run by run so the ratio is taken side by side.
// Two files that differ in one cell are imported in turn, so every import
// changes the document and keeps the version it replaces, as a real one does.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.h"
#include "common/atomic_file.h"
#include "largest_project.h"
#include "params/pargen_document.h"
#include "tables/modbus_document.h"
#include "tables/opcua_document.h"
#include "tables/table_csv.h"

using namespace quorvel;
namespace fs = std::filesystem;

namespace {

void BM_ImportReadAgainstCat(benchmark::State& state) {
    const fs::path p = fs::temp_directory_path() / ("quorvel_import_bench_" + std::to_string(::getpid()));
    fs::remove_all(p);
    test::write_largest_project(p);
    ModbusRules rules = test::largest_rules();
    const fs::path a = p.parent_path() / (p.filename().string() + "_a.csv"),
                   b = p.parent_path() / (p.filename().string() + "_b.csv");
    (void)write_file_atomic(a, read_rules_to_csv(rules.Read));
    rules.Read[0].PollTime = rules.Read[0].PollTime == "1000" ? "2000" : "1000";
    (void)write_file_atomic(b, read_rules_to_csv(rules.Read));
    const std::vector<std::string> cat{"cat", (p / ParGen_File_Name).string(),
                                       (p / OPC_UA_Server_File_Name).string(),
                                       (p / ModbusTCPM_SetAccess_File_Name).string()};
    double import_us = 0, cat_us = 0;
    bool turn = false;
    for (auto _ : state) {
        const double before = bench::children_cpu_us();
        turn = !turn;
        if (!bench::run_quiet(
                {QUORVEL_CLI_PATH, "import", p.string(), "--table", "read", (turn ? a : b).string()}))
            state.SkipWithError("quorvel-cli import failed");
        const double middle = bench::children_cpu_us();
        if (!bench::run_quiet(cat)) state.SkipWithError("cat failed");
        import_us += middle - before;
        cat_us += bench::children_cpu_us() - middle;
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["import_cpu_ms"] = import_us / 1000.0 / n;
    state.counters["cat_cpu_ms"] = cat_us / 1000.0 / n;
    state.counters["ratio"] = cat_us > 0 ? import_us / cat_us : 0;
    fs::remove_all(p);
    fs::remove(a);
    fs::remove(b);
}
BENCHMARK(BM_ImportReadAgainstCat)->Unit(benchmark::kMillisecond)->Iterations(300);

}  // namespace

BENCHMARK_MAIN();
