#!/usr/bin/env bash
# Cross-builds a static Qt 6 for 64-bit Windows (MinGW-w64, posix threads) from Debian's own
# qt6-base source package, once, and keeps it. Only what the programs use: Core, Gui, Widgets,
# Network, Test, the windows and offscreen platform plugins and the Windows styles; the
# third-party libraries are Qt's bundled copies (Debian's MinGW has none of them but zlib).
#
# Prints the install prefix on stdout; progress goes to stderr, logs into the cache folder.
# The result lives in $QUORVEL_QT_CACHE (default /var/cache/quorvel) under a folder named after
# the source version and this script's content, and is reused whenever it is there.
# Environment: QUORVEL_QT_CACHE, QUORVEL_QT_JOBS (default 2).
# Needs (scripts/setup.sh installs them and adds the deb-src entry): g++-mingw-w64-x86-64-posix,
# qt6-base-dev-tools (the host tools, same version as the source), dpkg-dev, libwine-dev.
set -euo pipefail
self=$(readlink -f "${BASH_SOURCE[0]}")
jobs=${QUORVEL_QT_JOBS:-2}
triple=x86_64-w64-mingw32
log() { printf '%s build-qt-mingw: %s\n' "$(date -u +%T)" "$*" >&2; }
fail() { log "$*"; exit 1; }

# The host tools (moc, rcc, uic) must come from the very same Qt version as the source.
qt_version=$(dpkg-query -W -f='${Version}' qt6-base-dev-tools 2>/dev/null) ||
  fail "qt6-base-dev-tools is not installed (scripts/setup.sh installs it)"
key="${qt_version//[^A-Za-z0-9.]/_}-$(sha256sum "$self" | cut -c1-12)"
dir=${QUORVEL_QT_CACHE:-/var/cache/quorvel}/qt6-mingw-$key
prefix=$dir/qt
if [ -f "$prefix/.complete" ]; then echo "$prefix"; exit 0; fi

mkdir -p "$dir" || fail "cannot create $dir (set QUORVEL_QT_CACHE to a writable folder)"
exec 9>"$dir/.lock"
flock 9   # two builds at once wait for one another
if [ -f "$prefix/.complete" ]; then echo "$prefix"; exit 0; fi
command -v "$triple-g++-posix" >/dev/null || fail "$triple-g++-posix is missing (scripts/setup.sh installs it)"
wine_headers=/usr/include/wine/wine/windows
[ -f "$wine_headers/wintab.h" ] || fail "$wine_headers/wintab.h is missing: install libwine-dev"

# The source, through the deb-src entry that mirrors the machine's own apt sources.
src=$dir/src/qt6-base
if [ ! -f "$src/.unpacked" ]; then
  log "fetching the qt6-base $qt_version source"
  rm -rf "$dir/src"; mkdir -p "$dir/src"
  (cd "$dir/src" && apt-get source -q --download-only "qt6-base=$qt_version" &&
     dpkg-source -x qt6-base_*.dsc qt6-base) >"$dir/fetch.log" 2>&1 ||
    fail "apt-get source qt6-base=$qt_version failed (is there a deb-src entry? see scripts/setup.sh; log: $dir/fetch.log)"
  touch "$src/.unpacked"
fi

# Debian's repack drops src/3rdparty/wintab (tablet support, included by the windows plugin).
# Wine's LGPL headers stand in; they need three of Wine's macros.
w=$src/src/3rdparty/wintab
mkdir -p "$w"
cp "$wine_headers/wintab.h" "$w/wine-wintab.h"
cp "$wine_headers/pktdef.h" "$w/pktdef.h"
cat >"$w/wintab.h" <<'EOF'
/* Wine's wintab.h (LGPL-2.1-or-later, Debian's libwine-dev) made usable with MinGW-w64. */
#ifndef WINTAB_ADAPTER_H
#define WINTAB_ADAPTER_H
#include <windows.h>
#ifndef WINELIB_NAME_AW
# ifdef UNICODE
#  define WINELIB_NAME_AW(name) name##W
# else
#  define WINELIB_NAME_AW(name) name##A
# endif
#endif
#ifndef DECL_WINELIB_TYPE_AW
# define DECL_WINELIB_TYPE_AW(type) typedef WINELIB_NAME_AW(type) type;
#endif
#ifndef API
# define API WINAPI
#endif
#include "wine-wintab.h"
#endif
EOF

# Kept beside the result: Qt's qt.toolchain.cmake chain-loads it by default.
toolchain=$dir/mingw64-posix.cmake
cat >"$toolchain" <<EOF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER $triple-gcc-posix)
set(CMAKE_CXX_COMPILER $triple-g++-posix)
set(CMAKE_RC_COMPILER $triple-windres)
set(CMAKE_AR /usr/bin/$triple-ar)
set(CMAKE_RANLIB /usr/bin/$triple-ranlib)
set(CMAKE_FIND_ROOT_PATH /usr/$triple)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF

# ccache (where installed) with the cache folder as base, so a rebuild under a new key hits.
launcher=()
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR=$dir
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

# Do not add -no-feature-direct2d: 6.4.2 then leaves the DirectWrite font database out of
# QtGui while the windows plugin still calls it. -static-runtime alone still imports
# libgcc_s_seh-1.dll; the programs link with -static on top.
build=$dir/build
rm -rf "$build" "$prefix"; mkdir -p "$build"
log "configuring (log: $dir/configure.log)"
(cd "$build" && nice -n 19 "$src/configure" \
  -prefix "$prefix" -xplatform win32-g++ -device-option CROSS_COMPILE=$triple- \
  -qt-host-path /usr \
  -release -static -static-runtime \
  -nomake examples -nomake tests \
  -no-feature-sql -no-feature-xml -no-feature-concurrent -no-feature-printsupport \
  -no-dbus -no-ssl -no-icu -no-zstd \
  -qt-zlib -qt-pcre -qt-doubleconversion -qt-libpng -qt-libjpeg -qt-freetype -qt-harfbuzz -qt-libmd4c \
  -- -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" "${launcher[@]}" \
  -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/cmake \
  ) >"$dir/configure.log" 2>&1 || fail "configure failed (log: $dir/configure.log)"

log "building with -j$jobs at nice 19 (log: $dir/build.log)"
started=$SECONDS
(cd "$build" && nice -n 19 ninja -j"$jobs") >"$dir/build.log" 2>&1 || fail "the build failed (log: $dir/build.log)"
took=$((SECONDS - started))
(cd "$build" && cmake --install .) >"$dir/install.log" 2>&1 || fail "install failed (log: $dir/install.log)"
# The licence texts travel with the programs (the installer carries them).
mkdir -p "$prefix/licenses"
for f in "$src"/LICENSE* "$src"/LICENSES/*; do
  if [ -f "$f" ]; then cp "$f" "$prefix/licenses/"; fi
done
cp "$src/debian/copyright" "$prefix/licenses/copyright.txt"
cat >"$prefix/BUILDINFO.txt" <<EOF
Qt from Debian source qt6-base $qt_version, host tools qt6-base-dev-tools $qt_version
Compiler: $("$triple-g++-posix" --version | head -1)
Static, release; wintab headers from Wine (libwine-dev $(dpkg-query -W -f='${Version}' libwine-dev))
Built $(date -u +%Y-%m-%dT%H:%MZ) by scripts/build-qt-mingw.sh in $took s (configure not counted)
EOF
rm -rf "$build"
touch "$prefix/.complete"
log "built in $((took / 60)) min $((took % 60)) s: $(du -sh "$prefix" | cut -f1) in $prefix"
echo "$prefix"
