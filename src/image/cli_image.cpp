/*
 * Runs four command-line subcommands over a project folder or image file, each reading its
 * arguments from the Context and writing results to its out stream and diagnostics to its err
 * stream. Exit statuses follow one pattern: 2 for bad usage, 1 for a failure or a negative
 * finding, 0 for success. build compiles the two images and saves them under the project's bin
 * folder. check runs each document's own check and names the problem it finds, inspect decodes one
 * image file by its kind, and diff compares two folders or two image files.
 */
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "image/cli_image.h"
#include "common/bounded_read.h"
#include "common/memory.h"
#include "common/paths.h"
#include "i18n/string_table.h"
#include "image/image_compiler.h"
#include "image/image_decoder.h"
#include "image/project_diff.h"
#include "params/pargen_check.h"
#include "params/pargen_document.h"
#include "params/project_document.h"
#include "tables/modbus_check.h"
#include "tables/modbus_document.h"
#include "tables/opcua_check.h"
#include "tables/opcua_document.h"

namespace quorvel::cli {
namespace fs = std::filesystem;

namespace {

// Returns 2 so that a caller can hand a usage error straight back as its exit status.
int usage(Context& c, const char* text) {
    c.err << "usage: quorvel-cli " << text << "\n";
    return 2;
}

bool is_folder(Context& c, const fs::path& folder) {
    // The error_code overload keeps a filesystem failure from throwing; it is reported as "not a
    // project folder".
    std::error_code ec;
    if (fs::is_directory(folder, ec)) return true;
    c.err << "quorvel-cli: \"" << utf8_of(folder) << "\" is not a project folder\n";
    return false;
}

// A build holds one document and its parsed tree at a time: about four times
// the documents' bytes of heap, faulted in at once rather than page by page.
void prefault_for_build(const fs::path& project) {
    // Example: documents totalling 1 MiB prefault 4 MiB; documents totalling 3 MiB would ask for
    // 12 MiB and are capped at this 8 MiB.
    constexpr std::uintmax_t kMostBytes = 8u << 20;
    std::uintmax_t total = 0;
    for (const char* name : {ParGen_File_Name, OPC_UA_Server_File_Name, ModbusTCPM_SetAccess_File_Name}) {
        std::error_code ec;
        const std::uintmax_t size = fs::file_size(project / name, ec);
        // A missing or unreadable document adds nothing to the total.
        if (!ec) total += size;
    }
    prefault_heap(static_cast<std::size_t>(std::min(4 * total, kMostBytes)));
}

std::string hex8(std::uint32_t v) {
    char buf[16];
    // Always ten characters plus the terminator, which fits the 16-byte buffer; 4660 prints as
    // 0x00001234.
    std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(v));
    return buf;
}

}  // namespace

int build(Context& c) {
    // Exactly one argument, and it must not look like an option.
    if (c.args.size() != 1 || c.args[0].starts_with("-")) return usage(c, "build PROJECT_DIR");
    const fs::path project = path_from_utf8(c.args[0]);
    if (!is_folder(c, project)) return 1;
    prefault_for_build(project);
    auto images = image::Build_Images(project);
    if (!images) {
        c.err << "quorvel-cli: build failed: " << images.message() << "\n";
        return 1;
    }
    const fs::path bin = project / "bin";
    // The images are saved only after both were built, so a failed build writes nothing to bin.
    if (auto saved = image::Save_Images(bin, *images); !saved) {
        c.err << "quorvel-cli: the images were not saved: " << saved.message() << "\n";
        return 1;
    }
    c.out << utf8_of(bin / image::Bank1_File_Name) << ": " << images->bank1.size() << " bytes\n"
          << utf8_of(bin / image::Bank2_File_Name) << ": " << images->bank2.size() << " bytes\n"
          << "checksum: " << images->checksum << " (" << hex8(images->checksum) << ")\n";
    return 0;
}

