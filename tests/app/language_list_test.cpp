/*
 * Checks the language list helpers against a temporary folder. list_language_files returns only
 * writable regular files whose extension is lowercase .lng, including hidden ones, sorted ignoring
 * case, and returns nothing for a missing folder. Directories, links, read-only files, other
 * extensions and ".LNG" are left out. The pages hold six names each; language_page returns names
 * without the extension, and pages and slots count from 1. flag_file prefers Name.bmp, then
 * DefaultFlag.bmp, and otherwise returns an empty path.
 */
#include "app/language_list.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

using namespace quorvel;
namespace fs = std::filesystem;

namespace {
// Each test gets a fresh folder named by process id and test name, so tests running concurrently
// do not collide.
class LanguageList : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("quorvel_lang_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        // Windows does not remove a read-only file.
        std::error_code ec;
        // Write permission is given back first. The error_code covers tests that never made
        // readonly.lng.
        fs::permissions(dir / "readonly.lng", fs::perms::owner_write, fs::perm_options::add, ec);
        fs::remove_all(dir);
    }
    // Every file gets a STR0 line, so content cannot be the reason a file is left off the list.
    void touch(const std::string& name) { std::ofstream(dir / name) << "STR0 = x\n"; }
    fs::path dir;
};
}  // namespace

TEST_F(LanguageList, ListsPlainLngFilesSortedIgnoringCase) {
    for (const char* n :
         {"italiano.lng", "English.lng", "Deutsch.LNG", ".hidden.lng", "notes.txt", "English.bmp"})
        touch(n);
    fs::create_directory(dir / "folder.lng");
    touch("readonly.lng");
    // Removing every write bit makes the file read-only, which keeps it off the list even though
    // it is a plain .lng file.
    fs::permissions(dir / "readonly.lng",
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    std::error_code ec;
    fs::create_symlink(dir / "English.lng", dir / "link.lng", ec);  // Windows may not allow links

    // The list keeps .hidden.lng and sorts English before italiano whatever the case of their
    // first letters.
    EXPECT_EQ(list_language_files(dir),
              (std::vector<std::string>{".hidden.lng", "English.lng", "italiano.lng"}));
    EXPECT_TRUE(list_language_files(dir / "missing").empty());
}

TEST(LanguagePages, SixPerPage) {
    std::vector<std::string> files;
    // The names are padded to two digits, L01 to L13, so text order matches number order.
    for (int i = 1; i <= 13; ++i)
        files.push_back("L" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".lng");

    struct Case {
        int files;
        int pages;
    };
    // The page count is the ceiling of files divided by six: 7 files give 2 pages, 13 give 3.
    for (const Case c : {Case{0, 0}, Case{1, 1}, Case{6, 1}, Case{7, 2}, Case{12, 2}, Case{13, 3}})
        EXPECT_EQ(language_page_count(c.files), c.pages) << c.files;

    EXPECT_EQ(language_page(files, 1).size(), 6u);
    EXPECT_EQ(language_page(files, 2).front(), "L07");
    EXPECT_EQ(language_page(files, 3), std::vector<std::string>{"L13"});
    EXPECT_TRUE(language_page(files, 4).empty());
    EXPECT_TRUE(language_page({}, 1).empty());

    // Slot 1 of page 3 is index (3 − 1) × 6 + 0 = 12, which is L13. Slot 6 of page 2 is index 11,
    // which is L12. A slot past the list or past six gives "".
    EXPECT_EQ(language_at(files, 3, 1), "L13");
    EXPECT_EQ(language_at(files, 3, 2), "");
    EXPECT_EQ(language_at(files, 2, 6), "L12");
    EXPECT_EQ(language_at(files, 1, 7), "");
}

TEST_F(LanguageList, FlagFallsBackToDefaultThenNone) {
    touch("Italiano.lng");
    // Neither bmp exists yet, so flag_file returns an empty path.
    EXPECT_EQ(flag_file(dir, "Italiano"), fs::path());
    touch("DefaultFlag.bmp");
    EXPECT_EQ(flag_file(dir, "Italiano"), dir / "DefaultFlag.bmp");
    touch("Italiano.bmp");
    EXPECT_EQ(flag_file(dir, "Italiano"), dir / "Italiano.bmp");
}
