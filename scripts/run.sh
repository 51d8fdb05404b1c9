#!/usr/bin/env bash
# Installs, builds and starts the configurator from its program folder.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
exec build/bin/quorvel "$@"
