#pragma once
#include "common/cli.h"

namespace quorvel::cli {
int build(Context& c);
int check(Context& c);
int inspect(Context& c);
}  // namespace quorvel::cli
