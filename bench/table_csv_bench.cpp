// CSV import of the largest tables (512 read and 512 write rules, 250
// variables), every row through the cell rules and the table's check, and
// the export of the same tables.
#include <benchmark/benchmark.h>

#include "../tests/tables/largest_tables_csv.h"
#include "tables/table_csv.h"

using namespace quorvel;

namespace {

struct Files {
    std::string variables, read, write;
};

// Built once on first call as a function-local static, so producing the CSV inputs by export is
// never timed and all runs share the same text.
const Files& files() {
    static const Files f = [] {
        const ModbusRules rules = test::largest_csv_rules();
        return Files{variables_to_csv(test::largest_csv_variables()), read_rules_to_csv(rules.Read),
                     write_rules_to_csv(rules.Write)};
    }();
    return f;
}

void BM_ImportAllTables(benchmark::State& state) {
    const Files& f = files();
    for (auto _ : state) {
        // Each iteration parses all three tables from scratch; a refused import marks the run as
        // an error.
        auto v = import_variables_csv(f.variables, {}, false);
        auto r = import_read_rules_csv(f.read, {}, false);
        auto w = import_write_rules_csv(f.write, {}, false);
        if (!v.ok() || !r.ok() || !w.ok()) state.SkipWithError("import refused");
        // Keeps the imported rows in use so the imports cannot be optimized away.
        benchmark::DoNotOptimize(v.rows.data());
        benchmark::DoNotOptimize(r.rows.data());
        benchmark::DoNotOptimize(w.rows.data());
    }
    // A fixed count, 250 variables plus 512 read and 512 write rules = 1274, not taken from the
    // imported rows.
    state.counters["rows"] = 250 + 512 + 512;
}
BENCHMARK(BM_ImportAllTables)->Unit(benchmark::kMillisecond);

void BM_ExportAllTables(benchmark::State& state) {
    // The tables are built once before the loop, so only the three exports are timed.
    const auto vars = test::largest_csv_variables();
    const ModbusRules rules = test::largest_csv_rules();
    for (auto _ : state) {
        std::string a = variables_to_csv(vars), b = read_rules_to_csv(rules.Read),
                    c = write_rules_to_csv(rules.Write);
        benchmark::DoNotOptimize(a.data());
        benchmark::DoNotOptimize(b.data());
        benchmark::DoNotOptimize(c.data());
    }
}
BENCHMARK(BM_ExportAllTables)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
