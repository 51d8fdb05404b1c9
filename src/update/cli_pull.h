#pragma once
#include "common/cli.h"

namespace quorvel::cli {
// pull --device ADDR OUT_DIR: reads the configuration images of a device and
// makes a project of them.
int pull(Context& c);
}  // namespace quorvel::cli
