#pragma once
// The command line of quorvel-gateway-sim.
#include <cstddef>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "update/gateway_device.h"

namespace quorvel::simulator {

struct SimulatorOptions {
    update::DeviceConfig config;
    std::string host = "127.0.0.1";
    std::filesystem::path memory_file = "gateway-memory.bin";
    std::optional<std::filesystem::path> job;  // takes the ports from it
    // Percentages of datagrams, either direction, dropped / doubled / held back / corrupted.
    double loss = 0, dup = 0, reorder = 0, corrupt = 0;
    unsigned seed = 1;
    long long exit_after_bytes = -1;  // -1: run until a signal
    bool quiet = false;
    bool help = false;
    // Set: write a sample firmware file of `sample_size` bytes there and exit.
    std::optional<std::filesystem::path> sample;
    std::size_t sample_size = 16384;
};

extern const char kSimulatorUsage[];

// The exit code of a failure, as the usage text gives them: the simulator only
// fails before it serves, on arguments, files or ports it cannot use (2).
int simulator_exit_code(Error::Kind kind);

// Reads the arguments (argv[0] excluded). On a bad one, writes why to `err`
// (with the usage where the argument itself was not understood) and returns nothing.
std::optional<SimulatorOptions> parse_simulator_arguments(const std::vector<std::string>& args, std::ostream& err);

}  // namespace quorvel::simulator
