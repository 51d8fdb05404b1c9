#pragma once
#include "common/cli.h"

namespace quorvel::cli {
// poll PROJECT_DIR [--once] [--json] [--rule N] [--timeout MS] [--cycles N] [--allow-write]
int poll(Context& c);
}  // namespace quorvel::cli
