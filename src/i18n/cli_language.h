#pragma once
#include "common/cli.h"

namespace quorvel::cli {
int language_template(Context& c);
}  // namespace quorvel::cli
