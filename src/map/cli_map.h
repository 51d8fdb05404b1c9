#pragma once
#include "common/cli.h"

namespace quorvel::cli {
// map PROJECT_DIR [--json] [--strict]: the data areas and the findings.
// Exit 0 (also with warnings), 1 with --strict when a warning exists, 2 on
// bad arguments or a document that cannot be read.
int data_map(Context& c);
}  // namespace quorvel::cli
