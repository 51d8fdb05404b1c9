#pragma once
#include "common/cli.h"

namespace quorvel::cli {
// export PROJECT_DIR --table variables|read|write [--out FILE]
int table_export(Context& c);
// import PROJECT_DIR --table variables|read|write FILE [--append]
int table_import(Context& c);
}  // namespace quorvel::cli
