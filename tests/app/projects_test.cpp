/*
 * Google Test checks of the project helpers: creating a project folder and the result codes and
 * message numbers for refused names, listing and case-insensitive lookup, document paths derived
 * from the active project, and restoring a remembered project name. Each test gets its own root
 * under the temporary folder holding a PROJECTS folder; set_exe_folder points the AppState at that
 * root, and the checks rely on Projects_Folder lying inside it. TearDown removes the whole root.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <filesystem>
#include <unistd.h>

#include "app/projects.h"
#include "app/startup.h"

using namespace quorvel;
namespace fs = std::filesystem;

class Projects : public ::testing::Test {
protected:
    void SetUp() override {
        // One folder per process: ctest runs tests side by side, also from other checkouts.
        root = fs::temp_directory_path() / ("quorvel_projects_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears whatever an earlier run with the same process id and test name left behind.
        fs::remove_all(root);
        fs::create_directories(root / "PROJECTS");
        set_exe_folder(state, root);
    }
    void TearDown() override { fs::remove_all(root); }
    fs::path root;
    AppState state;
};

TEST_F(Projects, CreateTwiceAndRefusals) {
    // Creating also makes a bin subfolder; a second create with the same name reports
    // AlreadyExists.
    EXPECT_EQ(create_project_folder(state.Projects_Folder, "Plant 1"), CreateProjectResult::Created);
    EXPECT_TRUE(fs::is_directory(state.Projects_Folder / "Plant 1" / "bin"));
    EXPECT_EQ(create_project_folder(state.Projects_Folder, "Plant 1"), CreateProjectResult::AlreadyExists);

    struct Case {
        const char* name;
        CreateProjectResult result;
        int message;
    };
    // Empty, dot entries, either slash, absolute paths and, off Windows, a leading dot are
    // refused; create_project_message maps EmptyName to 107 and NotCreatable to 105.
    const Case cases[] = {
        {"", CreateProjectResult::EmptyName, 107},
        {".", CreateProjectResult::NotCreatable, 105},
        {"..", CreateProjectResult::NotCreatable, 105},
        {"a/b", CreateProjectResult::NotCreatable, 105},
        {"../escape", CreateProjectResult::NotCreatable, 105},
        {"a\\b", CreateProjectResult::NotCreatable, 105},
        {"/tmp", CreateProjectResult::NotCreatable, 105},
#ifndef _WIN32
        {".plant", CreateProjectResult::NotCreatable, 105},  // hidden: never listed to reopen
#endif
    };
    for (const auto& c : cases) {
        EXPECT_EQ(create_project_folder(state.Projects_Folder, c.name), c.result) << c.name;
        EXPECT_EQ(create_project_message(c.result), c.message) << c.name;
    }
    // "../escape" must not produce a folder beside PROJECTS.
    EXPECT_FALSE(fs::exists(root / "escape"));
    // Refused names leave only the first project listed.
    EXPECT_EQ(list_projects(state.Projects_Folder), std::vector<std::string>{"Plant 1"});
}

TEST_F(Projects, NameUsedAsTyped) {
    // A leading space is kept; the name is not trimmed.
    EXPECT_EQ(create_project_folder(state.Projects_Folder, " lead"), CreateProjectResult::Created);
    EXPECT_TRUE(fs::is_directory(state.Projects_Folder / " lead"));
}

TEST_F(Projects, MissingProjectsFolderCannotCreate) {
    // With the parent gone, creation reports NotCreatable rather than making it, and listing
    // returns empty.
    fs::remove_all(state.Projects_Folder);
    EXPECT_EQ(create_project_folder(state.Projects_Folder, "x"), CreateProjectResult::NotCreatable);
    EXPECT_TRUE(list_projects(state.Projects_Folder).empty());
}

TEST_F(Projects, ListSkipsFilesAndHiddenFolders) {
    fs::create_directories(state.Projects_Folder / "ABC");
    fs::create_directories(state.Projects_Folder / ".hidden");
    std::ofstream(state.Projects_Folder / "file.txt") << "x";
    auto names = list_projects(state.Projects_Folder);
    EXPECT_EQ(names, std::vector<std::string>{"ABC"});
    // Lookup ignores case and returns the index, or -1 when absent.
    EXPECT_EQ(find_project_ignoring_case(names, "abc"), 0);
    EXPECT_EQ(find_project_ignoring_case(names, "abd"), -1);
}

TEST_F(Projects, ActiveProjectDerivesDocumentPaths) {
    // All document paths derive from Project_Folder; an empty name deactivates and clears them.
    set_active_project(state, "P");
    EXPECT_TRUE(state.project_active());
    EXPECT_EQ(state.Project_Folder, state.Projects_Folder / "P");
    EXPECT_EQ(state.ParGen_File, state.Projects_Folder / "P" / "ParGen.xml");
    EXPECT_EQ(state.OPC_UA_Server_File, state.Projects_Folder / "P" / "OPC_UA_Server.xml");
    EXPECT_EQ(state.ModbusTCPM_SetAccess_File, state.Projects_Folder / "P" / "ModbusTCPM_SetAccess.xml");
    set_active_project(state, "");
    EXPECT_FALSE(state.project_active());
    EXPECT_TRUE(state.ParGen_File.empty());
}

TEST_F(Projects, RestoresOnlyAnExistingFolderInsideProjects) {
    // The remembered name comes from a file the user may edit by hand.
    fs::create_directories(state.Projects_Folder / "Plant A");
    fs::create_directories(root / "outside");
    struct Case {
        std::string remembered;
        bool active;
    };
    // Only an existing folder directly inside Projects_Folder is restored; a missing name,
    // relative escape, absolute path or dot entry clears name, folder and ParGen_File.
    const Case cases[] = {
        {"Plant A", true},
        {"Deleted", false},
        {"../outside", false},
        {(root / "outside").string(), false},
        {"..", false},
        {".", false},
    };
    for (const auto& c : cases) {
        state.Project_Name = c.remembered;
        restore_last_project(state);
        EXPECT_EQ(state.project_active(), c.active) << c.remembered;
        if (c.active)
            EXPECT_EQ(state.Project_Folder, state.Projects_Folder / c.remembered);
        else
            EXPECT_TRUE(state.Project_Name.empty() && state.Project_Folder.empty() && state.ParGen_File.empty())
                << c.remembered;
    }
}
