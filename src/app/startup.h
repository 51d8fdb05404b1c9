#pragma once
// The start-up and shut-down steps of the process-wide state that need no
// window: program folders, the workspace settings, the language, the last project.
#include <filesystem>
#include <string>
#include <vector>

#include "state/app_state.h"
#include "app/settings.h"
#include "common/result.h"

namespace quorvel {

// MASTER, PROJECTS and LANGUAGE beside the executable, in this order, each one
// level and only when missing. When the data lies apart, only the data folder
// with its PROJECTS and LANGUAGE: nothing is written into the program folder.
// Failures are left to the operations that use them.
void create_program_folders(const AppState& s);

// Takes over the remembered values; the project is only named, not yet active.
void apply_settings(AppState& s, const WorkspaceSettings& w);
WorkspaceSettings settings_of(const AppState& s);

std::filesystem::path settings_file(const AppState& s);
// Writes Quorvel.xml from the state; the error names the file.
Status save_settings(const AppState& s);

// Makes the remembered project active when its folder still exists, else none.
void restore_last_project(AppState& s);

// Rebuilds the English defaults, then applies LANGUAGE/<Language_Name>.lng or,
// when it is missing, falls back to English (Language_Name becomes "English").
// An error means a file was there but could not be read; the defaults stay.
Status load_app_language(AppState& s);

// Loads the language `name` into the table without changing Language_Name
// (the options dialog switches texts before the choice is confirmed).
Status load_language_texts(AppState& s, const std::string& name);

// The language files offered: the program's and the user's (one entry per name, the user's wins).
std::vector<std::string> offered_language_files(const AppState& s);
// The flag shown for a language: the user's <name>.bmp, else as in the language's folder.
std::filesystem::path language_flag(const AppState& s, const std::string& name);

// The periodic version check runs only with internet access and the automatic check on.
inline bool update_timer_wanted(const AppState& s) { return s.Enable_Internet && s.Enable_Update; }

}  // namespace quorvel
