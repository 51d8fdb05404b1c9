/*
 * Manages one folder per project below the projects folder: name rules, create, rename, copy,
 * delete, listing, and making one project active. check_new_project_name is the shared gate:
 * create_project_folder runs it itself and free_copy_name probes it for names, while rename and
 * copy rely on the caller having checked `to`. Names travel as UTF-8 strings and become paths
 * through u8path, and failures return as Status errors that name the folder and the system's
 * reason. set_active_project and Set_Files derive the project folder and its three document paths
 * in AppState.
 */
#include "app/projects.h"

#include <algorithm>
#include <system_error>

#include "common/paths.h"
#include "common/text.h"
#include "params/project_guard.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace quorvel {
namespace fs = std::filesystem;

// Created maps to 0, meaning there is no message to show.
int create_project_message(CreateProjectResult r) {
    switch (r) {
        case CreateProjectResult::EmptyName: return 107;
        case CreateProjectResult::AlreadyExists: return 106;
        case CreateProjectResult::NotCreatable: return 105;
        case CreateProjectResult::Created: break;
    }
    return 0;
}

// Catches only these shapes; other names the file system rejects fail later, at creation.
bool name_leaves_projects_folder(const std::string& name) {
    return name == "." || name == ".." || name.find('/') != std::string::npos ||
           name.find('\\') != std::string::npos;
}

namespace {
// A folder the open dialog would never list (hidden) could be created but never reopened.
bool name_is_hidden_folder(const std::string& name) {
#ifdef _WIN32
    (void)name;
    return false;
#else
    // Off Windows a leading dot hides a folder; on Windows hiding is an attribute, so no name is
    // refused here.
    return !name.empty() && name[0] == '.';
#endif
}
}  // namespace

namespace {
// On Windows an attribute that cannot be read counts as not hidden.
bool is_hidden(const fs::path& p) {
#ifdef _WIN32
    const DWORD attributes = GetFileAttributesW(p.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN) != 0;
#else
    const std::string n = p.filename().string();
    return !n.empty() && n[0] == '.';
#endif
}
}  // namespace

CreateProjectResult check_new_project_name(const fs::path& projects_folder, const std::string& name) {
    if (name.empty()) return CreateProjectResult::EmptyName;
    // Tested before existence, so "..", which always exists, is reported NotCreatable rather than
    // AlreadyExists.
    if (name_leaves_projects_folder(name) || name_is_hidden_folder(name)) return CreateProjectResult::NotCreatable;
    std::error_code ec;
    // If the existence test fails with an error, exists returns false and the name passes as
    // Created.
    if (fs::exists(projects_folder / fs::u8path(name), ec)) return CreateProjectResult::AlreadyExists;
    return CreateProjectResult::Created;
}

namespace {
Error folder_error(const char* what, const fs::path& folder, const std::error_code& ec) {
    return Error{std::string("Cannot ") + what + " \"" + utf8_of(folder) + "\": " + ec.message(), Error::Kind::Io};
}
}  // namespace

Status rename_project_folder(const fs::path& projects_folder, const std::string& from, const std::string& to) {
    const fs::path source = projects_folder / fs::u8path(from);
    std::error_code ec;
    fs::rename(source, projects_folder / fs::u8path(to), ec);
    if (ec) return folder_error("rename", source, ec);
    return success();
}

Status copy_project_folder(const fs::path& projects_folder, const std::string& from, const std::string& to) {
    const fs::path source = projects_folder / fs::u8path(from);
    const fs::path target = projects_folder / fs::u8path(to);
    std::error_code ec;
    // Recursive so sub-folders come along; without an overwrite option, an existing target file is
    // an error.
    fs::copy(source, target, fs::copy_options::recursive, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove_all(target, ignored);  // no half copy left behind under the new name
        return folder_error("copy", source, ec);
    }
    // The copy is nobody's editing: another process's lock stays with the original.
    fs::remove(target / Project_Lock_File_Name, ec);
    return success();
}

