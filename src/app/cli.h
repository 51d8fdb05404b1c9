#pragma once
// quorvel-cli verbs. Each verb lives beside the subsystem it fronts; this
// dispatcher only picks one. Every verb prints a short usage on bad arguments
// and returns non-zero on any error, with the error on `err`.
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

int language_template(Context& c);  // i18n/cli_language.cpp
int build(Context& c);              // image/cli_image.cpp
int check(Context& c);              // image/cli_image.cpp
int inspect(Context& c);            // image/cli_image.cpp
int job(Context& c);                // update/cli_update.cpp

// Runs quorvel-cli with the process arguments.
int run(int argc, char** argv);
// Runs one verb with explicit streams (used by tests).
int run_verb(const std::string& verb, Context& c);

}  // namespace quorvel::cli
