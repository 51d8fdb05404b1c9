/*
 * Runs the map command: reads the arguments, maps the project folder's saved documents and prints
 * the result as text or JSON using the default string table. The exit code comes from argument
 * errors and, with --strict, from the warning count.
 */
#include "map/cli_map.h"

#include <filesystem>
#include <system_error>

#include "common/paths.h"
#include "i18n/string_table.h"
#include "map/data_map.h"
#include "map/map_text.h"

namespace quorvel::cli {

int data_map(Context& c) {
    constexpr const char* kUsage = "usage: quorvel-cli map PROJECT_DIR [--json] [--strict]\n";
    bool json = false, strict = false;
    std::filesystem::path project;
    for (const std::string& a : c.args) {
        if (a == "--json") {
            json = true;
        } else if (a == "--strict") {
            strict = true;
        } else if (a.starts_with("-") || !project.empty()) {
            c.err << kUsage;
            return 2;
        } else {
            project = path_from_utf8(a);
        }
    }
    if (project.empty()) {
        c.err << kUsage;
        return 2;
    }
    std::error_code ec;
    if (!std::filesystem::is_directory(project, ec)) {
        c.err << "quorvel-cli: \"" << utf8_of(project) << "\" is not a project folder\n";
        return 2;
    }
    auto m = map::map_project(project);
    if (!m) {
        c.err << "quorvel-cli: " << m.message() << "\n";
        return 2;
    }
    StringTable table;
    table.build_defaults();
    c.out << (json ? map::map_as_json(table, *m) : map::map_as_text(table, *m));
    // Exit 1 needs both --strict and at least one Warning finding; notes never change the exit
    // code.
    return strict && m->warnings() > 0 ? 1 : 0;
}

}  // namespace quorvel::cli
