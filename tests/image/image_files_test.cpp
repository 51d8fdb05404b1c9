// Writing bank1.bin and bank2.bin: a pair replaced as a whole or not at all.
#include <gtest/gtest.h>

#include "common/atomic_file.h"
#include "image/image_compiler.h"
#include "image_test_support.h"

using namespace quorvel;
using namespace quorvel::image;
using namespace quorvel::test;
namespace fs = std::filesystem;

namespace {

// Every byte of bank1 is fill and every byte of bank2 is fill + 1, wrapping past 255, so two
// samples with different fills differ at every byte. bank2_size lets a save change the file
// length.
Images sample(std::uint8_t fill, std::size_t bank2_size = 32801) {
    Images i;
    i.bank1.assign(2048, fill);
    i.bank2.assign(bank2_size, static_cast<std::uint8_t>(fill + 1));
    return i;
}

// Counts only the direct entries of dir, so any staged or kept file left in bin shows up as an
// extra entry.
std::size_t entries(const fs::path& dir) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

TEST(SaveImages, CreatesTheBinFolderAndReplacesBothFiles) {
    TempProject p;
    ASSERT_TRUE(Save_Images(p.bin(), sample(1)).ok());
    // The second save uses a 40000-byte bank2, so a replace that kept the old length would fail
    // the comparison.
    ASSERT_TRUE(Save_Images(p.bin(), sample(7, 40000)).ok());
    EXPECT_EQ(file_bytes(p.bin() / "bank1.bin"), sample(7).bank1);
    EXPECT_EQ(file_bytes(p.bin() / "bank2.bin"), sample(7, 40000).bank2);
    EXPECT_EQ(entries(p.bin()), 2u);  // nothing staged or kept beside them
}

// Each case blocks one step of the save with a non-empty folder where a staged (.tmp~) or kept
// (.old~) file would be made. name_tag makes those names predictable as the file name, the tag and
// the suffix.
TEST(SaveImages, FailureLeavesTheEarlierPairByteIdentical) {
    struct Case {
        const char* what;
        void (*obstruct)(const fs::path& bin);
        const char* named;
    } cases[] = {
        // Something in the way of staging the second file: neither file may change.
        {"bank2 cannot be staged",
         [](const fs::path& bin) { fs::create_directories(bin / "bank2.bin.fixed.tmp~" / "x"); }, "bank2.bin"},
        {"bank1 cannot be staged",
         [](const fs::path& bin) { fs::create_directories(bin / "bank1.bin.fixed.tmp~" / "x"); }, "bank1.bin"},
        {"bank1 cannot be kept",
         [](const fs::path& bin) { fs::create_directories(bin / "bank1.bin.fixed.old~" / "x"); }, "bank1.bin"},
    };
    for (const Case& c : cases) {
        TempProject p;
        ASSERT_TRUE(Save_Images(p.bin(), sample(1)).ok());
        c.obstruct(p.bin());
        // The tag is set only for the second save. It is cleared before the assertions so that a
        // failing ASSERT cannot leave it set for later tests.
        file_seams::name_tag = [] { return std::string("fixed"); };
        const Status s = Save_Images(p.bin(), sample(9));
        file_seams::name_tag = nullptr;
        ASSERT_FALSE(s.ok()) << c.what;
        EXPECT_NE(s.message().find(c.named), std::string::npos) << s.message();
        EXPECT_EQ(file_bytes(p.bin() / "bank1.bin"), sample(1).bank1) << c.what;
        EXPECT_EQ(file_bytes(p.bin() / "bank2.bin"), sample(1).bank2) << c.what;
    }
}

TEST(SaveImages, FailureToReplaceBank2TakesBank1Back) {
    TempProject p;
    ASSERT_TRUE(Save_Images(p.bin(), sample(1)).ok());
    // bank2.bin cannot be replaced when a folder with content stands in its place.
    fs::remove(p.bin() / "bank2.bin");
    // With bank2.bin replaced by a non-empty folder, the save must put the earlier bank1.bin back.
    // The two entries left are bank1.bin and that folder.
    fs::create_directories(p.bin() / "bank2.bin" / "x");
    const Status s = Save_Images(p.bin(), sample(9));
    ASSERT_FALSE(s.ok());
    EXPECT_NE(s.message().find("bank2.bin"), std::string::npos) << s.message();
    EXPECT_EQ(file_bytes(p.bin() / "bank1.bin"), sample(1).bank1);
    EXPECT_EQ(entries(p.bin()), 2u);  // nothing staged or kept is left
}

TEST(SaveImages, DoubleFaultNamesTheKeptCopyAndTheNextBuildLeavesIt) {
    TempProject p;
    ASSERT_TRUE(Save_Images(p.bin(), sample(1)).ok());
    // Replacing bank2.bin fails, and so does putting the earlier bank1.bin back.
    fs::path kept;
    // Returning true makes a replace fail. That happens for every replace onto bank2.bin and for
    // the replace from the kept .old~ copy, whose path is recorded so the message and the copy can
    // be checked.
    file_seams::fail_replace = [&](const fs::path& from, const fs::path& to) {
        if (to.filename() == "bank2.bin") return true;
        if (from.extension() == ".old~") {
            kept = from;
            return true;
        }
        return false;
    };
    const Status s = Save_Images(p.bin(), sample(9));
    file_seams::fail_replace = nullptr;
    ASSERT_FALSE(s.ok());
    ASSERT_FALSE(kept.empty());
    EXPECT_NE(s.message().find("bank2.bin"), std::string::npos) << s.message();
    EXPECT_NE(s.message().find("\"" + kept.string() + "\""), std::string::npos) << s.message();
    EXPECT_EQ(file_bytes(kept), sample(1).bank1);
    // The next build goes through and keeps that copy where the message said.
    ASSERT_TRUE(Save_Images(p.bin(), sample(5)).ok());
    EXPECT_EQ(file_bytes(kept), sample(1).bank1);
    EXPECT_EQ(file_bytes(p.bin() / "bank2.bin"), sample(5).bank2);
}

TEST(SaveImages, BinThatIsAFileIsReported) {
    TempProject p;
    // A regular file named bin stands where the folder would have to be created.
    p.write("bin", "not a folder");
    const Status s = Save_Images(p.bin(), sample(1));
    ASSERT_FALSE(s.ok());
    EXPECT_NE(s.message().find("bin"), std::string::npos) << s.message();
}

}  // namespace
