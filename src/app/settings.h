#pragma once
// The workspace settings file Quorvel.xml beside the executable.
#include <filesystem>
#include <string>

#include "common/result.h"

namespace quorvel {

inline constexpr const char* Settings_File_Name = "Quorvel.xml";

struct WorkspaceSettings {
    std::string Project_Name;
    std::string Last_IP_Address = "192.168.2.205";
    std::string Language_Name = "English";
    bool Enable_Internet = false;
    bool Enable_Update = false;
    bool Enable_Jump_Field_Tables = false;
    bool Double_Click_Auto_Size = false;
    bool operator==(const WorkspaceSettings&) const = default;
};

// Reads the settings document text; each group falls back to its own defaults,
// and text that is not well-formed XML reads as all defaults.
WorkspaceSettings parse_settings(std::string_view xml);
// A missing or unreadable file reads as all defaults.
WorkspaceSettings read_settings(const std::filesystem::path& file);
// The same, but a file that exists and cannot be read (not a regular file,
// too large, no permission) is an error naming it.
Result<WorkspaceSettings> load_settings(const std::filesystem::path& file);

// The same, telling a file that is there but cannot be read or is not
// well-formed XML (its settings then start from the defaults).
struct SettingsRead {
    WorkspaceSettings settings;
    bool unreadable = false;
};
SettingsRead read_settings_checked(const std::filesystem::path& file);

// Keeps an unreadable settings file as "<file>.bad" (one, replaced), so the
// next write does not destroy what the user may still recover. Returns the
// copy's path; the error names the files.
Result<std::filesystem::path> keep_unreadable_settings(const std::filesystem::path& file);

std::string settings_to_xml(const WorkspaceSettings& s);
Status write_settings(const std::filesystem::path& file, const WorkspaceSettings& s);

}  // namespace quorvel