int check(Context& c) {
    if (c.args.size() != 1 || c.args[0].starts_with("-")) return usage(c, "check PROJECT_DIR");
    const fs::path project = path_from_utf8(c.args[0]);
    if (!is_folder(c, project)) return 1;
    // The string table turns a check's numbered failure into its message text.
    StringTable table;
    table.build_defaults();
    bool all_pass = true;
    // Each check runs on its document as saved; a document not yet saved is not checked.
    auto report = [&](const char* file, bool exists, const std::string& failure) {
        if (!exists) {
            c.out << file << ": not saved yet, not checked\n";
        } else if (failure.empty()) {
            c.out << file << ": passes\n";
        } else {
            c.out << file << ": " << failure << "\n";
            all_pass = false;
        }
    };
    // An existence test that fails counts the file as absent, so report says "not saved yet" for
    // it.
    auto exists = [&](const char* file) {
        std::error_code ec;
        return fs::exists(project / file, ec);
    };
    // A document that cannot be read fails the whole run but prints no per-file line on out.
    auto unreadable = [&](const Error& e) {
        c.err << "quorvel-cli: " << e.message << "\n";
        all_pass = false;
    };

    if (auto par_gen = read_pargen_file(project / ParGen_File_Name); !par_gen) {
        unreadable(par_gen.error());
    } else if (const std::string node = leading_node(project / ParGen_File_Name); !node.empty()) {
        // Its keys then read as missing: a check of the defaults would name a
        // value the file does not hold.
        unreadable(Error{leading_node_note(table, project / ParGen_File_Name, node)});
    } else {
        // A zero entry means the check passed; any other entry indexes the message in the table.
        const int entry = Controllo_Dati(*par_gen);
        report(ParGen_File_Name, exists(ParGen_File_Name), entry ? table[entry] : "");
    }
    if (auto vars = read_opcua_file(project / OPC_UA_Server_File_Name); !vars) {
        unreadable(vars.error());
    } else {
        const auto failure = Controllo_dati(*vars);
        report(OPC_UA_Server_File_Name, exists(OPC_UA_Server_File_Name),
               failure ? variable_check_message(table, *failure) : "");
    }
    if (auto rules = read_modbus_file(project / ModbusTCPM_SetAccess_File_Name); !rules) {
        unreadable(rules.error());
    } else {
        const auto failure = Controllo_dati(*rules);
        report(ModbusTCPM_SetAccess_File_Name, exists(ModbusTCPM_SetAccess_File_Name),
               failure ? rule_check_message(table, *failure) : "");
    }
    return all_pass ? 0 : 1;
}

int inspect(Context& c) {
    if (c.args.size() != 1 || c.args[0].starts_with("-")) return usage(c, "inspect FILE");
    // The read is bounded by the largest table image, the biggest file inspect can classify.
    auto bytes = read_file_bytes(path_from_utf8(c.args[0]), image::kTableImageCapacity);
    if (!bytes) {
        c.err << "quorvel-cli: " << bytes.message() << "\n";
        return 1;
    }
    // A byte view over the same storage, with no copy.
    const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(bytes->data()),
                                             bytes->size());
    bool consistent = false;
    switch (image::image_kind(data)) {
        case image::ImageKind::ParGen: {
            auto rep = image::decode_par_gen(data);
            // A parameter block that does not decode leaves consistent false, so it is reported as
            // "not consistent" rather than with a decode message.
            if (!rep) break;
            c.out << image::describe(*rep);
            consistent = rep->problems.empty();
            break;
        }
        case image::ImageKind::Tables: {
            auto rep = image::decode_tables(data);
            if (!rep) {
                // Unlike the parameter block, a table image that does not decode reports the
                // decoder's own message.
                c.err << "quorvel-cli: \"" << c.args[0] << "\": " << rep.message() << "\n";
                return 1;
            }
            c.out << image::describe(*rep);
            consistent = rep->problems.empty();
            break;
        }
        case image::ImageKind::Unknown:
            c.err << "quorvel-cli: \"" << c.args[0] << "\" is " << data.size()
                  << " bytes: neither a parameter block (2048 bytes) nor a table image (32785 to 131072 "
                     "bytes)\n";
            return 1;
    }
    if (!consistent) {
        c.err << "quorvel-cli: \"" << c.args[0] << "\" is not consistent\n";
        return 1;
    }
    return 0;
}

int diff(Context& c) {
    std::vector<std::string> paths;
    bool json = false;
    for (const std::string& a : c.args) {
        // "--json" is taken once; a second one falls to the option test and gets the usage text,
        // as does a third path. "A B --json" and "--json A B" both parse.
        if (a == "--json" && !json)
            json = true;
        else if (a.starts_with("-") || paths.size() == 2)
            return usage(c, "diff A B [--json]   (two project folders or two image files)");
        else
            paths.push_back(a);
    }
    if (paths.size() != 2) return usage(c, "diff A B [--json]   (two project folders or two image files)");
    auto differences = image::compare_paths(path_from_utf8(paths[0]), path_from_utf8(paths[1]));
    if (!differences) {
        c.err << "quorvel-cli: " << differences.message() << "\n";
        // 2 keeps a comparison that could not run apart from 1, which means differences were
        // found.
        return 2;
    }
    c.out << (json ? image::differences_json(*differences) : image::differences_text(*differences));
    return differences->empty() ? 0 : 1;
}

}  // namespace quorvel::cli
