/*
 * Runs the poll command: it parses the arguments, loads the project's live setup, and keeps the
 * read rules (or only one row with --rule). Of the write rules, it keeps only those named by
 * --write, each with its checked values, and hands everything to a live::Poller. With --once it
 * polls every read rule once, sends the writes, prints one report and exits with 1 when anything
 * failed. Otherwise it sends the writes, polls on the poller's own thread and reports about once a
 * second until SIGINT or until --cycles reports. In both modes the capture is saved when --pcap is
 * given.
 */
#include "live/cli_live.h"

#include <algorithm>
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
#include "live/pcap_file.h"

namespace quorvel::cli {
namespace fs = std::filesystem;

namespace {

constexpr const char* kUsage =
    "poll PROJECT_DIR [--once] [--json] [--rule N] [--timeout MS] [--cycles N] [--write ROW=V1,V2,...]... "
    "[--pcap FILE]";

// Reports come at most this often when polling goes on.
constexpr auto kReportEvery = std::chrono::seconds(1);

// Set by on_interrupt when SIGINT arrives and read by the loop in poll, which checks it every 50
// ms.
std::atomic<bool> g_interrupted{false};
extern "C" void on_interrupt(int) { g_interrupted = true; }

// Every argument error ends here with exit code 2, after printing kUsage.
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
    std::optional<fs::path> project, pcap;
    // Write rule row and the values typed for it, in the order given.
    std::vector<std::pair<int, std::string>> writes;
    for (std::size_t i = 0; i < c.args.size(); ++i) {
        const std::string& a = c.args[i];
        // Reads the next argument as a whole number of at least `min`, moving i past it. Gives
        // nothing when the argument is missing, is not a number or is below min, so --rule 0 or a
        // trailing --timeout leads to usage.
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
        } else if (a == "--write") {
            if (i + 1 >= c.args.size()) return usage(c);
            const std::string& w = c.args[++i];
            // For --write 3=10,20 this gives row 3 and the text "10,20". The values are split and
            // checked only after the project is loaded. An argument with no '=' is rejected below
            // even when it is a valid number.
            const auto eq = w.find('=');
            const auto row = parse_whole_number(w.substr(0, eq == std::string::npos ? w.size() : eq));
            if (eq == std::string::npos || !row || *row < 1) return usage(c);
            writes.emplace_back(*row, w.substr(eq + 1));
        } else if (a == "--pcap") {
            if (i + 1 >= c.args.size()) return usage(c);
            pcap = path_from_utf8(c.args[++i]);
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
    // It once wrote zeros to every write rule; now nothing is written unless
    // the values are named.
    if (allow_write && writes.empty()) {
        c.err << "quorvel-cli: --allow-write sends nothing; name each write and its values with --write ROW=V1,V2,...\n";
        return 2;
    }
    // The error_code overload does not throw, so a missing or unreadable folder is reported the
    // same way as a file: not a project folder.
    std::error_code ec;
    if (!fs::is_directory(*project, ec)) {
        c.err << "quorvel-cli: \"" << utf8_of(*project) << "\" is not a project folder\n";
        return 1;
    }
    StringTable texts;
    texts.build_defaults();
    // Passed by address to the loader; the value stays 1000 if the loader leaves it unchanged, and
    // --timeout overrides it either way.
    std::uint32_t project_timeout = 1000;
    auto setup = live::load_project_setup(*project, texts, &project_timeout);
    if (!setup) {
        c.err << "quorvel-cli: " << setup.message() << "\n";
        return 1;
    }
    if (rule_row) {
        // Keeps only the read rules on that row; an empty result means the row is not among the
        // loaded read rules.
        std::erase_if(setup->read, [&](const live::LiveRule& r) { return r.row != *rule_row; });
        if (setup->read.empty()) {
            c.err << "quorvel-cli: read rule " << *rule_row << " is not an enabled rule of the project\n";
            return 1;
        }
    }
    // Only the write rules named by --write stay, each with its checked values.
    std::vector<live::LiveRule> named;
    std::vector<std::vector<std::uint16_t>> named_values;
    // Each --write row must be one of the project's write rules, with no problem and values that
    // parse. The first failure exits with 2 before anything is polled. A row named twice is kept
    // twice, each time with its own values.
    for (const auto& write : writes) {
        // Named apart: clang 14 cannot capture a structured binding in the lambda below.
        const auto row = write.first;
        const auto& text = write.second;
        const auto it = std::find_if(setup->write.begin(), setup->write.end(),
                                     [&](const live::LiveRule& r) { return r.row == row; });
        if (it == setup->write.end()) {
            c.err << "quorvel-cli: write rule " << row << " is not an enabled rule of the project\n";
            return 2;
        }
        if (!it->problem.empty()) {
            c.err << "quorvel-cli: write rule " << row << ": " << it->problem << "\n";
            return 2;
        }
        const auto values = live::parse_write_values(*it, text);
        if (!values) {
            c.err << "quorvel-cli: write rule " << row << ": " << live::bad_values_text(texts, *it) << "\n";
            return 2;
        }
        named.push_back(*it);
        named_values.push_back(*values);
    }
    // named_values[i] belongs to setup->write[i]; send_writes passes this index i to
    // set_write_values and write_once.
    setup->write = named;
    // True when no read rule is free of problems, which includes having no read rules at all.
    const bool nothing_to_poll = std::none_of(setup->read.begin(), setup->read.end(),
                                              [](const live::LiveRule& r) { return r.problem.empty(); });

    // The setup is moved into the poller, so from here the rules are read back through
    // poller.setup(). The second option is whether --pcap was given.
    live::Poller poller(std::move(*setup), {timeout.value_or(project_timeout), pcap.has_value()});
    std::uint64_t cycle = 0;
    // cycle counts printed reports; the JSON report carries it and --cycles is compared against
    // it.
    auto report = [&] {
        ++cycle;
        const live::Snapshot s = poller.snapshot();
        c.out << (json ? live::report_json(texts, s, cycle) : live::report_lines(texts, s));
        c.out.flush();
    };
    // Each requested write once, in the order given; false when one failed.
    auto send_writes = [&] {
        bool ok = true;
        for (std::size_t i = 0; i < named_values.size(); ++i) {
            poller.set_write_values(i, named_values[i]);
            if (poller.write_once(i).kind != live::ErrorKind::None) ok = false;
        }
        return ok;
    };
    // Without --pcap there is nothing to save and this counts as success; a failed write is
    // printed and returns false.
    auto save_capture = [&]() -> bool {
        if (!pcap) return true;
        const auto st = live::write_pcap(*pcap, poller.capture().frames());
        if (!st.ok()) c.err << "quorvel-cli: " << st.message() << "\n";
        return st.ok();
    };

    // One pass in this order: all reads, then the writes, then a single report.
    if (once) {
        poller.poll_all();
        const bool writes_ok = send_writes();
        report();
        // Exit 1 when no read rule can run, any write failed, any read rule has a problem or got
        // no answer, or the capture cannot be saved; 0 only when none of these happen.
        int rc = 0;
        if (nothing_to_poll) {
            c.err << "quorvel-cli: nothing to poll: no enabled read rule can run\n";
            rc = 1;
        }
        if (!writes_ok) rc = 1;
        const auto& rules = poller.setup().read;
        for (std::size_t i = 0; i < rules.size(); ++i)
            if (!rules[i].problem.empty() || poller.read_stats()[i].answers == 0) rc = 1;
        if (!save_capture()) rc = 1;
        return rc;
    }

    // Reset first so that an interrupt seen by an earlier call does not end this loop at once. The
    // previous SIGINT handler is restored after stop.
    g_interrupted = false;
    auto previous = std::signal(SIGINT, on_interrupt);
    // Writes go out once before polling starts. Their outcome does not change the exit code, which
    // here depends only on saving the capture.
    send_writes();
    poller.start();
    auto last_report = live::Clock::now();
    while (!g_interrupted) {
        // The 50 ms sleep keeps Ctrl+C handling prompt while reports stay about a second apart.
        // With --cycles 3 the loop breaks right after the third report.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (live::Clock::now() - last_report >= kReportEvery) {
            report();
            last_report = live::Clock::now();
            if (cycles && cycle >= *cycles) break;
        }
    }
    poller.stop();
    std::signal(SIGINT, previous);
    return save_capture() ? 0 : 1;
}

}  // namespace quorvel::cli
