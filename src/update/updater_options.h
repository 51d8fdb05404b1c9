#pragma once
// The command line of Ethernet_Update, shared by its headless and window modes.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "update/update_client.h"

namespace quorvel::update {

struct UpdaterOptions {
    // default: $QUORVEL_JOB_FILE when set, else Ethernet_Update.xml beside the program
    std::filesystem::path job_file;
    bool gui = true;
    bool help = false;
    ClientSettings settings;
};

inline constexpr const char* kUpdaterUsage =
    "usage: Ethernet_Update [--job FILE] [--no-gui] [options]\n"
    "  Without arguments: reads Ethernet_Update.xml beside the program and shows a window;\n"
    "  QUORVEL_JOB_FILE in the environment names another job file (--job still wins);\n"
    "  QUORVEL_LANGUAGE_FILE names the language file for the window's texts (else English).\n"
    "  --job FILE         the job file to run\n"
    "  --no-gui           no window: progress and errors on stderr\n"
    "  --timeout-ms N     longest first wait for an answer, and the least silence before a\n"
    "                     device is given up (default 1000); each retry doubles the wait\n"
    "  --retries N        retries before a silent device is given up (default 6)\n"
    "  --blksize N        block size to ask for (default 1428; 8..65464)\n"
    "  --windowsize N     blocks per acknowledgement to ask for (default 16)\n"
    "  --no-options       plain RFC 1350 transfers: 512-byte blocks in lock-step\n"
    "  --commit-wait-ms N silence allowed after a write's final block, and for a CSS or\n"
    "                     internal-data write, while the device writes flash (default 15000)\n"
    "  --erase-wait-ms N  silence allowed for an erase (default 30000)\n"
    "  --crc-wait-ms N    silence allowed for a CRC over a region (default 10000)\n"
    "  --read-wait-ms N   silence allowed for each block of a read-back (default 10000)\n"
    "  --plain-tftp       the device is a stock TFTP server: no commands; every file is\n"
    "                     written to Ope_Port and verified by reading it back\n"
    "  The window stays until closed; with ETHERNET_UPDATE_CLOSE_WHEN_DONE=MS in the environment\n"
    "  it closes MS milliseconds after the job ended.\n"
    "exit codes: 0 every operation written and verified, 1 the update failed or was cancelled,\n"
    "            2 bad arguments, or a job file or firmware/image file that cannot be used\n";

// The exit code of a failure, as the usage text gives them: 2 when the
// arguments, the job or a file it names cannot be used, 1 when the update
// itself failed or was cancelled.
int updater_exit_code(Error::Kind kind);

// Reads the arguments (argv[0] excluded); `exe_folder`, or QUORVEL_JOB_FILE in the
// environment, gives the default job file.
Result<UpdaterOptions> parse_updater_arguments(const std::vector<std::string>& args,
                                               const std::filesystem::path& exe_folder);

}  // namespace quorvel::update
