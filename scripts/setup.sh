#!/usr/bin/env bash
# Installs every Debian package the configurator needs to build, test and run.
set -euo pipefail
packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev libpugixml-dev qt6-translations-l10n
  libgtest-dev libbenchmark-dev
  xvfb xauth xdotool x11-xkb-utils x11-xserver-utils imagemagick
  iproute2
  tftpd-hpa tftp-hpa atftp
  dpkg-dev fakeroot gzip debootstrap
  g++-mingw-w64-x86-64-posix googletest wine64
  qt6-base-dev-tools libwine-dev nsis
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

# The Windows build compiles pugixml and libmodbus from Debian's source packages. The source entry
# mirrors the machine's own apt sources (same URIs, Types: deb-src).
src_list=/etc/apt/sources.list.d/quorvel-deb-src.sources
if [ ! -e "$src_list" ] && [ -e /etc/apt/sources.list.d/debian.sources ]; then
  sed 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources | $SUDO tee "$src_list" >/dev/null
  $SUDO apt-get -o DPkg::Lock::Timeout=600 update || true
fi
src_cache="$(cd "$(dirname "$0")/.." && pwd)/build/third_party"
for src in pugixml libmodbus; do
  if ! ls -d "$src_cache/$src"-*/src >/dev/null 2>&1; then
    mkdir -p "$src_cache"
    (cd "$src_cache" && apt-get source -q "$src" >/dev/null 2>&1) ||
      echo "setup: the $src source is not available; the Windows build is skipped"
  fi
done
