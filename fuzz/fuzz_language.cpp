// Language files: decode and apply; the table written as a template reads
// back to the same table.
#include <cstdint>
#include <string_view>

#include "fuzz_support.h"
#include "i18n/language_file.h"

using namespace quorvel;

// Decodes arbitrary bytes as a language file and applies them to the default table. It then writes
// that table as a template and requires the template to decode and reapply to an identical table.
// Input that does not decode ends the run quietly.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto text = decode_language_bytes(bytes);
    if (!text) return 0;
    // Both tables start from the built-in defaults, so only entries set by a text can differ
    // between them.
    StringTable table;
    table.build_defaults();
    apply_language_text(table, *text);

    const std::string written = language_template(table);
    auto decoded = decode_language_bytes(written);
    if (!decoded) fuzz::broken("a written language file does not decode");
    StringTable again;
    again.build_defaults();
    apply_language_text(again, *decoded);
    // Every index from 0 to String_Table_Size - 1 is compared, and the first differing index is
    // printed before the abort.
    for (int n = 0; n < String_Table_Size; ++n)
        if (again[n] != table[n]) {
            std::fprintf(stderr, "entry %d differs after the round trip\n", n);
            fuzz::broken("a language file written from a table reads back to another table");
        }
    return 0;
}
