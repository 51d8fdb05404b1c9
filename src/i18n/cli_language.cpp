#include "i18n/cli_language.h"
#include "i18n/language_file.h"

namespace quorvel::cli {

// Prints the built-in English table as a language file, the translators' starting point.
int language_template(Context& c) {
    if (!c.args.empty()) {
        c.err << "usage: quorvel-cli language-template\n"
                 "  prints the built-in English texts as a language file (UTF-8) on standard output\n";
        return 2;
    }
    StringTable table;
    table.build_defaults();
    c.out << quorvel::language_template(table);
    c.out.flush();
    return c.out ? 0 : 1;
}

}  // namespace quorvel::cli
