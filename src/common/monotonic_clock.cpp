/*
 * Milliseconds from steady_clock; only the difference between two readings means anything.
 */
#include "common/monotonic_clock.h"

#include <chrono>

namespace quorvel {

std::int64_t steady_now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace quorvel
