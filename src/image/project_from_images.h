#pragma once
// A project made from the two configuration images alone (what a device
// holds): the decoder reads them and the three documents are written so that
// building them gives the same images again. What the images do not carry
// is listed, in general and for the images at hand (docs/diff.md).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/result.h"

namespace quorvel::image {

struct RebuiltProject {
    // What no image carries, whatever it holds (the same lines every time).
    std::vector<std::string> never_carried;
    // What these images hold that the documents cannot give back.
    std::vector<std::string> not_rebuilt;
    // True when building the written documents gave back both images byte for byte.
    bool identical = false;
};

// The length of the table image at the start of `bytes` (a read of at least
// as much), found from its own header and text addresses; nothing when the
// bytes hold no table image (erased memory reads 0xFF).
std::optional<std::size_t> table_image_length(std::span<const std::uint8_t> bytes);

// The lines of RebuiltProject::never_carried.
const std::vector<std::string>& not_carried_by_images();

// Writes bin/bank1.bin and bin/bank2.bin (the bytes given) and the documents
// rebuilt from them into `folder` (created when missing), then builds the
// documents again and compares. Fails when an image cannot be decoded or a
// file cannot be written.
Result<RebuiltProject> write_project_from_images(const std::filesystem::path& folder,
                                                 std::span<const std::uint8_t> bank1,
                                                 std::span<const std::uint8_t> bank2);

}  // namespace quorvel::image
