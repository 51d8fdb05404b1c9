/*
 * Dispatches quorvel-cli to a single verb. run turns the process arguments into UTF-8 strings,
 * answers a help request on standard output, and builds a Context from the arguments after the
 * verb, the standard streams and the program folder. run_verb looks the verb up by name in a fixed
 * table and returns that verb's own exit code. An unknown verb or a missing one ends with code 2
 * and the usage text on the error stream. A std::exception thrown by a verb ends with code 1.
 */
#include "app/cli.h"

#include "common/paths.h"
#include "i18n/cli_language.h"
#include "image/cli_image.h"
#include "live/cli_live.h"
#include "tables/cli_tables.h"
#include "map/cli_map.h"
#include "update/cli_update.h"

#include <iostream>
#include <string_view>
#include <system_error>

namespace quorvel::cli {

namespace {
void usage(std::ostream& err) {
    err << "usage: quorvel-cli VERB [ARGS]\n"
           "verbs:\n"
           "  language-template                 print the English table as a language file\n"
           "  language-lint FILE.lng [--against REF.lng] [--no-fit]\n"
           "                                    check a translation as the program reads it\n"
           "  build PROJECT_DIR                 compile bin/bank1.bin and bin/bank2.bin\n"
           "  check PROJECT_DIR                 run the data checks over the saved documents\n"
           "  inspect FILE                      decode a bank1.bin or bank2.bin\n"
           "  map PROJECT_DIR [--json] [--strict]  show the data areas, overlaps and unused bytes\n"
           "  job --device TEXT --option N [--no-read-back] [--out FILE] PROJECT_DIR\n"
           "                                    write the update job file\n"
           "  poll PROJECT_DIR [--once] [--json] [--rule N] [--timeout MS] [--cycles N] [--allow-write]\n"
           "                                    run the read rules against their slaves (live test)\n"
           "  export PROJECT_DIR --table variables|read|write [--out FILE]\n"
           "                                    write a table as CSV\n"
           "  import PROJECT_DIR --table variables|read|write FILE [--append] [--force]\n"
           "                                    replace (or extend) a table from CSV\n";
}

// One row per verb; a new verb adds its row here and its usage line above.
struct Verb {
    std::string_view name;
    VerbFn run;
};
// run_verb searches this table from the front, so if two rows had the same name, only the first
// could ever run.
constexpr Verb kVerbs[] = {
    {"language-template", language_template},
    {"language-lint", language_lint},
    {"build", build},
    {"check", check},
    {"inspect", inspect},
    {"job", job},
    {"export", table_export},
    {"import", table_import},
    {"map", data_map},
    {"poll", poll},
};
}  // namespace

int run_verb(const std::string& verb, Context& c) {
    for (const auto& v : kVerbs)
        if (v.name == verb) return v.run(c);
    // An unknown verb gets the same exit code 2 as a missing one, which keeps it apart from a
    // verb's own failure or a thrown exception (1).
    c.err << "quorvel-cli: unknown verb \"" << verb << "\"\n";
    usage(c.err);
    return 2;
}

int run(int argc, char** argv) {
    if (argc < 2) {
        usage(std::cerr);
        return 2;
    }
    const std::vector<std::string> args = utf8_arguments(argc, argv);
    const std::string& verb = args[1];
    // Help goes to standard output with code 0, while every error path writes the usage text to
    // the error stream.
    if (verb == "-h" || verb == "--help" || verb == "help") {
        usage(std::cout);
        return 0;
    }
    // The verb's arguments are args from index 2 on, since index 0 is the program and index 1 is
    // the verb.
    Context c{{args.begin() + 2, args.end()}, std::cout, std::cerr, program_folder(argv[0])};
    try {
        return run_verb(verb, c);
    } catch (const std::exception& e) {
        std::cerr << "quorvel-cli: " << e.what() << "\n";
        return 1;
    }
}

}  // namespace quorvel::cli
