/*
 * Runs the "job" subcommand, which writes an updater job file from command-line values instead of
 * the dialog. It checks that the device text is valid UTF-8, holds no control byte and is an
 * address the updater accepts, that the option is 0 to 2, and that the project folder exists. The
 * file goes to --out or to the executable's folder. Afterwards it only warns about input files the
 * chosen option needs but cannot find, and still exits 0; bad arguments give 2, an I/O failure 1.
 */
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "update/cli_update.h"
#include "common/paths.h"
#include "common/text.h"
#include "update/job_file.h"
#include "update/update_job.h"

namespace quorvel::cli {
namespace fs = std::filesystem;

namespace {
// Always returns 2, the exit code for unusable arguments.
int job_usage(Context& c, const std::string& why) {
    c.err << "quorvel-cli job: " << why << "\n"
          << "usage: quorvel-cli job --device TEXT --option N [--no-read-back] [--out FILE] PROJECT_DIR\n"
          << "  N: 0 firmware and configuration, 1 firmware, 2 configuration\n";
    return 2;
}
}  // namespace

int job(Context& c) {
    std::optional<std::string> device, option_text, out, project;
    bool read_back = true;
    const auto& a = c.args;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Returns false when no word follows the option or the option was already given, so both
        // cases give the same usage error.
        auto value = [&](std::optional<std::string>& into) {
            if (i + 1 >= a.size() || into) return false;
            into = a[++i];
            return true;
        };
        if (a[i] == "--device") {
            if (!value(device)) return job_usage(c, "--device needs one value");
        } else if (a[i] == "--option") {
            if (!value(option_text)) return job_usage(c, "--option needs one value");
        } else if (a[i] == "--out") {
            if (!value(out)) return job_usage(c, "--out needs one value");
        } else if (a[i] == "--no-read-back") {
            read_back = false;
        } else if (a[i].starts_with("--")) {
            return job_usage(c, "unknown option " + a[i]);
        } else if (project) {
            return job_usage(c, "only one PROJECT_DIR");
        } else {
            project = a[i];
        }
    }
    if (!device) return job_usage(c, "--device is required");
    if (!option_text) return job_usage(c, "--option is required");
    if (!project) return job_usage(c, "PROJECT_DIR is required");
    // What XML can hold is not enough here: a device address is typed text,
    // and a control character in it is always a mistake.
    if (const auto bad = invalid_utf8_offset(*device))
        return job_usage(c, "--device " + quote_value(*device) + " is not valid UTF-8 (at byte " +
                                std::to_string(*bad) + ")");
    // Bytes below 0x20 and 0x7F are rejected; bytes from 0x80 up pass, since the text has already
    // been checked as valid UTF-8.
    for (std::size_t i = 0; i < device->size(); ++i) {
        const auto b = static_cast<unsigned char>((*device)[i]);
        if (b < 0x20 || b == 0x7F)
            return job_usage(c, "--device " + quote_value(*device) + " holds a control character (at byte " +
                                    std::to_string(i) + ")");
    }
    // The updater refuses a job whose device it cannot address alone: so is it here.
    if (const auto address = update::read_device_address(*device); !address)
        return job_usage(c, "--device holds " + address.message());
    // Anything that is not a whole number from 0 to 2 is refused, e.g. "3", "-1" or "1.0".
    const auto option = parse_whole_number(*option_text);
    if (!option || *option < 0 || *option > 2) return job_usage(c, "--option must be 0, 1 or 2");
    std::error_code ec;
    const fs::path project_folder = path_from_utf8(*project);
    if (!fs::is_directory(project_folder, ec)) {
        c.err << "quorvel-cli: \"" << *project << "\" is not a project folder\n";
        return 1;
    }

    JobFileInput s;
    s.device_address = *device;
    s.option = *option;
    s.read_back = read_back;
    // The firmware source is the MASTER folder beside the executable; the images are expected in
    // the project's bin folder, made absolute.
    s.master_folder = c.exe_folder / "MASTER";
    s.bin_folder = fs::absolute(project_folder, ec) / "bin";
    const fs::path target = out ? path_from_utf8(*out) : c.exe_folder / Job_File_Name;
    if (auto written = write_job_file(target, s); !written) {
        c.err << "quorvel-cli: " << written.message() << "\n";
        return 1;
    }
    // The written path goes to standard output before any warnings, which go to the error stream.
    c.out << utf8_of(target) << "\n";
    // The updater needs these files; the job is still written, as the dialog would.
    std::vector<fs::path> needed;
    // Option 0 needs the firmware and both banks, 1 only the firmware, 2 only the two banks.
    if (*option != static_cast<int>(UpdateOption::Configuration))
        needed.push_back(s.master_folder / Firmware_File_Name);
    if (*option != static_cast<int>(UpdateOption::Firmware)) {
        needed.push_back(s.bin_folder / "bank1.bin");
        needed.push_back(s.bin_folder / "bank2.bin");
    }
    for (const fs::path& f : needed)
        if (!fs::is_regular_file(f, ec))
            c.err << "quorvel-cli: warning: \"" << utf8_of(f) << "\" is missing\n";
    return 0;
}

}  // namespace quorvel::cli
