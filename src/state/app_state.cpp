#include "state/app_state.h"

namespace quorvel {

void set_exe_folder(AppState& s, const std::filesystem::path& exe_folder) {
    s.Exe_Folder = exe_folder;
    s.Master_Folder = exe_folder / "MASTER";
    s.Projects_Folder = exe_folder / "PROJECTS";
    s.Language_Folder = exe_folder / "LANGUAGE";
}

}  // namespace quorvel
