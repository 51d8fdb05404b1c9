#pragma once
// Configuration projects: one folder per project below PROJECTS.
#include <filesystem>
#include <string>
#include <vector>

#include "common/result.h"
#include "state/app_state.h"
#include "params/pargen_document.h"
#include "tables/modbus_document.h"
#include "tables/opcua_document.h"

namespace quorvel {

enum class CreateProjectResult {
    Created,        // folder and bin created (or bin failed, which is not an error)
    EmptyName,      // entry 107
    AlreadyExists,  // entry 106
    NotCreatable,   // entry 105
};

// String-table entry of the message for a refused name (0 for Created).
int create_project_message(CreateProjectResult r);

// Creates Projects_Folder/name and its bin sub-folder. The name is used as
// typed; one that would leave PROJECTS (a separator, "." or "..") is refused
// like any name the file system does not accept.
CreateProjectResult create_project_folder(const std::filesystem::path& projects_folder,
                                          const std::string& name);

// The name rules of a new project folder without creating it: Created when
// `name` may be used, else the refusal New Configuration would give.
CreateProjectResult check_new_project_name(const std::filesystem::path& projects_folder, const std::string& name);

// Project folder operations of the open dialog; `to` has passed
// check_new_project_name. Errors name the folders and the system's reason.
Status rename_project_folder(const std::filesystem::path& projects_folder, const std::string& from,
                             const std::string& to);
// A copy of every file and folder; a copy that fails half-way is removed again.
Status copy_project_folder(const std::filesystem::path& projects_folder, const std::string& from,
                           const std::string& to);
// A name for a copy of `name` that no folder has yet: "Plant (2)", "(3)", ...
// (a copy of "Plant (2)" is offered "Plant (3)").
std::string free_copy_name(const std::filesystem::path& projects_folder, const std::string& name);
// Whether `in_trash` (where a trash put a folder) is a trash at all: one
// inside the program's folder is not (without a home, a desktop's trash may
// land there), nor is one inside the projects.
bool is_usable_trash_place(const std::filesystem::path& in_trash, const AppState& s);
// Deletes the folder for good (the dialog prefers the desktop's trash).
Status delete_project_folder(const std::filesystem::path& projects_folder, const std::string& name);

// True for a name that would lead out of PROJECTS: a separator, "." or "..".
bool name_leaves_projects_folder(const std::string& name);

// Names of the project folders, in the file system's order (hidden folders not listed).
std::vector<std::string> list_projects(const std::filesystem::path& projects_folder);

// Index of the first name equal to `name` ignoring letter case, or -1.
int find_project_ignoring_case(const std::vector<std::string>& names, const std::string& name);

// Makes `name` the active project (empty: none active) and recomputes the document paths.
void set_active_project(AppState& s, const std::string& name);
// Recomputes the three document paths from Project_Folder.
void Set_Files(AppState& s);

}  // namespace quorvel
