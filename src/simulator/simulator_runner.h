#pragma once
// The simulator's socket loop: the device side of the update protocol on three
// UDP ports over a memory file, with the fault injection the options ask for.
#include <csignal>

#include "simulator/simulator_options.h"

namespace quorvel::simulator {

// Runs until `stop` is set or the options' byte limit is reached. Returns the
// exit code: 0 stopped, 2 a job file, memory file or port that cannot be used
// (the reason on stderr).
int run_simulator(const SimulatorOptions& options, const volatile std::sig_atomic_t& stop);

}  // namespace quorvel::simulator
