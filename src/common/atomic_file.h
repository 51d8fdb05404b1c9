#pragma once
// Files are replaced atomically: written beside the target, then renamed over
// it, so a failed save never leaves a truncated document or image.
#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.h"

namespace quorvel {

Status write_file_atomic(const std::filesystem::path& target, std::string_view bytes);

// Reads a whole file as bytes; an error names the file.
Result<std::string> read_file_bytes(const std::filesystem::path& file);

}  // namespace quorvel
