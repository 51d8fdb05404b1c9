/*
 * Derives the configurator's folders from the program folder and, for an installed copy, a
 * separate data folder, and finds the file of the language in use. set_exe_folder resets to the
 * portable layout, so set_data_folder only has an effect when it is called afterwards.
 */
#include "state/app_state.h"

namespace quorvel {

void set_exe_folder(AppState& s, const std::filesystem::path& exe_folder) {
    s.Exe_Folder = exe_folder;
    s.Master_Folder = exe_folder / "MASTER";
    s.Projects_Folder = exe_folder / "PROJECTS";
    s.Language_Folder = exe_folder / "LANGUAGE";
    s.Data_Folder = exe_folder;
    // Cleared so that calling this again drops a user language folder left from an earlier
    // set_data_folder.
    s.User_Language_Folder.clear();
}

void set_data_folder(AppState& s, const std::filesystem::path& data_folder) {
    // MASTER and the program's LANGUAGE stay under Exe_Folder; only projects, settings and user
    // languages move.
    if (data_folder.empty() || data_folder == s.Exe_Folder) return;
    s.Data_Folder = data_folder;
    s.Projects_Folder = data_folder / "PROJECTS";
    s.User_Language_Folder = data_folder / "LANGUAGE";
}

// The error_code overload keeps a missing or unreadable user folder from throwing; it simply
// counts as not having the file.
std::filesystem::path language_folder_of(const AppState& s, const std::string& name) {
    std::error_code ec;
    const bool user_has =
        !s.User_Language_Folder.empty() &&
        std::filesystem::is_regular_file(s.User_Language_Folder / std::filesystem::u8path(name + ".lng"), ec);
    return user_has ? s.User_Language_Folder : s.Language_Folder;
}

std::filesystem::path language_file_of(const AppState& s) {
    return language_folder_of(s, s.Language_Name) / std::filesystem::u8path(s.Language_Name + ".lng");
}

// With no active project, Project_Folder is empty and the result is the relative path "bin".
std::filesystem::path bin_folder(const AppState& s) { return s.Project_Folder / Bin_Folder_Name; }

}  // namespace quorvel
