#pragma once
// Where the configurator keeps what the user makes: beside the programs for a
// portable copy, in the user's data folder for an installed one.
#include <filesystem>

namespace quorvel {

// Present in the program folder of an installation (laid there by the install step).
inline constexpr const char* Installed_Marker_File = "quorvel.installed";

// True when a file can be created in `folder` (tried, not guessed from permission
// bits: those say nothing for root, and little on Windows).
bool folder_writable(const std::filesystem::path& folder);

// The folder for Quorvel.xml, PROJECTS and the update job file: `user_data_folder`
// when the program folder is marked as an installation or cannot be written, else
// the program folder (a portable copy, also when the user's folder is unknown).
// A marked folder is not probed, so nothing at all is written there.
std::filesystem::path choose_data_folder(const std::filesystem::path& exe_folder,
                                         const std::filesystem::path& user_data_folder);

}  // namespace quorvel
