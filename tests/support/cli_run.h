#pragma once
// Runs one quorvel-cli verb in the test's own process, with the output and the
// exit code caught. Shared by the image, CSV and job file tests.
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/cli.h"

namespace quorvel::test {

struct CliRun {
    int code;
    std::string out, err;
};

// `exe_folder` stands for the folder quorvel-cli runs from (MASTER, the job file).
inline CliRun run_cli(const std::string& verb, std::vector<std::string> args,
                      const std::filesystem::path& exe_folder = std::filesystem::temp_directory_path()) {
    std::ostringstream out, err;
    cli::Context c{std::move(args), out, err, exe_folder};
    const int code = cli::run_verb(verb, c);
    return {code, out.str(), err.str()};
}

}  // namespace quorvel::test
