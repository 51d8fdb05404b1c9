// Built-in English texts of the string table (placeholder: filled in by the string table work).
#include "i18n/string_table.h"

namespace quorvel {

std::string_view default_text(int n) {
    (void)n;
    return " ";
}

}  // namespace quorvel
