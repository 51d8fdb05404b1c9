#include "live/cli_live.h"

#include <atomic>
#include <csignal>
#include <filesystem>
#include <system_error>
#include <thread>

#include "common/paths.h"
#include "common/text.h"
#include "i18n/string_table.h"
#include "live/live_poller.h"
#include "live/live_report.h"

namespace quorvel::cli {
namespace fs = std::filesystem;

namespace {

constexpr const char* kUsage =
    "poll PROJECT_DIR [--once] [--json] [--rule N] [--timeout MS] [--cycles N] [--allow-write]";

// Reports come at most this often when polling goes on.
constexpr auto kReportEvery = std::chrono::seconds(1);

std::atomic<bool> g_interrupted{false};
extern "C" void on_interrupt(int) { g_interrupted = true; }

int usage(Context& c) {
    c.err << "usage: quorvel-cli " << kUsage << "\n";
    return 2;
}

}  // namespace

int poll(Context& c) {
    bool once = false, json = false, allow_write = false;
    std::optional<int> rule_row;
    std::optional<std::uint32_t> timeout;
    std::optional<std::uint64_t> cycles;
    std::optional<fs::path> project;
    for (std::size_t i = 0; i < c.args.size(); ++i) {
        const std::string& a = c.args[i];
        auto number = [&](std::int64_t min) -> std::optional<std::int64_t> {
            if (i + 1 >= c.args.size()) return std::nullopt;
            const auto n = parse_whole_number(c.args[++i]);
            if (!n || *n < min) return std::nullopt;
            return *n;
        };
        if (a == "--once") {
            once = true;
        } else if (a == "--json") {
            json = true;
        } else if (a == "--allow-write") {
            allow_write = true;
        } else if (a == "--rule") {
            const auto n = number(1);
            if (!n) return usage(c);
            rule_row = static_cast<int>(*n);
        } else if (a == "--timeout") {
            const auto n = number(1);
            if (!n) return usage(c);
            timeout = static_cast<std::uint32_t>(*n);
        } else if (a == "--cycles") {
            const auto n = number(1);
            if (!n) return usage(c);
            cycles = static_cast<std::uint64_t>(*n);
        } else if (a.starts_with("-") || project) {
            return usage(c);
        } else {
            project = path_from_utf8(a);
        }
    }
    if (!project) return usage(c);
    std::error_code ec;
    if (!fs::is_directory(*project, ec)) {
        c.err << "quorvel-cli: \"" << utf8_of(*project) << "\" is not a project folder\n";
        return 1;
    }
    StringTable texts;
    texts.build_defaults();
    std::uint32_t project_timeout = 1000;
    auto setup = live::load_project_setup(*project, texts, &project_timeout);
    if (!setup) {
        c.err << "quorvel-cli: " << setup.message() << "\n";
        return 1;
    }
    if (rule_row) {
        std::erase_if(setup->read, [&](const live::LiveRule& r) { return r.row != *rule_row; });
        if (setup->read.empty()) {
            c.err << "quorvel-cli: read rule " << *rule_row << " is not an enabled rule of the project\n";
            return 1;
        }
        // A single rule under test: its writes stay out unless asked for.
    }
    if (!allow_write) setup->write.clear();

    live::Poller poller(std::move(*setup), {timeout.value_or(project_timeout)});
    std::uint64_t cycle = 0;
    auto report = [&] {
        ++cycle;
        const live::Snapshot s = poller.snapshot();
        c.out << (json ? live::report_json(texts, s, cycle) : live::report_lines(texts, s));
        c.out.flush();
    };
    auto send_writes = [&] {
        for (std::size_t i = 0; i < poller.setup().write.size(); ++i)
            if (poller.setup().write[i].problem.empty()) (void)poller.write_once(i);
    };

    if (once) {
        poller.poll_all();
        if (allow_write) send_writes();
        report();
        const auto& rules = poller.setup().read;
        for (std::size_t i = 0; i < rules.size(); ++i)
            if (!rules[i].problem.empty() || poller.read_stats()[i].answers == 0) return 1;
        return 0;
    }

    g_interrupted = false;
    auto previous = std::signal(SIGINT, on_interrupt);
    auto last_report = live::Clock::now();
    if (allow_write) send_writes();
    while (!g_interrupted) {
        const auto now = live::Clock::now();
        poller.poll_due(now);
        if (live::Clock::now() - last_report >= kReportEvery) {
            if (allow_write) send_writes();
            report();
            last_report = live::Clock::now();
            if (cycles && cycle >= *cycles) break;
        }
        const auto wake = std::min(poller.next_due(), last_report + kReportEvery);
        std::this_thread::sleep_until(std::min(wake, live::Clock::now() + std::chrono::milliseconds(100)));
    }
    std::signal(SIGINT, previous);
    return 0;
}

}  // namespace quorvel::cli
