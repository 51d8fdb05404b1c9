/*
 * Turns the updater's command line into UpdaterOptions. The job file starts as the path in the
 * job-file environment variable, else the fixed job file name in the program's folder. Each
 * argument then overrides one field of the options or of the client settings. Arguments are read
 * left to right, so a repeated option takes its last value. The first missing, out-of-range or
 * unknown argument ends parsing with an Error, and updater_exit_code turns an Error's kind into
 * the process exit code.
 */
#include "update/updater_options.h"

#include <cstdlib>

#include "common/paths.h"
#include "common/text.h"
#include "update/job_file.h"

namespace quorvel::update {

namespace {

// An installed configurator writes the job file into the user's data folder and
// names it here, since the program folder beside the updater is not writable.
std::optional<std::filesystem::path> job_file_from_environment() {
#ifdef _WIN32
    // _wgetenv needs a wide name, so the variable's narrow name is widened one char at a time.
    std::wstring name(Job_File_Variable, Job_File_Variable + std::char_traits<char>::length(Job_File_Variable));
    const wchar_t* v = _wgetenv(name.c_str());
#else
    const char* v = std::getenv(Job_File_Variable);
#endif
    // An unset variable and an empty one both fall back to the folder default.
    if (!v || !*v) return std::nullopt;
    return std::filesystem::path(v);
}

}  // namespace

Result<UpdaterOptions> parse_updater_arguments(const std::vector<std::string>& args,
                                               const std::filesystem::path& exe_folder) {
    UpdaterOptions o;
    o.job_file = job_file_from_environment().value_or(exe_folder / Job_File_Name);
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the argument after `a` and advances i past it, so the loop does not read that
        // value again as an option; an option given last, with nothing after it, gets an Error.
        auto value = [&]() -> Result<std::string> {
            if (i + 1 >= args.size()) return Error{a + " needs a value"};
            return args[++i];
        };
        // Rejects text that is not a whole number and any number outside [lo, hi]; for example
        // "--retries 101" fails with "is not a number from 0 to 100".
        auto num = [&](long lo, long hi) -> Result<long> {
            auto v = value();
            if (!v) return v.error();
            auto n = parse_whole_number(*v);
            if (!n || *n < lo || *n > hi)
                return Error{a + " \"" + *v + "\" is not a number from " + std::to_string(lo) + " to " + std::to_string(hi)};
            return long(*n);
        };
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--job") {
            auto v = value();
            if (!v) return v.error();
            o.job_file = path_from_utf8(*v);
        } else if (a == "--no-gui") {
            o.gui = false;
        } else if (a == "--timeout-ms") {
            auto n = num(1, 60000);
            if (!n) return n.error();
            o.settings.policy.initial_ms = *n;
            // The longest wait is four times the first, so --timeout-ms 500 gives 500 first and at
            // most 2000; the least wait only ever drops to N, never rises.
            o.settings.policy.max_ms = std::max<Ms>(*n, 4 * *n);
            o.settings.policy.min_ms = std::min<Ms>(o.settings.policy.min_ms, *n);
            o.settings.probe_policy = {*n, std::min<Ms>(5, *n), 2 * *n, 2};
        } else if (a == "--retries") {
            auto n = num(0, 100);
            if (!n) return n.error();
            o.settings.policy.max_retries = int(*n);
        } else if (a == "--blksize") {
            auto n = num(8, 65464);
            if (!n) return n.error();
            o.settings.block_size = std::size_t(*n);
        } else if (a == "--windowsize") {
            auto n = num(1, 65535);
            if (!n) return n.error();
            o.settings.window = unsigned(*n);
        } else if (a == "--commit-wait-ms" || a == "--erase-wait-ms" || a == "--crc-wait-ms" ||
                   a == "--read-wait-ms") {
            // All four budgets share the range 1 to 600000 ms; the conditional below picks which
            // field of the budgets receives the number.
            auto n = num(1, 600000);
            if (!n) return n.error();
            StepBudgets& b = o.settings.budgets;
            (a == "--commit-wait-ms" ? b.commit_ms
             : a == "--erase-wait-ms" ? b.erase_ms
             : a == "--crc-wait-ms"   ? b.crc_ms
                                      : b.read_ms) = *n;
        } else if (a == "--plain-tftp") {
            o.settings.plain_tftp = true;
        } else if (a == "--no-options") {
            o.settings.ask_options = false;
        } else {
            return Error{"unknown argument \"" + a + "\""};
        }
    }
    return o;
}

int updater_exit_code(Error::Kind kind) { return failed_on_input(kind) ? 2 : 1; }

}  // namespace quorvel::update
