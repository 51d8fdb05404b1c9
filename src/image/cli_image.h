#pragma once
#include "common/cli.h"

namespace quorvel::cli {
int build(Context& c);
int check(Context& c);
int inspect(Context& c);
// diff A B [--json]: two project folders or two image files, field by field.
int diff(Context& c);
}  // namespace quorvel::cli
