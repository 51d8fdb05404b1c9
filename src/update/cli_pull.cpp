/*
 * Runs the "pull" subcommand. It parses the arguments, requires a dotted, unicast IPv4 device
 * address, and refuses an output folder that already holds any of the three documents or the two
 * bank images. Then it runs a PullClient to completion through run_client, with no cancel flag and
 * no event callback, and rebuilds a project from the two banks read. It reports what the images do
 * not carry and whether a rebuild reproduces them. Exit code 0 means success, 1 a failed read or
 * write, 2 bad arguments.
 */
#include "update/cli_pull.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "common/paths.h"
#include "common/text.h"
#include "image/project_from_images.h"
#include "params/pargen_document.h"
#include "tables/modbus_document.h"
#include "tables/opcua_document.h"
#include "update/client_runner.h"
#include "update/pull_client.h"
#include "update/updater_options.h"

namespace quorvel::cli {
namespace fs = std::filesystem;

namespace {
// Always returns 2, so each argument error can return its result directly.
int pull_usage(Context& c, const std::string& why) {
    c.err << "quorvel-cli pull: " << why << "\n"
          << "usage: quorvel-cli pull --device ADDR [--timeout-ms N] OUT_DIR\n"
          << "  reads the parameter block and the table image of the device at ADDR (dotted IPv4)\n"
          << "  into OUT_DIR/bin and rebuilds the three documents from them; --timeout-ms as the updater's\n"
          << "  exit 0 read, 1 the device failed (or OUT_DIR could not be written), 2 unusable arguments\n";
    return 2;
}
}  // namespace

int pull(Context& c) {
    std::optional<std::string> device, folder, timeout;
    const auto& a = c.args;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] == "--device") {
            if (i + 1 >= a.size() || device) return pull_usage(c, "--device needs one value");
            device = a[++i];
        } else if (a[i] == "--timeout-ms") {
            if (i + 1 >= a.size() || timeout) return pull_usage(c, "--timeout-ms needs one value");
            timeout = a[++i];
        } else if (a[i].starts_with("-")) {
            return pull_usage(c, "unknown option " + quote_value(a[i]));
        } else if (folder) {
            return pull_usage(c, "only one OUT_DIR");
        } else {
            folder = a[i];
        }
    }
    if (!device) return pull_usage(c, "--device is required");
    if (!folder) return pull_usage(c, "OUT_DIR is required");
    // Two separate checks: the text must parse as four octets, and the address must pick out a
    // single device.
    const auto address = parse_dotted_ipv4(*device);
    if (!address) return pull_usage(c, "--device " + quote_value(*device) + " is not a dotted IPv4 address");
    if (!update::unicast_ipv4(*address))
        return pull_usage(c, "--device " + quote_value(*device) + " is not the address of one device");
    // A pull never replaces a project's documents or images.
    const fs::path out = path_from_utf8(*folder);
    for (const fs::path& name : {fs::path(ParGen_File_Name), fs::path(OPC_UA_Server_File_Name),
                                fs::path(ModbusTCPM_SetAccess_File_Name), fs::path("bin") / "bank1.bin",
                                fs::path("bin") / "bank2.bin"}) {
        std::error_code ec;
        // An error while checking counts as the file not existing.
        if (fs::exists(out / name, ec))
            return pull_usage(c, "\"" + utf8_of(out / name) + "\" exists; pull into a new or empty folder");
    }

    update::PullTarget target;
    // The host is rebuilt from the parsed octets rather than taken from the typed text.
    target.host = std::to_string((*address)[0]) + "." + std::to_string((*address)[1]) + "." +
                  std::to_string((*address)[2]) + "." + std::to_string((*address)[3]);
    // The updater's own reading of --timeout-ms, so both wait alike.
    update::ClientSettings settings;
    // Without --timeout-ms the client keeps the default ClientSettings.
    if (timeout) {
        auto options = update::parse_updater_arguments({"--timeout-ms", *timeout}, c.exe_folder);
        if (!options) return pull_usage(c, options.message());
        settings = options->settings;
    }
    update::PullClient client(target, settings);
    // With a null cancel flag this blocks until the client finishes.
    update::run_client(client, nullptr, {});
    if (!client.succeeded()) {
        c.err << "quorvel-cli: " << client.verdict() << "\n";
        return 1;
    }
    // The verdict is printed before the project is written, so it appears even when the rebuild
    // fails.
    c.out << client.verdict() << "\n";
    auto rebuilt = image::write_project_from_images(out, client.bank1(), client.bank2());
    if (!rebuilt) {
        c.err << "quorvel-cli: " << rebuilt.message() << "\n";
        return 1;
    }
    c.out << "project written to " << utf8_of(out) << "\n"
          << "not carried by the images:\n";
    for (const auto& line : rebuilt->never_carried) c.out << "  " << line << "\n";
    if (!rebuilt->not_rebuilt.empty()) {
        c.out << "of these images, the documents cannot give back:\n";
        for (const auto& line : rebuilt->not_rebuilt) c.out << "  " << line << "\n";
    }
    // The closing line tells whether building the rebuilt documents reproduces the two images
    // read.
    c.out << (rebuilt->identical ? "a build of the documents gives the images read, byte for byte\n"
                                 : "a build of the documents does NOT give the images read\n");
    return 0;
}

}  // namespace quorvel::cli
