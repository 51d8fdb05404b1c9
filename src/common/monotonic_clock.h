#pragma once
// The one clock for time-outs and waits: milliseconds that never jump with the
// wall clock.
#include <cstdint>

namespace quorvel {

std::int64_t steady_now_ms();

}  // namespace quorvel
