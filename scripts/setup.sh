#!/usr/bin/env bash
# Installs every Debian package the configurator needs to build, test and run.
set -euo pipefail
packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev libpugixml-dev
  libgtest-dev libbenchmark-dev
  xvfb xauth xdotool imagemagick
  iproute2
  tftpd-hpa tftp-hpa atftp atftpd
  dpkg-dev fakeroot gzip
  clang libclang-rt-14-dev
  libmodbus-dev
)
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ] && ! $SUDO apt-get install -y --no-install-recommends -o DPkg::Lock::Timeout=600 "${missing[@]}"; then
  # The package lists of a fresh machine may be missing or stale.
  $SUDO apt-get -o DPkg::Lock::Timeout=600 update
  $SUDO apt-get install -y --no-install-recommends -o DPkg::Lock::Timeout=600 "${missing[@]}"
fi

# The live test's tests talk to a Modbus TCP slave from npm (pinned in its lock
# file). node and npm come with the base image; without them those tests skip.
peer="$(dirname "$0")/../tests/live/peer"
if command -v npm >/dev/null 2>&1 && [ ! -d "$peer/node_modules/modbus-serial" ]; then
  (cd "$peer" && npm ci --omit=optional --no-audit --no-fund >/dev/null) ||
    echo "setup: npm ci in tests/live/peer failed; the live Modbus tests will skip" >&2
fi
