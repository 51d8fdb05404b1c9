#pragma once
// Reading a file back whole in a test, where a file that is not there must
// fail the comparison rather than the test program.
#include <filesystem>
#include <string>

#include "common/bounded_read.h"

namespace quorvel::test {

// A file's bytes, or "<missing>" where it cannot be read.
inline std::string bytes_of(const std::filesystem::path& f) {
    auto r = read_file_bytes(f);
    return r ? *r : std::string("<missing>");
}

}  // namespace quorvel::test
