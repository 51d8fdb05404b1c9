#include <gtest/gtest.h>

#include <filesystem>

#include "common/atomic_file.h"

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

TEST(AtomicFile, ReadingAFolderIsAnErrorNotACrash) {
    auto r = read_file_bytes(fs::temp_directory_path());
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.message().find(fs::temp_directory_path().string()), std::string::npos);
}
