/*
 * Exports one project table to CSV or imports CSV into it from the command line. Both commands
 * parse their arguments, check that the project folder exists, then read the variables document or
 * the rules document. Export writes the chosen table as CSV to standard output or to a file of its
 * own. Import merges the CSV into the chosen table, runs project_check over every document as it
 * would be saved, and only then writes the one document that changed. The exit status is 0 on
 * success, 1 on a refused or failed step and 2 on bad arguments.
 */
#include "tables/cli_tables.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "common/atomic_file.h"
#include "common/paths.h"
#include "i18n/string_table.h"
#include "params/pargen_check.h"
#include "params/pargen_document.h"
#include "params/project_guard.h"
#include "tables/table_csv.h"

namespace quorvel::cli {
namespace fs = std::filesystem;

namespace {

constexpr const char* kExportUsage = "export PROJECT_DIR --table variables|read|write [--out FILE]";
constexpr const char* kImportUsage = "import PROJECT_DIR --table variables|read|write FILE [--append] [--force]";

// Prints the usage line to the error stream and returns 2, the exit status for wrong arguments,
// which is kept apart from the 1 of every other failure.
int usage(Context& c, const char* text) {
    c.err << "usage: quorvel-cli " << text << "\n";
    return 2;
}

struct Args {
    fs::path project;
    std::optional<CsvTableKind> table;
    fs::path out;   // export
    fs::path file;  // import
    bool append = false;
    bool force = false;  // import even while an editor holds the project
};

// Options in any order; `positional` takes the plain arguments in turn.
std::optional<Args> parse(Context& c, bool importing) {
    Args a;
    std::vector<std::string> plain;
    for (std::size_t i = 0; i < c.args.size(); ++i) {
        const std::string& s = c.args[i];
        if (s == "--table" && i + 1 < c.args.size()) {
            a.table = csv_table_kind(c.args[++i]);
            if (!a.table) return std::nullopt;
        } else if (!importing && s == "--out" && i + 1 < c.args.size()) {
            a.out = path_from_utf8(c.args[++i]);
        } else if (importing && s == "--append") {
            a.append = true;
        } else if (importing && s == "--force") {
            a.force = true;
        } else if (s.starts_with("-")) {
            return std::nullopt;
        } else {
            plain.push_back(s);
        }
    }
    if (!a.table || plain.size() != (importing ? 2u : 1u)) return std::nullopt;
    a.project = path_from_utf8(plain[0]);
    if (importing) a.file = path_from_utf8(plain[1]);
    return a;
}

bool is_folder(Context& c, const fs::path& folder) {
    // The error_code overload keeps a failing file system query from throwing; such a failure
    // counts as no folder.
    std::error_code ec;
    if (fs::is_directory(folder, ec)) return true;
    c.err << "quorvel-cli: \"" << utf8_of(folder) << "\" is not a project folder\n";
    return false;
}

// The project's check over the three documents as they would be saved: the
// first failure as text, or empty when everything passes.
std::string project_check(const StringTable& table, const fs::path& project,
                          const std::vector<OpcUaVariable>& vars, const ModbusRules& rules) {
    std::error_code ec;
    // The pargen document is read and checked only when it exists on disk; a failed existence
    // query also skips it.
    if (fs::exists(project / ParGen_File_Name, ec)) {
        auto par_gen = read_pargen_file(project / ParGen_File_Name);
        if (!par_gen) return par_gen.message();
        if (const int entry = Controllo_Dati(*par_gen))
            return std::string(ParGen_File_Name) + ": " + table[entry];
    }
    // The variables and rules checked are the ones passed in, that is the imported state rather
    // than the files on disk; the first failing document in this order is reported.
    if (auto f = Controllo_dati(vars))
        return std::string(OPC_UA_Server_File_Name) + ": " + variable_check_message(table, *f);
    if (auto f = Controllo_dati(rules))
        return std::string(ModbusTCPM_SetAccess_File_Name) + ": " + rule_check_message(table, *f);
    return {};
}

}  // namespace

int table_export(Context& c) {
    const auto a = parse(c, false);
    if (!a) return usage(c, kExportUsage);
    if (!is_folder(c, a->project)) return 1;
    std::string csv;
    if (*a->table == CsvTableKind::Variables) {
        auto vars = read_opcua_file(a->project / OPC_UA_Server_File_Name);
        if (!vars) {
            c.err << "quorvel-cli: " << vars.message() << "\n";
            return 1;
        }
        csv = variables_to_csv(*vars);
    } else {
        auto rules = read_modbus_file(a->project / ModbusTCPM_SetAccess_File_Name);
        if (!rules) {
            c.err << "quorvel-cli: " << rules.message() << "\n";
            return 1;
        }
        csv = *a->table == CsvTableKind::ReadRules ? read_rules_to_csv(rules->Read)
                                                   : write_rules_to_csv(rules->Write);
    }
    // Without --out, the CSV goes to standard output and no file is written.
    if (a->out.empty()) {
        c.out << csv;
        return 0;
    }
    // Refuses to overwrite one of the project's own documents with CSV text.
    if (is_project_document(a->project, a->out)) {
        c.err << "quorvel-cli: \"" << utf8_of(a->out)
              << "\" is one of the project's documents; the CSV goes to a file of its own\n";
        return 1;
    }
    if (Status s = write_document_atomic(a->out, csv); !s) {
        c.err << "quorvel-cli: " << s.message() << "\n";
        return 1;
    }
    return 0;
}

int table_import(Context& c) {
    const auto a = parse(c, true);
    if (!a) return usage(c, kImportUsage);
    if (!is_folder(c, a->project)) return 1;
    // An open editor would write its own rows back over the import.
    if (const auto holder = project_lock_holder(a->project); holder && !a->force) {
        c.err << "quorvel-cli: not imported: the project is being edited by " << describe_lock_holder(*holder)
              << "; close the editor there, or give --force\n";
        return 1;
    }
    StringTable table;
    table.build_defaults();
    auto bytes = read_file_bytes(a->file);
    if (!bytes) {
        c.err << "quorvel-cli: " << bytes.message() << "\n";
        return 1;
    }
    // The document written is read once: its bytes become the kept version.
    const bool variables = *a->table == CsvTableKind::Variables;
    std::string read_before;
    // Both documents are read even though only one is written, because project_check needs the
    // variables and the rules together; read_before is filled only by the reader of the document
    // that will be written, and is later handed to that document's writer.
    auto vars = read_opcua_file(a->project / OPC_UA_Server_File_Name, variables ? &read_before : nullptr);
    if (!vars) {
        c.err << "quorvel-cli: " << vars.message() << "\n";
        return 1;
    }
    auto rules = read_modbus_file(a->project / ModbusTCPM_SetAccess_File_Name, {}, variables ? nullptr : &read_before);
    if (!rules) {
        c.err << "quorvel-cli: " << rules.message() << "\n";
        return 1;
    }
    // Prints the CSV problem against the input file's name and yields exit status 1 for the caller
    // to return.
    auto refused = [&](const CsvImportProblem& p) {
        c.err << "quorvel-cli: \"" << utf8_of(a->file) << "\": " << csv_problem_message(table, p) << "\n";
        return 1;
    };
    std::size_t count = 0;
    switch (*a->table) {
        case CsvTableKind::Variables: {
            // The importer receives the current rows and the append flag; on success its rows
            // replace the whole table.
            auto in = import_variables_csv(*bytes, *vars, a->append);
            if (!in.ok()) return refused(*in.problem);
            *vars = std::move(in.rows);
            // The count is the table's size after the import, not the number of rows in the file,
            // so with --append it includes the rows that were already there.
            count = vars->size();
            break;
        }
        case CsvTableKind::ReadRules: {
            auto in = import_read_rules_csv(*bytes, rules->Read, a->append);
            if (!in.ok()) return refused(*in.problem);
            rules->Read = std::move(in.rows);
            count = rules->Read.size();
            break;
        }
        case CsvTableKind::WriteRules: {
            auto in = import_write_rules_csv(*bytes, rules->Write, a->append);
            if (!in.ok()) return refused(*in.problem);
            rules->Write = std::move(in.rows);
            count = rules->Write.size();
            break;
        }
    }
    // The document is written only when the whole project still passes.
    if (const std::string failure = project_check(table, a->project, *vars, *rules); !failure.empty()) {
        c.err << "quorvel-cli: not imported, the project would not pass its check: " << failure << "\n";
        return 1;
    }
    // Only the document of the chosen table is written; the other document read above is left
    // untouched.
    const fs::path target =
        a->project / (variables ? OPC_UA_Server_File_Name : ModbusTCPM_SetAccess_File_Name);
    Status written = variables ? write_opcua_file(target, *vars, &read_before)
                               : write_modbus_file(target, *rules, {}, &read_before);
    if (!written) {
        c.err << "quorvel-cli: " << written.message() << "\n";
        return 1;
    }
    c.out << utf8_of(target) << ": " << count << (variables ? " variables" : " rules") << " in the table\n";
    return 0;
}

}  // namespace quorvel::cli
