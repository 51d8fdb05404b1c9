#pragma once
#include "common/cli.h"

namespace quorvel::cli {
int language_template(Context& c);
// language-lint FILE.lng [--against REFERENCE.lng] [--no-fit]: checks a translation.
int language_lint(Context& c);
}  // namespace quorvel::cli
