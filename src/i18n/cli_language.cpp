#include "app/cli.h"

namespace quorvel::cli {

int language_template(Context& c) {
    c.err << "language-template: not built yet\n";
    return 1;
}

}  // namespace quorvel::cli
