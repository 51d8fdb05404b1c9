#pragma once
// The update job file (Ethernet_Update.xml): tells the external updater which
// files to write where in device memory. Written completely before the
// updater starts; the updater reads nothing else from this program.
#include <filesystem>
#include <string>

#include "common/result.h"

namespace quorvel {

inline constexpr const char* Job_File_Name = "Ethernet_Update.xml";
inline constexpr const char* Firmware_File_Name = "Vaz4A71D.sim";
// Names the job file for the updater when it cannot lie beside it (an installed,
// read-only program folder); unset, the updater reads Job_File_Name beside itself.
inline constexpr const char* Job_File_Variable = "QUORVEL_JOB_FILE";
// Names the language file of the configurator, so the updater's window speaks
// it; unset, the window is English.
inline constexpr const char* Language_File_Variable = "QUORVEL_LANGUAGE_FILE";
// "X,Y": the centre of the configurator's window on the screen, so the
// updater's window opens over it, not somewhere behind.
inline constexpr const char* Window_Centre_Variable = "QUORVEL_WINDOW_CENTRE";

// What the update dialog offers, in the order of its option list.
enum class UpdateOption { FirmwareAndConfiguration = 0, Firmware = 1, Configuration = 2 };

struct JobFileInput {
    std::string device_address;  // the four address fields joined by ".", as typed
    int option = 0;              // UpdateOption as an index; any other value counts as 0
    bool read_back = true;
    std::filesystem::path master_folder;  // holds the firmware file
    std::filesystem::path bin_folder;     // the project's bin folder with bank1.bin and bank2.bin
};

// The job file's text: the dialog's fields, the operations of the chosen
// option, the paths written with the platform's separator.
std::string Compile_XML_Parameter_New_Boot(const JobFileInput& input);

// Refuses input whose job file no XML parser would accept: a device text
// with a control character or bytes that are not UTF-8, or such a path.
Status check_job_file_input(const JobFileInput& input);

// Writes that text to `job_file`, replacing it atomically, after checking the
// input as above (nothing is written when it is refused).
Status write_job_file(const std::filesystem::path& job_file, const JobFileInput& input);

}  // namespace quorvel
