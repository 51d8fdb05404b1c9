// The workspace settings: read; what is written reads back the same.
#include <cstdint>
#include <string_view>

#include "app/settings.h"
#include "fuzz_support.h"

using namespace quorvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const WorkspaceSettings s = parse_settings(text);
    if (parse_settings(settings_to_xml(s)) != s) fuzz::broken("written settings read back different");
    return 0;
}
