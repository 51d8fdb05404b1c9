#!/usr/bin/env bash
# Installs what is needed, builds what the window needs and starts the
# configurator from its program folder (build/bin). The tests, benchmarks,
# fuzzers and the Windows build are left to scripts/build.sh and scripts/test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# The configurator with its language files, the updater it starts, the
# simulator that stands in for a device (and the sample firmware), the CLI.
cmake --build build --target quorvel Ethernet_Update quorvel-gateway-sim quorvel-cli \
  english_language_file quorvel_sample_firmware
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "run: no display (DISPLAY and WAYLAND_DISPLAY are unset): start this from a desktop session," \
       "or under xvfb-run; the program is build/bin/quorvel" >&2
fi
exec build/bin/quorvel "$@"
