#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "common/atomic_file.h"
#include "common/paths.h"

#ifdef _WIN32
#include <windows.h>
#endif

using namespace quorvel;
namespace fs = std::filesystem;

TEST(AtomicFile, ReplacesWholeAndLeavesNoTemporary) {
    const fs::path dir = fs::temp_directory_path() / "quorvel_atomic_test";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path f = dir / "doc.xml";
    ASSERT_TRUE(write_file_atomic(f, "first version, longer").ok());
    ASSERT_TRUE(write_file_atomic(f, "second").ok());
    EXPECT_EQ(*read_file_bytes(f), "second");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    fs::remove_all(dir);
}

TEST(AtomicFile, FailureKeepsEarlierFileAndNamesIt) {
    const fs::path dir = fs::temp_directory_path() / "quorvel_atomic_test2";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path f = dir / "doc.xml";
    ASSERT_TRUE(write_file_atomic(f, "kept").ok());
    // A folder in the way of every staging name makes the write fail.
    file_seams::name_tag = [] { return std::string("fixed"); };
    fs::create_directories(dir / "doc.xml.fixed.tmp~" / "x");
    Status s = write_file_atomic(f, "lost");
    file_seams::name_tag = nullptr;
    ASSERT_FALSE(s.ok());
    EXPECT_NE(s.message().find("doc.xml"), std::string::npos);
    EXPECT_EQ(*read_file_bytes(f), "kept");
    fs::remove_all(dir);
}

// Paths come from UTF-8 text and go back to it whole, in files and in
// messages, with letters beyond any one code page.
TEST(AtomicFile, AFolderOfAnyNameIsUsedAndNamedInUtf8) {
    const std::string name = "\xC5\x81\xC3\xB3" "d\xC5\xBA";  // Lodz with its own letters
    const fs::path dir = fs::temp_directory_path() / "quorvel_atomic_names" / path_from_utf8(name);
    fs::remove_all(dir.parent_path());
    fs::create_directories(dir);
#ifdef _WIN32
    EXPECT_EQ(dir.filename().native(), L"\u0141\u00F3d\u017A");
#endif
    EXPECT_EQ(utf8_of(dir.filename()), name);
    ASSERT_TRUE(write_file_atomic(dir / "doc.xml", "kept").ok());
    EXPECT_EQ(*read_file_bytes(dir / "doc.xml"), "kept");
    const auto missing = read_file_bytes(dir / "none.xml");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().kind, Error::Kind::NotFound);
    EXPECT_NE(missing.message().find(name + (fs::path::preferred_separator == '/' ? "/" : "\\") + "none.xml"),
              std::string::npos)
        << missing.message();
    fs::remove_all(dir.parent_path());
}

#ifdef _WIN32
// Another program holds the document open without sharing it for deletion (as
// editors and viewers do): the save fails with a message that says so, and the
// document keeps its content; no staging file is left behind.
TEST(AtomicFile, ADocumentHeldOpenElsewhereIsKeptAndTheMessageSaysWhy) {
    const fs::path dir = fs::temp_directory_path() / "quorvel_atomic_held" / path_from_utf8("\xC5\x81\xC3\xB3" "d\xC5\xBA");
    fs::remove_all(dir.parent_path());
    fs::create_directories(dir);
    const fs::path f = dir / "doc.xml";
    ASSERT_TRUE(write_file_atomic(f, "kept").ok());
    HANDLE held = CreateFileW(f.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const Status s = write_file_atomic(f, "new");
    CloseHandle(held);
    ASSERT_FALSE(s.ok());
    EXPECT_NE(s.message().find("another program"), std::string::npos) << s.message();
    EXPECT_NE(s.message().find(utf8_of(f)), std::string::npos) << s.message();
    EXPECT_EQ(*read_file_bytes(f), "kept");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    fs::remove_all(dir.parent_path());
}
#endif

TEST(AtomicFile, ReadingAFolderIsAnErrorNotACrash) {
    auto r = read_file_bytes(fs::temp_directory_path());
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.message().find(fs::temp_directory_path().string()), std::string::npos);
}

// After the rename the folder is flushed too, once the new bytes are in place:
// otherwise a power cut after "saved" may bring the old document back.
TEST(AtomicFile, FolderIsFlushedAfterTheRename) {
    const fs::path dir = fs::temp_directory_path() / "quorvel_atomic_test_sync";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path f = dir / "doc.xml";
    ASSERT_TRUE(write_file_atomic(f, "old").ok());
    std::vector<std::pair<fs::path, std::string>> seen;
    file_seams::folder_synced = [&](const fs::path& folder) { seen.emplace_back(folder, *read_file_bytes(f)); };
    const Status s = write_file_atomic(f, "new");
    file_seams::folder_synced = nullptr;
    ASSERT_TRUE(s.ok());
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(fs::equivalent(seen[0].first, dir));
    EXPECT_EQ(seen[0].second, "new");
    fs::remove_all(dir);
}
