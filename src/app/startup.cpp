/*
 * Brings the process-wide state through the start-up and shut-down steps that need no window. It
 * creates the program folders and copies the workspace settings into and out of AppState, writing
 * them as the settings file in Data_Folder. It also activates the remembered project and gathers
 * language files and flags from the program's and the user's language folders. apply_settings and
 * settings_of copy the same seven fields in opposite directions, so a new setting must be added to
 * both.
 */
#include "app/startup.h"

#include <algorithm>
#include <system_error>

#include "app/language_list.h"

#include "app/projects.h"
#include "i18n/language_file.h"

namespace quorvel {
namespace fs = std::filesystem;

void create_program_folders(const AppState& s) {
    // With the data apart, create_directories builds the whole data path, while its two subfolders
    // are made one level each. Errors land in ec and are ignored, and the early return keeps the
    // program folder untouched.
    if (data_apart(s)) {
        std::error_code ec;
        fs::create_directories(s.Data_Folder, ec);
        for (const fs::path* p : {&s.Projects_Folder, &s.User_Language_Folder})
            if (!fs::exists(*p, ec)) fs::create_directory(*p, ec);
        return;
    }
    for (const fs::path* p : {&s.Master_Folder, &s.Projects_Folder, &s.Language_Folder}) {
        std::error_code ec;
        if (!fs::exists(*p, ec)) fs::create_directory(*p, ec);
    }
}

void apply_settings(AppState& s, const WorkspaceSettings& w) {
    s.Project_Name = w.Project_Name;
    // Clearing Project_Folder leaves the project named but inactive until restore_last_project
    // passes it to set_active_project.
    s.Project_Folder.clear();
    s.Last_IP_Address = w.Last_IP_Address;
    s.Language_Name = w.Language_Name;
    s.Enable_Internet = w.Enable_Internet;
    s.Enable_Update = w.Enable_Update;
    s.Enable_Jump_Field_Tables = w.Enable_Jump_Field_Tables;
    s.Double_Click_Auto_Size = w.Double_Click_Auto_Size;
}

WorkspaceSettings settings_of(const AppState& s) {
    WorkspaceSettings w;
    w.Project_Name = s.Project_Name;
    w.Last_IP_Address = s.Last_IP_Address;
    w.Language_Name = s.Language_Name;
    w.Enable_Internet = s.Enable_Internet;
    w.Enable_Update = s.Enable_Update;
    w.Enable_Jump_Field_Tables = s.Enable_Jump_Field_Tables;
    w.Double_Click_Auto_Size = s.Double_Click_Auto_Size;
    return w;
}

fs::path settings_file(const AppState& s) { return s.Data_Folder / Settings_File_Name; }

Status save_settings(const AppState& s) { return write_settings(settings_file(s), settings_of(s)); }

void restore_last_project(AppState& s) {
    std::error_code ec;
    // The name comes from a file the user may edit: one that leads out of PROJECTS
    // (or, absolute, replaces it) would point the editors at a foreign folder.
    const bool exists = !s.Project_Name.empty() && !name_leaves_projects_folder(s.Project_Name) &&
                        fs::is_directory(s.Projects_Folder / fs::u8path(s.Project_Name), ec);
    // An empty name activates no project, for example when the remembered name leads out of
    // PROJECTS or its folder was deleted.
    set_active_project(s, exists ? s.Project_Name : std::string());
}

std::vector<std::string> offered_language_files(const AppState& s) {
    std::vector<std::string> files = list_language_files(s.Language_Folder);
    if (!s.User_Language_Folder.empty()) {
        // Duplicates are found by exact comparison, so only a user file with the very same name as
        // a program file is dropped; the list is re-sorted only when a user folder exists.
        for (std::string& f : list_language_files(s.User_Language_Folder))
            if (std::find(files.begin(), files.end(), f) == files.end()) files.push_back(std::move(f));
        sort_ignoring_case(files);
    }
    return files;
}

fs::path language_flag(const AppState& s, const std::string& name) {
    std::error_code ec;
    if (!s.User_Language_Folder.empty() && fs::is_regular_file(s.User_Language_Folder / fs::u8path(name + ".bmp"), ec)) return s.User_Language_Folder / fs::u8path(name + ".bmp");
    return flag_file(s.Language_Folder, name);
}

Status load_app_language(AppState& s) {
    return load_language(s.String_Table, s.Language_Name, language_folder_of(s, s.Language_Name));
}

Status load_language_texts(AppState& s, const std::string& name) {
    // load_language gets a local copy, so whatever it writes back into the name reaches neither
    // the caller nor Language_Name.
    std::string n = name;
    return load_language(s.String_Table, n, language_folder_of(s, name));
}

}  // namespace quorvel
