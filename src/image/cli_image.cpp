#include "app/cli.h"

namespace quorvel::cli {

int build(Context& c) {
    c.err << "build: not built yet\n";
    return 1;
}
int check(Context& c) {
    c.err << "check: not built yet\n";
    return 1;
}
int inspect(Context& c) {
    c.err << "inspect: not built yet\n";
    return 1;
}

}  // namespace quorvel::cli
