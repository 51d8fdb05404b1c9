#pragma once
// What every quorvel-cli verb receives. Each verb lives beside the subsystem it
// fronts and declares itself in that subsystem's cli_*.h; app/cli.cpp only
// dispatches. Every verb prints a short usage on bad arguments and returns
// non-zero on any error, with the error on `err`.
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace quorvel::cli {

struct Context {
    std::vector<std::string> args;  // the verb's arguments, without the verb
    std::ostream& out;
    std::ostream& err;
    std::filesystem::path exe_folder;  // folder of quorvel-cli (MASTER, job file default)
};

using VerbFn = int (*)(Context&);

}  // namespace quorvel::cli
