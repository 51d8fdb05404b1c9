// Windows refuses to replace a file another program holds open: the save fails,
// says which file, and leaves what was there (and the other image) as it was.
#ifdef _WIN32
#include <gtest/gtest.h>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "common/atomic_file.h"
#include "image/image_compiler.h"
#include "image_test_support.h"

using namespace quorvel;
using namespace quorvel::image;
using namespace quorvel::test;
namespace fs = std::filesystem;

namespace {

// Opened as a viewer or editor would: others may read, not delete or rename over it.
class HeldOpen {
public:
    explicit HeldOpen(const fs::path& file)
        : h_(CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    ~HeldOpen() {
        if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
    }
    bool ok() const { return h_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE h_;
};

std::size_t entries(const fs::path& dir) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

Images sample(std::uint8_t fill) {
    Images i;
    i.bank1.assign(2048, fill);
    i.bank2.assign(32801, static_cast<std::uint8_t>(fill + 1));
    return i;
}

TEST(OpenFiles, DocumentHeldOpenIsNotReplaced) {
    TempProject p;
    const fs::path doc = p.dir() / "ParGen.xml";
    ASSERT_TRUE(write_file_atomic(doc, "kept").ok());
    const std::size_t before = entries(p.dir());
    Status s = success();
    {
        HeldOpen open(doc);
        ASSERT_TRUE(open.ok());
        s = write_file_atomic(doc, "lost");
    }
    ASSERT_FALSE(s.ok());
    EXPECT_NE(s.message().find("ParGen.xml"), std::string::npos) << s.message();
    EXPECT_NE(s.message().find("open in another program"), std::string::npos) << s.message();
    EXPECT_EQ(*read_file_bytes(doc), "kept");
    EXPECT_EQ(entries(p.dir()), before);  // no staged file left beside it
}

TEST(OpenFiles, ImagePairStaysWholeWhenEitherIsHeldOpen) {
    for (const char* held : {"bank1.bin", "bank2.bin"}) {
        SCOPED_TRACE(held);
        TempProject p;
        ASSERT_TRUE(Save_Images(p.bin(), sample(1)).ok());
        Status s = success();
        {
            HeldOpen open(p.bin() / held);
            ASSERT_TRUE(open.ok());
            s = Save_Images(p.bin(), sample(9));
        }
        ASSERT_FALSE(s.ok());
        EXPECT_NE(s.message().find(held), std::string::npos) << s.message();
        EXPECT_EQ(file_bytes(p.bin() / "bank1.bin"), sample(1).bank1);
        EXPECT_EQ(file_bytes(p.bin() / "bank2.bin"), sample(1).bank2);
        EXPECT_EQ(entries(p.bin()), 2u);
    }
}

}  // namespace
#endif
