#pragma once
// Reading a whole file with a bound: a wrong file (a FIFO, a device, a huge
// file) is refused before it blocks or fills memory.
#include <cstdint>
#include <filesystem>
#include <string>

#include "common/result.h"

namespace quorvel {

// Read bounds far above any real file, low enough that a wrong file is refused
// before it fills memory.
inline constexpr std::uintmax_t kMaxDocumentBytes = 8u << 20;      // documents, settings, job file
inline constexpr std::uintmax_t kMaxLanguageFileBytes = 8u << 20;  // 4200 entries in UTF-16 stay under 1 MiB

// Reads a whole regular file (a link is followed) as bytes. A FIFO, a device, a
// folder or a file larger than `max_bytes` is refused at once, without waiting
// for a writer or reading on; an error names the file and the reason. A file
// that is not there fails as NotFound, one the system will not read as Io, and
// one that is no regular file or too large as RefusedInput.
Result<std::string> read_file_bytes(const std::filesystem::path& file,
                                    std::uintmax_t max_bytes = kMaxDocumentBytes);

}  // namespace quorvel
