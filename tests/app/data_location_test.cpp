// Where the user's data lies: beside the programs for a portable copy, in the
// user's data folder for an installed one, with languages offered from both.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <unistd.h>

#include "app/data_location.h"
#include "app/projects.h"
#include "app/startup.h"

using namespace quorvel;
namespace fs = std::filesystem;

namespace {
// Collects each entry below folder as a relative path with forward slashes. The UTF-8 string is
// copied byte by byte into std::string, so the set compares plain strings whatever the character
// type of generic_u8string.
std::set<std::string> tree_of(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        const auto u8 = fs::relative(e.path(), folder).generic_u8string();
        names.insert(std::string(u8.begin(), u8.end()));
    }
    return names;
}

void write(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }
}  // namespace

// Each test gets its own root, named by process id and test name. exe stands in for the program
// folder and holds LANGUAGE and MASTER; user is the per-user data folder, which is not created
// here.
class DataLocation : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("quorvel_data_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        exe = root / "prog";
        user = root / "home" / ".local" / "share" / "quorvel";
        fs::create_directories(exe / "LANGUAGE");
        fs::create_directories(exe / "MASTER");
    }
    void TearDown() override { fs::remove_all(root); }
    fs::path root, exe, user;
};

TEST_F(DataLocation, PortableUnlessMarkedOrNotWritable) {
    // A writable program folder without the marker is portable, even when no user folder is known.
    // Only a program folder that does not exist sends the data to user.
    EXPECT_EQ(choose_data_folder(exe, user), exe);
    EXPECT_EQ(choose_data_folder(exe, fs::path()), exe);
    EXPECT_EQ(choose_data_folder(root / "missing", user), user);
    // choose_data_folder tests whether exe is writable, and that test must leave no file behind.
    EXPECT_EQ(tree_of(exe), (std::set<std::string>{"LANGUAGE", "MASTER"}));  // the probe left nothing

    // The same writable folder, once it holds the marker file, counts as an installed copy.
    write(exe / Installed_Marker_File, "installed\n");
    EXPECT_EQ(choose_data_folder(exe, user), user);

    // In a portable state the data folder is the program folder, so projects and settings sit
    // beside the programs and there is no separate user language folder.
    AppState s;
    set_exe_folder(s, exe);
    set_data_folder(s, exe);
    EXPECT_FALSE(data_apart(s));
    EXPECT_EQ(s.Projects_Folder, exe / "PROJECTS");
    EXPECT_EQ(settings_file(s), exe / "Quorvel.xml");
    EXPECT_TRUE(s.User_Language_Folder.empty());
}

TEST_F(DataLocation, InstalledWritesOnlyTheUserFolder) {
    write(exe / "LANGUAGE" / "English.lng", "STR0 = Program English\r\n");
    write(exe / "LANGUAGE" / "English.bmp", "bmp");
    write(exe / "LANGUAGE" / "Deutsch.lng", "STR0 = Programm\r\n");
    // This snapshot is compared at the end to show that the installed copy writes nothing into the
    // program folder.
    const auto before = tree_of(exe);

    AppState s;
    set_exe_folder(s, exe);
    set_data_folder(s, user);
    ASSERT_TRUE(data_apart(s));
    create_program_folders(s);  // the user folder does not exist yet: made with its parents
    EXPECT_TRUE(fs::is_directory(user / "PROJECTS"));
    EXPECT_TRUE(fs::is_directory(user / "LANGUAGE"));
    EXPECT_EQ(s.Master_Folder, exe / "MASTER");  // the firmware ships with the programs

    // The user's own languages join the program's; the user's copy of a name wins.
    write(user / "LANGUAGE" / "Deutsch.lng", "\xEF\xBB\xBFSTR0 = Eigenes Deutsch\r\n");
    // User-side files are written after the program's, so that the merged list below can prove
    // that a duplicate name appears only once.
    write(user / "LANGUAGE" / "italiano.lng", "STR0 = Italiano\r\n");
    write(user / "LANGUAGE" / "italiano.bmp", "bmp");
    // The expected order is case-insensitive, which puts lowercase italiano after English. Deutsch
    // appears once even though both folders hold it.
    EXPECT_EQ(offered_language_files(s), (std::vector<std::string>{"Deutsch.lng", "English.lng", "italiano.lng"}));
    // A flag is looked up in the user folder first and then in the program folder.
    EXPECT_EQ(language_flag(s, "italiano"), user / "LANGUAGE" / "italiano.bmp");
    EXPECT_EQ(language_flag(s, "English"), exe / "LANGUAGE" / "English.bmp");

    s.Language_Name = "Deutsch";
    // The user's Deutsch wins over the program's copy. Its UTF-8 byte order mark must be skipped,
    // or STR0 would not be found.
    ASSERT_TRUE(load_app_language(s));
    EXPECT_EQ(s.str(0), "Eigenes Deutsch");
    s.Language_Name = "Klingon";  // missing everywhere: the program's English
    ASSERT_TRUE(load_app_language(s));
    EXPECT_EQ(s.Language_Name, "English");
    EXPECT_EQ(s.str(0), "Program English");

    // The names contain non-ASCII characters as UTF-8. fs::u8path below reads them as UTF-8 on
    // every platform.
    for (const char* name : {"Impianto Citt\xC3\xA0", "Anlage S\xC3\xBC" "d"}) {
        ASSERT_EQ(create_project_folder(s.Projects_Folder, name), CreateProjectResult::Created) << name;
        set_active_project(s, name);
        EXPECT_TRUE(fs::is_directory(user / "PROJECTS" / fs::u8path(name) / "bin"));
    }
    // Listed as UTF-8, as typed, whatever the platform's narrow code page.
    auto listed = list_projects(s.Projects_Folder);
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"Anlage S\xC3\xBC" "d", "Impianto Citt\xC3\xA0"}));
    ASSERT_TRUE(save_settings(s));
    EXPECT_TRUE(fs::is_regular_file(user / "Quorvel.xml"));

    // The installed copy's projects, languages and settings all went to user, so the program
    // folder is unchanged.
    EXPECT_EQ(tree_of(exe), before);
}
