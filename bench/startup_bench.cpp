// Start-up of the configurator against a bare Qt program with a window of the same
// size and one button (bare_window), each started as a fresh process in turn: the
// time from starting the process to the main window's first paint, and the memory
// with both table editors shown over the largest project against the bare window.
// Both report through the same probe (QUORVEL_FIRST_PAINT_PROBE). Both are shown
// on an X display, as a user sees them: the one in DISPLAY, or else an Xvfb the
// benchmark starts; QT_QPA_PLATFORM=offscreen measures without any display.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "largest_project.h"

namespace fs = std::filesystem;

namespace {

// A portable program folder of its own: the configurator copied in (it keeps its
// settings and projects beside itself), the languages, and the largest project
// named as the last one, so the editors open it.
struct ProgramFolder {
    fs::path dir = fs::temp_directory_path() / ("quorvel_startup_bench_" + std::to_string(::getpid()));
    fs::path exe = dir / "quorvel";
    ProgramFolder() {
        fs::remove_all(dir);
        fs::create_directories(dir);
        fs::copy_file(QUORVEL_GUI_PATH, exe);
        fs::copy(fs::path(QUORVEL_BIN_DIR) / "LANGUAGE", dir / "LANGUAGE", fs::copy_options::recursive);
        quorvel::test::write_largest_project(dir / "PROJECTS" / "Plant");
        std::ofstream(dir / "Quorvel.xml") << "<Conf_Settings><lastproj><projectname>Plant</projectname>"
                                              "</lastproj></Conf_Settings>";
    }
    ~ProgramFolder() { fs::remove_all(dir); }
};

struct Report {
    bool ok = false;
    double first_paint_ms = 0;
    double rss_mb = 0;
    double peak_mb = 0;
};

// Starts `program` with the probe set to `mode` and reads its one line.
Report run_probe(const std::string& program, const char* mode) {
    int out[2];
    if (pipe(out) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    setenv("QUORVEL_FIRST_PAINT_PROBE", mode, 1);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    pid_t pid = 0;
    const auto started = std::chrono::steady_clock::now();
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string line;
    char buf[256];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) line.append(buf, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    if (rc != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    long long painted_ns = 0;
    long rss_kib = 0, peak_kib = 0;
    std::istringstream in(line);
    if (!(in >> painted_ns >> rss_kib >> peak_kib)) return {};
    Report r;
    r.ok = true;
    r.first_paint_ms = (painted_ns - std::chrono::nanoseconds(started.time_since_epoch()).count()) / 1e6;
    r.rss_mb = rss_kib / 1024.0;
    r.peak_mb = peak_kib / 1024.0;
    return r;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// An X server of the benchmark's own while it runs, when there is no display.
struct Display {
    pid_t xvfb = -1;
    Display() {
        if (std::getenv("DISPLAY") || std::getenv("QT_QPA_PLATFORM")) return;
        int fd[2];
        if (pipe(fd) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fd[0]);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const std::string display_fd = std::to_string(fd[1]);
        const char* argv[] = {"Xvfb", "-displayfd", display_fd.c_str(), "-screen", "0", "1280x1024x24",
                              "-nolisten", "tcp", nullptr};
        if (posix_spawnp(&xvfb, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ) != 0) xvfb = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fd[1]);
        // Xvfb writes its display number once it accepts clients.
        std::string number;
        char c;
        while (xvfb > 0 && read(fd[0], &c, 1) == 1 && c != '\n') number += c;
        close(fd[0]);
        if (!number.empty())
            setenv("DISPLAY", (":" + number).c_str(), 1);
        else  // no X server here: measure offscreen
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    ~Display() {
        if (xvfb <= 0) return;
        kill(xvfb, SIGTERM);
        waitpid(xvfb, nullptr, 0);
        unsetenv("DISPLAY");
    }
    static const char* platform() { return std::getenv("QT_QPA_PLATFORM") ? "offscreen" : "X display"; }
};

// Process start to the main window's first paint, ours and the bare window in turn.
void BM_FirstPaintAgainstBareWindow(benchmark::State& state) {
    Display display;
    state.SetLabel(Display::platform());
    ProgramFolder folder;
    // Once each unmeasured: the first start fills the system's caches (fonts, libraries).
    run_probe(folder.exe, "paint");
    run_probe(QUORVEL_BARE_WINDOW_PATH, "paint");
    std::vector<double> ours, bare;
    for (auto _ : state) {
        const Report a = run_probe(folder.exe, "paint");
        const Report b = run_probe(QUORVEL_BARE_WINDOW_PATH, "paint");
        if (!a.ok || !b.ok) return state.SkipWithError("a program did not report its first paint");
        ours.push_back(a.first_paint_ms);
        bare.push_back(b.first_paint_ms);
    }
    state.counters["ours_ms"] = median(ours);
    state.counters["bare_ms"] = median(bare);
    state.counters["ratio"] = median(bare) > 0 ? median(ours) / median(bare) : 0;
}
BENCHMARK(BM_FirstPaintAgainstBareWindow)->Unit(benchmark::kMillisecond)->Iterations(40)->UseRealTime();

// Resident memory once both table editors have painted over the largest project,
// against the bare window once it has painted.
void BM_MemoryWithEditorsAgainstBareWindow(benchmark::State& state) {
    Display display;
    state.SetLabel(Display::platform());
    ProgramFolder folder;
    std::vector<double> ours, ours_peak, bare;
    for (auto _ : state) {
        const Report a = run_probe(folder.exe, "editors");
        const Report b = run_probe(QUORVEL_BARE_WINDOW_PATH, "paint");
        if (!a.ok || !b.ok) return state.SkipWithError("a program did not report its first paint");
        ours.push_back(a.rss_mb);
        ours_peak.push_back(a.peak_mb);
        bare.push_back(b.rss_mb);
    }
    state.counters["ours_rss_mb"] = median(ours);
    state.counters["ours_peak_mb"] = median(ours_peak);
    state.counters["bare_rss_mb"] = median(bare);
    state.counters["ratio"] = median(bare) > 0 ? median(ours) / median(bare) : 0;
}
BENCHMARK(BM_MemoryWithEditorsAgainstBareWindow)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
