/*
 * Watches Paint events on the given windows and counts down until each has painted once. It can
 * then run a follow-up that may show more windows, and it watches those too. Finally it prints the
 * monotonic time and memory figures and ends the process without teardown.
 */
#include "common/first_paint_probe.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "common/text.h"

namespace quorvel {

namespace {

// Scans /proc/self/status for the line that starts with the field; for "VmRSS:\t   33804 kB" it
// returns 33804, and -1 when the field or its digits are missing.
long status_kib(const std::string& field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0) {
            // "VmRSS:	   33804 kB"
            const auto from = line.find_first_of("0123456789", field.size());
            if (from == std::string::npos) return -1;
            const auto to = line.find_first_not_of("0123456789", from);
            const auto kib = parse_whole_number64(std::string_view(line).substr(from, to - from));
            return kib ? static_cast<long>(*kib) : -1;
        }
    return -1;
}

[[noreturn]] void report_and_end() {
    // steady_clock is CLOCK_MONOTONIC here, the clock the measuring parent reads too.
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    std::printf("%lld %ld %ld\n", static_cast<long long>(std::chrono::nanoseconds(now).count()),
                status_kib("VmRSS:"), status_kib("VmHWM:"));
    // std::_Exit need not flush standard output, so the line is flushed first.
    std::fflush(stdout);
    // Teardown is not start-up: leave without it.
    std::_Exit(0);
}

// Waits for the first paint of every watched window, then reports.
class PaintWatch : public QObject {
public:
    PaintWatch(QWidget* window, std::function<void()> then) : then_(std::move(then)) { watch(window); }

    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint) {
            // Only the first paint of each window counts, and returning false below lets that
            // paint go ahead.
            o->removeEventFilter(this);
            // After the paint itself has run.
            QTimer::singleShot(0, this, [this] { painted(); });
        }
        return false;
    }

private:
    void watch(QWidget* w) {
        ++waiting_;
        w->installEventFilter(this);
    }

    void painted() {
        // Nothing happens until every watched window has painted.
        if (--waiting_ > 0) return;
        if (then_) {
            QList<QWidget*> shown_before;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible()) shown_before.append(w);
            // The follow-up is moved out and cleared, so it runs at most once even when later
            // windows reach this point.
            auto then = std::move(then_);
            then_ = nullptr;
            then();
            // Only windows that became visible during the follow-up are watched; if there are
            // none, the report follows at once.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && !shown_before.contains(w)) watch(w);
            if (waiting_ > 0) return;
        }
        report_and_end();
    }

    std::function<void()> then_;
    int waiting_ = 0;
};

}  // namespace

// Only whether the variable is set matters, not its value.
bool first_paint_probe_wanted() { return qEnvironmentVariableIsSet("QUORVEL_FIRST_PAINT_PROBE"); }

void arm_first_paint_probe(QWidget* window, std::function<void()> then) {
    new PaintWatch(window, std::move(then));  // lives until the process ends
}

}  // namespace quorvel
