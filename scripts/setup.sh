#!/usr/bin/env bash
# Installs every Debian package the configurator needs to build, test and run.
set -euo pipefail
packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev libpugixml-dev
  libgtest-dev libbenchmark-dev
  xvfb xauth xdotool imagemagick
  iproute2
  dpkg-dev fakeroot gzip
)
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if ! $SUDO apt-get install -y --no-install-recommends -o DPkg::Lock::Timeout=600 "${missing[@]}"; then
  # The package lists of a fresh machine may be missing or stale.
  $SUDO apt-get -o DPkg::Lock::Timeout=600 update
  $SUDO apt-get install -y --no-install-recommends -o DPkg::Lock::Timeout=600 "${missing[@]}"
fi
