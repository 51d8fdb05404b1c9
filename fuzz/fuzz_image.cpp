// The image decoder (quorvel-cli inspect): any bytes, either kind of image.
#include <cstdint>
#include <span>

#include "fuzz_support.h"

using namespace quorvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    // Whatever the size says, both decoders must cope.
    (void)image::image_kind(bytes);
    if (auto r = image::decode_par_gen(bytes)) (void)image::describe(*r);
    if (auto r = image::decode_tables(bytes)) (void)image::describe(*r);
    return 0;
}
