#include "app/cli.h"

namespace quorvel::cli {

int job(Context& c) {
    c.err << "job: not built yet\n";
    return 1;
}

}  // namespace quorvel::cli
