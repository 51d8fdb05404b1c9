// quorvel-gateway-sim: the gateway's boot loader on this machine, for tests and
// demonstrations. The device side of docs/update-protocol.md over a memory
// file, with optional loss, duplication, reordering and corruption.
#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "common/atomic_file.h"
#include "common/paths.h"
#include "simulator/simulator_options.h"
#include "simulator/simulator_runner.h"
#include "update/update_job.h"

using namespace quorvel;
using namespace quorvel::simulator;

namespace {

volatile std::sig_atomic_t g_stop = 0;
void on_signal(int) { g_stop = 1; }

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args = utf8_arguments(argc, argv);
    const auto options = parse_simulator_arguments({args.begin() + 1, args.end()}, std::cerr);
    if (!options) return simulator_exit_code(Error::Kind::RefusedInput);
    if (options->help) {
        std::cout << kSimulatorUsage;
        return 0;
    }
    if (options->sample) {
        const update::Bytes b = update::sample_firmware(options->sample_size);
        auto st = write_file_atomic(*options->sample, std::string(b.begin(), b.end()));
        if (!st) {
            std::cerr << "quorvel-gateway-sim: " << st.message() << "\n";
            return simulator_exit_code(st.error().kind);
        }
        return 0;
    }
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
    return run_simulator(*options, g_stop);
}
