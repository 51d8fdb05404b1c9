// UI event latency of the Live Test window while 512 read rules poll one slave
// at 10 ms Poll Time, and the poller's CPU use at that load. The slave is
// libmodbus's own server in a child process on loopback.
#include <benchmark/benchmark.h>
#include <modbus.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "common/recording_messenger.h"
#include "live/live_window.h"
#include "state/app_state.h"
#include "modbus_bench_slave.h"

using namespace quorvel;
using namespace quorvel::live;

namespace {

constexpr int kRules = 512;

pid_t g_slave = -1;
uint16_t g_port = 0;

double cpu_seconds(clockid_t id) {
    timespec t{};
    clock_gettime(id, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

LiveSetup setup_512(const StringTable& texts) { return bench_setup(texts, g_port, kRules, "10"); }

void BM_UiEventLatencyWhilePolling(benchmark::State& state) {
    AppState app;
    app.String_Table.build_defaults();
    RecordingMessenger messenger;
    const LiveSetup setup = setup_512(app.String_Table);
    LiveTestWindow w(app, messenger, [&] { return setup; }, 1000);
    w.show();
    w.start();
    // Let the poller reach its pace before measuring.
    QElapsedTimer warm;
    warm.start();
    while (warm.elapsed() < 1000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

    const auto requests_now = [&] {
        std::uint64_t n = 0;
        if (const Snapshot* s = w.shown())
            for (const auto& r : s->read) n += r.requests;
        return n;
    };
    const std::uint64_t requests_before = requests_now();
    const double proc0 = cpu_seconds(CLOCK_PROCESS_CPUTIME_ID), ui0 = cpu_seconds(CLOCK_THREAD_CPUTIME_ID);
    const auto wall0 = std::chrono::steady_clock::now();
    double worst_ms = 0;
    for (auto _ : state) {
        // A queued call stands for a user event: the time until the UI thread gets to it.
        const auto t0 = std::chrono::steady_clock::now();
        std::chrono::steady_clock::time_point t1{};
        QMetaObject::invokeMethod(qApp, [&] { t1 = std::chrono::steady_clock::now(); }, Qt::QueuedConnection);
        while (t1 == std::chrono::steady_clock::time_point{}) QCoreApplication::processEvents(QEventLoop::AllEvents);
        const double s = std::chrono::duration<double>(t1 - t0).count();
        worst_ms = std::max(worst_ms, s * 1000);
        state.SetIterationTime(s);
        // Between events the window runs as usual.
        QElapsedTimer idle;
        idle.start();
        while (idle.elapsed() < 5) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    const double proc = cpu_seconds(CLOCK_PROCESS_CPUTIME_ID) - proc0;
    const double ui = cpu_seconds(CLOCK_THREAD_CPUTIME_ID) - ui0;
    w.stop();
    state.counters["worst_ms"] = worst_ms;
    state.counters["requests_per_s"] = static_cast<double>(requests_now() - requests_before) / wall;
    state.counters["poller_cpu_pct"] = 100.0 * (proc - ui) / wall;
    state.counters["ui_cpu_pct"] = 100.0 * ui / wall;
}
BENCHMARK(BM_UiEventLatencyWhilePolling)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(400);

}  // namespace

int main(int argc, char** argv) {
    int fds[2];
    if (pipe(fds) != 0) return 1;
    g_slave = fork();
    if (g_slave == 0) {
        close(fds[0]);
        serve(fds[1]);
    }
    close(fds[1]);
    if (read(fds[0], &g_port, sizeof g_port) != sizeof g_port) return 1;
    close(fds[0]);
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    kill(g_slave, SIGTERM);
    waitpid(g_slave, nullptr, 0);
    return 0;
}
