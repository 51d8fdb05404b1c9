#pragma once
#include "common/cli.h"

namespace quorvel::cli {
// poll PROJECT_DIR [--once] [--json] [--rule N] [--timeout MS] [--cycles N] [--write ROW=V1,V2,...]... [--pcap FILE]
int poll(Context& c);
}  // namespace quorvel::cli
