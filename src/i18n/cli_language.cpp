/*
 * Two command-line verbs for language files. language-template writes the built-in English table
 * as a language file. language-lint first builds a reference table and lints FILE's bytes against
 * it, printing each finding. Unless --no-fit is given, it then runs the separate fit program
 * through a pipe and counts that program's fit lines. It ends with one summary line and exits 0
 * when clean, 1 on findings, or 2 on bad arguments or an unreadable file.
 */
#include "i18n/cli_language.h"

#include <map>
#include <system_error>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "common/bounded_read.h"
#include "common/paths.h"
#include "i18n/language_file.h"
#include "i18n/language_lint.h"

namespace quorvel::cli {

// Prints the built-in English table as a language file, the translators' starting point.
int language_template(Context& c) {
    // Any argument is misuse and gives exit 2 before anything reaches standard output.
    if (!c.args.empty()) {
        c.err << "usage: quorvel-cli language-template\n"
                 "  prints the built-in English texts as a language file (UTF-8) on standard output\n";
        return 2;
    }
    StringTable table;
    table.build_defaults();
    c.out << quorvel::language_template(table);
    c.out.flush();
    // Exits 1 if writing failed, for example when standard output is closed.
    return c.out ? 0 : 1;
}

namespace {

// The fit check measures texts with the program's fonts and forms, so it needs Qt;
// it is a separate program beside this one, and this verb stays free of Qt.
constexpr const char* kFitProgram = "quorvel-lint-fit";

// exit_code stays -1 unless the child exited normally; otherwise error says why.
struct Captured {
    int exit_code = -1;
    std::string out;
    std::string error;  // why it could not run
};

// Runs the program with args, waits for it and collects all of its standard output; standard error
// is not redirected.
Captured run_capture(const std::filesystem::path& program, const std::vector<std::string>& args) {
    Captured r;
#ifdef _WIN32
    (void)program, (void)args;
    r.error = "not supported on this platform";
#else
    int fds[2];
    if (::pipe(fds) != 0) {
        r.error = "no pipe";
        return r;
    }
    // argv points into argv_s, so argv_s must outlive execv; it is built before fork so the child
    // only duplicates, closes and execs.
    std::vector<std::string> argv_s{program.string()};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_s) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]), ::close(fds[1]);
        r.error = "cannot start a process";
        return r;
    }
    // In the child, standard output becomes the pipe's write end. execv does not search PATH, and
    // a failed exec exits 127.
    if (pid == 0) {
        ::dup2(fds[1], 1);
        ::close(fds[0]), ::close(fds[1]);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    char buf[4096];
    // End of file arrives only once every write end is closed, which is why the parent closed
    // fds[1] first. EINTR retries; other errors keep the output read so far.
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) != 0;) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        r.out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status))
        r.exit_code = WEXITSTATUS(status);
    else
        r.error = "ended by signal " + std::to_string(WTERMSIG(status));
#endif
    return r;
}

int lint_usage(Context& c) {
    c.err << "usage: quorvel-cli language-lint FILE.lng [--against REFERENCE.lng] [--no-fit]\n"
             "  checks a language file as the program reads it: skipped lines, missing entries,\n"
             "  placeholders and blanks against the reference (built-in English, or REFERENCE.lng),\n"
             "  encoding, duplicate entries, and (with " << kFitProgram << " beside quorvel-cli)\n"
             "  texts that do not fit their control.\n"
             "  exit 0: clean, 1: findings, 2: file unreadable or bad arguments\n";
    return 2;
}

}  // namespace

int language_lint(Context& c) {
    std::string file, against;
    bool fit = true;
    for (std::size_t i = 0; i < c.args.size(); ++i) {
        const std::string& a = c.args[i];
        // A trailing "--against" has no value and falls through to usage.
        if (a == "--against" && i + 1 < c.args.size())
            against = c.args[++i];
        else if (a == "--no-fit")
            fit = false;
        else if (!a.empty() && a[0] != '-' && file.empty())
            file = a;
        else
            return lint_usage(c);
    }
    if (file.empty()) return lint_usage(c);

    // The reference starts as built-in English; with --against, REFERENCE.lng is loaded into it,
    // and a load failure exits 2 before FILE is read.
    StringTable reference;
    reference.build_defaults();
    if (!against.empty()) {
        const Status loaded = load_language_file(reference, path_from_utf8(against));
        if (!loaded) {
            c.err << "quorvel-cli: " << loaded.message() << "\n";
            return 2;
        }
    }
    const auto bytes = read_file_bytes(path_from_utf8(file));
    if (!bytes) {
        c.err << "quorvel-cli: " << bytes.message() << "\n";
        return 2;
    }
    auto findings = lint_language_bytes(*bytes, reference);
    if (!findings) {
        c.err << "quorvel-cli: cannot read language file \"" << file << "\": " << findings.message() << "\n";
        return 2;
    }
    // std::map keeps kinds ordered by name, so the summary lists them in that order.
    std::map<std::string_view, int> counts;
    for (const auto& f : *findings) {
        c.out << format_finding(file, f) << "\n";
        ++counts[lint_kind_name(f.kind)];
    }

    if (fit) {
        const auto program = c.exe_folder / kFitProgram;
        std::error_code ec;
#ifdef _WIN32
        // Running the fit program from here is not built for Windows yet.
        if (true) {
            c.out << "note: texts were not measured against their controls (run " << kFitProgram << " FILE)\n";
        } else
#endif
        if (!std::filesystem::is_regular_file(program, ec)) {
            c.out << "note: " << kFitProgram << " is not beside quorvel-cli; texts were not measured against "
                  << "their controls\n";
        } else {
            const Captured r = run_capture(program, {file});
            c.out << r.out;
            if (!r.out.empty() && r.out.back() != '\n') c.out << "\n";
            if (r.exit_code == 1) {
                // Each ": fit: " occurrence counts as one finding, and the search resumes one byte
                // later; three such lines add 3 under "fit".
                for (std::size_t p = 0; (p = r.out.find(": fit: ", p)) != std::string::npos; ++p) ++counts["fit"];
            } else if (r.exit_code != 0) {
                c.out << file << ": fit: the fit check could not run ("
                      << (r.error.empty() ? "exit " + std::to_string(r.exit_code) : r.error) << ")\n";
                ++counts["fit"];
            }
        }
    }

    int total = 0;
    std::string parts;
    // Counts {"fit": 2, "x": 1} give total 3 and parts "2 fit, 1 x", printed as "3 findings (2
    // fit, 1 x)".
    for (const auto& [kind, n] : counts) {
        total += n;
        parts += (parts.empty() ? "" : ", ") + std::to_string(n) + " " + std::string(kind);
    }
    if (total == 0)
        c.out << file << ": clean\n";
    else
        c.out << file << ": " << total << " finding" << (total == 1 ? "" : "s") << " (" << parts << ")\n";
    c.out.flush();
    return total == 0 ? 0 : 1;
}

}  // namespace quorvel::cli
