#!/usr/bin/env bash
# Configures and builds into ./build (Ninja), then the Windows build of the parts
# without Qt into ./build/windows (MinGW-w64), whose tests run under wine.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_FUZZ=ON >/dev/null
cmake --build build

pugixml_src=$(ls -d "$PWD"/build/third_party/pugixml-*/ 2>/dev/null | head -1 || true)
modbus_src=$(ls -d "$PWD"/build/third_party/libmodbus-*/ 2>/dev/null | head -1 || true)
if command -v x86_64-w64-mingw32-g++-posix >/dev/null && [ -n "$pugixml_src" ] && [ -n "$modbus_src" ] &&
   [ -d /usr/src/googletest ]; then
  started=$SECONDS
  cmake -S . -B build/windows -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" -DQUORVEL_HEADLESS=ON \
    -DQUORVEL_PUGIXML_SOURCE="$pugixml_src" -DQUORVEL_MODBUS_SOURCE="$modbus_src" \
    -DQUORVEL_HOST_BIN="$PWD/build/bin" >/dev/null
  cmake --build build/windows
  echo "build: the Windows build took $((SECONDS - started)) s"
else
  echo "build: no Windows build (needs g++-mingw-w64-x86-64-posix, googletest and the pugixml and libmodbus sources from scripts/setup.sh)"
fi
