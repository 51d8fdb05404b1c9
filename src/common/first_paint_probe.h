#pragma once
// A measuring hook for start-up benchmarks, off unless the environment asks for it.
// With QUORVEL_FIRST_PAINT_PROBE set, the first paint of `window` writes one line to
// standard output, "<monotonic ns> <resident KiB> <peak resident KiB>", after
// `then` (if any) has shown what else is to be measured, and the process ends at once.
#include <functional>

class QWidget;

namespace quorvel {

// True when the probe is asked for.
bool first_paint_probe_wanted();

// Arms the probe on `window`. `then` runs after the window's first paint and may show
// further windows; the line is written once those have painted too (or at once when
// `then` shows nothing).
void arm_first_paint_probe(QWidget* window, std::function<void()> then = {});

}  // namespace quorvel
