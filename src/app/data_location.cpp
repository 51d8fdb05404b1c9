/*
 * Chooses where user data goes. The program folder is used unless it carries the installation
 * marker or a probe file cannot be created in it, and then the user's data folder is used instead.
 */
#include "app/data_location.h"

#include <chrono>
#include <fstream>
#include <string>
#include <system_error>

namespace quorvel {
namespace fs = std::filesystem;

bool folder_writable(const fs::path& folder) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return false;
    const auto tick = std::chrono::steady_clock::now().time_since_epoch().count();
    // The steady-clock tick in the name keeps separate probes apart.
    const fs::path probe = folder / (".quorvel-write-test-" + std::to_string(tick) + "~");
    bool ok = false;
    {
        // The inner scope closes the stream before removal, and the answer is only whether opening
        // it for writing succeeded.
        std::ofstream out(probe, std::ios::binary);
        ok = static_cast<bool>(out);
    }
    fs::remove(probe, ec);
    return ok;
}

fs::path choose_data_folder(const fs::path& exe_folder, const fs::path& user_data_folder) {
    if (user_data_folder.empty()) return exe_folder;
    std::error_code ec;
    if (fs::exists(exe_folder / Installed_Marker_File, ec) || !folder_writable(exe_folder)) return user_data_folder;
    return exe_folder;
}

}  // namespace quorvel
