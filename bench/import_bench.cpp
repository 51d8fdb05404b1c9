// `quorvel-cli import --table read` of the largest project's read rules (512),
// whole process, CPU time per run (user + system), against `cat` of the same
// project's three documents, run by run so the ratio is taken side by side.
// Two files that differ in one cell are imported in turn, so every import
// changes the document and keeps the version it replaces, as a real one does.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/atomic_file.h"
#include "params/pargen_document.h"
#include "tables/modbus_document.h"
#include "tables/opcua_document.h"
#include "tables/table_csv.h"
#include "largest_project.h"

using namespace quorvel;
namespace fs = std::filesystem;

namespace {

bool run_process(const std::vector<std::string>& argv) {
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
    int status = 0;
    return rc == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double children_cpu_us() {
    rusage u{};
    ::getrusage(RUSAGE_CHILDREN, &u);
    auto us = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_usec); };
    return us(u.ru_utime) + us(u.ru_stime);
}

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
    const std::vector<std::string> cat{"cat", (p / ParGen_File_Name).string(), (p / OPC_UA_Server_File_Name).string(),
                                       (p / ModbusTCPM_SetAccess_File_Name).string()};
    double import_us = 0, cat_us = 0;
    bool turn = false;
    for (auto _ : state) {
        const double before = children_cpu_us();
        turn = !turn;
        if (!run_process({QUORVEL_CLI_PATH, "import", p.string(), "--table", "read", (turn ? a : b).string()}))
            state.SkipWithError("quorvel-cli import failed");
        const double middle = children_cpu_us();
        if (!run_process(cat)) state.SkipWithError("cat failed");
        import_us += middle - before;
        cat_us += children_cpu_us() - middle;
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
