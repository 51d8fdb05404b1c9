#pragma once
#include "common/cli.h"

namespace quorvel::cli {
int job(Context& c);
}  // namespace quorvel::cli