// Examples: "Plant" gives "Plant (2)"; "Plant (4)" gives "Plant (5)" or the next free number;
// "Plant (0)" keeps its suffix and gives "Plant (0) (2)".
std::string free_copy_name(const fs::path& projects_folder, const std::string& name) {
    std::string base = name;
    int n = 2;
    // "Plant (4)" counts on from 4.
    if (const std::size_t open = base.rfind(" ("); open != std::string::npos && base.ends_with(')')) {
        // Takes the text between " (" and ")": for "Plant (4)", open is 5 and substr(7, 1) is "4".
        if (auto v = parse_whole_number(std::string_view(base).substr(open + 2, base.size() - open - 3)); v && *v >= 1) {
            n = *v + 1;
            base.erase(open);
        }
    }
    for (;; ++n) {
        std::string candidate = base + " (" + std::to_string(n) + ")";
        // Stops at the first candidate that does not exist yet.
        if (check_new_project_name(projects_folder, candidate) != CreateProjectResult::AlreadyExists) return candidate;
    }
}

// Canonicalises the place and each folder. If every component of a folder matches the start of the
// place, the place is that folder or inside it and is refused. Empty folders are skipped, and any
// canonicalisation error refuses the place.
bool is_usable_trash_place(const fs::path& in_trash, const AppState& s) {
    if (in_trash.empty() || !in_trash.is_absolute()) return false;
    std::error_code ec;
    const fs::path place = fs::weakly_canonical(in_trash, ec);
    if (ec) return false;
    for (const fs::path& folder : {s.Exe_Folder, s.Projects_Folder}) {
        if (folder.empty()) continue;
        const fs::path f = fs::weakly_canonical(folder, ec);
        if (ec) return false;
        auto [end, rest] = std::mismatch(f.begin(), f.end(), place.begin(), place.end());
        if (end == f.end()) return false;  // inside it
    }
    return true;
}

Status delete_project_folder(const fs::path& projects_folder, const std::string& name) {
    const fs::path folder = projects_folder / fs::u8path(name);
    std::error_code ec;
    // remove_all deletes the folder and everything in it; a folder that is already missing is not
    // an error.
    fs::remove_all(folder, ec);
    if (ec) return folder_error("delete", folder, ec);
    return success();
}

CreateProjectResult create_project_folder(const fs::path& projects_folder, const std::string& name) {
    if (const CreateProjectResult r = check_new_project_name(projects_folder, name); r != CreateProjectResult::Created)
        return r;
    const fs::path folder = projects_folder / fs::u8path(name);
    std::error_code ec;
    // One level only: a missing PROJECTS folder makes the creation fail.
    if (!fs::create_directory(folder, ec) || ec) return CreateProjectResult::NotCreatable;
    fs::create_directories(folder / Bin_Folder_Name, ec);  // a failure here is not an error
    return CreateProjectResult::Created;
}

std::vector<std::string> list_projects(const fs::path& projects_folder) {
    std::vector<std::string> names;
    std::error_code ec;
    // An iteration error ends the loop and keeps the names found so far; a missing folder gives an
    // empty list.
    for (fs::directory_iterator it(projects_folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code type_ec;
        // An entry whose type cannot be read counts as not a folder.
        if (!it->is_directory(type_ec) || is_hidden(it->path())) continue;
        // u8string holds char8_t, so it is copied unit by unit into a std::string.
        const auto u8 = it->path().filename().u8string();
        names.emplace_back(u8.begin(), u8.end());
    }
    return names;
}

int find_project_ignoring_case(const std::vector<std::string>& names, const std::string& name) {
    for (std::size_t i = 0; i < names.size(); ++i)
        if (equals_ignore_case_ascii(names[i], name)) return static_cast<int>(i);
    return -1;
}

void Set_Files(AppState& s) {
    // With no project active, the paths are cleared so no stale document path remains.
    if (s.Project_Folder.empty()) {
        s.ParGen_File.clear();
        s.OPC_UA_Server_File.clear();
        s.ModbusTCPM_SetAccess_File.clear();
        return;
    }
    s.ParGen_File = s.Project_Folder / ParGen_File_Name;
    s.OPC_UA_Server_File = s.Project_Folder / OPC_UA_Server_File_Name;
    s.ModbusTCPM_SetAccess_File = s.Project_Folder / ModbusTCPM_SetAccess_File_Name;
}

void set_active_project(AppState& s, const std::string& name) {
    s.Project_Name = name;
    // An empty name gives an empty folder, which Set_Files then clears the paths for.
    s.Project_Folder = name.empty() ? fs::path() : s.Projects_Folder / fs::u8path(name);
    Set_Files(s);
}

}  // namespace quorvel
