#pragma once
// The maker's web server: the one place that names its host. The version check,
// the download notice and the home-page links all derive from it.
#include <string>

namespace quorvel {

inline constexpr const char* Maker_Host = "www.velqor.example";

// Shown as the maker's web address in the main window and the about box.
inline std::string maker_web_address() { return Maker_Host; }

inline std::string maker_base_url() { return std::string("http://") + Maker_Host; }
inline std::string maker_home_url() { return maker_base_url() + "/HOME/default.asp?frompg=DA4D71U"; }
inline std::string maker_download_url() { return maker_base_url() + "/Home/download/download.asp#HD4N71Q"; }

// Path and query of the version question; the server answers "VER. d.ddd".
inline constexpr const char* Version_Query_Path = "/home/download/GetversionSW.asp?nomesw=";

}  // namespace quorvel
