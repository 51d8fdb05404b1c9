#pragma once
// quorvel-cli: the dispatcher over the verbs of every subsystem.
#include <string>

#include "common/cli.h"

namespace quorvel::cli {

// Runs quorvel-cli with the process arguments.
int run(int argc, char** argv);
// Runs one verb with explicit streams (used by tests).
int run_verb(const std::string& verb, Context& c);

}  // namespace quorvel::cli
