#pragma once
// Process-wide state of the configurator, owned by the main window and read by
// every dialog. Plain data so the core and the tests can build one freely.
#include <filesystem>
#include <string>
#include <vector>

#include "i18n/string_table.h"

namespace quorvel {

inline constexpr const char* Software_Code = "DA4D71U";
inline constexpr const char* Software_Description = "OPC UA Server / Modbus TCP Master - Converter";
inline constexpr const char* Software_Version = "1.001";
inline constexpr const char* Window_Caption =
    "Velqor - Configurator DA4D71U - OPC UA Server / Modbus TCP Master ";
inline constexpr const char* Default_IP_Address = "192.168.2.205";
inline constexpr const char* Default_Language = "English";

struct AppState {
    std::filesystem::path Exe_Folder;
    std::filesystem::path Master_Folder;
    std::filesystem::path Projects_Folder;
    std::filesystem::path Language_Folder;
    // Where Quorvel.xml and the update job file lie: Exe_Folder for a portable copy,
    // the user's data folder for an installed one (PROJECTS then lies there too).
    std::filesystem::path Data_Folder;
    // The user's own language files when installed; empty for a portable copy.
    std::filesystem::path User_Language_Folder;

    // A project is active exactly when both are non-empty.
    std::string Project_Name;
    std::filesystem::path Project_Folder;
    std::filesystem::path ParGen_File;
    std::filesystem::path OPC_UA_Server_File;
    std::filesystem::path ModbusTCPM_SetAccess_File;

    std::string Last_IP_Address = Default_IP_Address;
    std::string Language_Name = Default_Language;
    bool Enable_Internet = false;
    bool Enable_Update = false;
    bool Enable_Jump_Field_Tables = false;
    bool Double_Click_Auto_Size = false;

    // The update dialog's last choices, kept for the run only.
    bool Update_Read_Back = true;
    int Update_Option_Index = 0;

    StringTable String_Table;
    // Row copied by the table editors; shared by both editors.
    std::vector<std::string> Row_Copy_Buffer;
    std::vector<bool> Check_Box_Flags;

    bool project_active() const { return !Project_Name.empty() && !Project_Folder.empty(); }
    const std::string& str(int n) const { return String_Table[n]; }
};

// Sets Exe_Folder and the folders derived from it (a portable copy: data beside the programs).
void set_exe_folder(AppState& s, const std::filesystem::path& exe_folder);
// Moves the user's data (settings, PROJECTS, own LANGUAGE) to `data_folder` when it
// differs from Exe_Folder; call after set_exe_folder. Empty keeps the portable layout.
void set_data_folder(AppState& s, const std::filesystem::path& data_folder);
// True when the user's data lies apart from the programs (an installed copy).
inline bool data_apart(const AppState& s) { return s.Data_Folder != s.Exe_Folder; }

// The folder that holds language `name`: the user's own LANGUAGE/ when it has
// <name>.lng, else the program's.
std::filesystem::path language_folder_of(const AppState& s, const std::string& name);
// The file of the language in use (it may not exist: English is built in).
std::filesystem::path language_file_of(const AppState& s);

// Each project keeps its images in this sub-folder.
inline constexpr const char* Bin_Folder_Name = "bin";
std::filesystem::path bin_folder(const AppState& s);

}  // namespace quorvel
