#!/usr/bin/env bash
# Configures and builds into ./build (Ninja), then the Windows build into ./build/windows
# (MinGW-w64 with a static Qt from scripts/build-qt-mingw.sh): the programs, the program
# folder build/windows/Quorvel, the installer, and the tests that run under wine.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_FUZZ=ON >/dev/null
cmake --build build

pugixml_src=$(ls -d "$PWD"/build/third_party/pugixml-*/ 2>/dev/null | head -1 || true)
modbus_src=$(ls -d "$PWD"/build/third_party/libmodbus-*/ 2>/dev/null | head -1 || true)
if command -v x86_64-w64-mingw32-g++-posix >/dev/null && [ -n "$pugixml_src" ] && [ -n "$modbus_src" ] &&
   [ -d /usr/src/googletest ]; then
  # Qt for Windows is built once into a cache (about 25 min the first time); without it
  # only the parts without Qt are built for Windows. QUORVEL_WINDOWS_QT=off skips it.
  started=$SECONDS
  if [ "${QUORVEL_WINDOWS_QT:-on}" = off ]; then
    echo "build: QUORVEL_WINDOWS_QT=off: the Windows build without Qt"
    qt_prefix=none
    toolchain=(-DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" -DQUORVEL_HEADLESS=ON)
  elif qt_prefix=$(bash scripts/build-qt-mingw.sh); then
    echo "build: Qt for Windows ready in $((SECONDS - started)) s ($qt_prefix)"
    toolchain=(-DCMAKE_TOOLCHAIN_FILE="$qt_prefix/lib/cmake/Qt6/qt.toolchain.cmake"
               -DQT_CHAINLOAD_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" -DQUORVEL_HEADLESS=OFF)
  else
    echo "build: no Qt for Windows (see above); building the parts without Qt only"
    qt_prefix=none
    toolchain=(-DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" -DQUORVEL_HEADLESS=ON)
  fi
  # A tree configured against another Qt (or none) starts afresh.
  if [ "$(cat build/windows/.qt-prefix 2>/dev/null)" != "$qt_prefix" ]; then rm -rf build/windows; fi
  launcher=()
  if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  fi
  windows_build() {
    cmake -S . -B build/windows -G Ninja -DCMAKE_BUILD_TYPE=Release "$@" "${launcher[@]}" \
      -DQUORVEL_PUGIXML_SOURCE="$pugixml_src" -DQUORVEL_MODBUS_SOURCE="$modbus_src" \
      -DQUORVEL_HOST_BIN="$PWD/build/bin" >/dev/null && nice cmake --build build/windows
  }
  started=$SECONDS
  if windows_build "${toolchain[@]}"; then
    echo "$qt_prefix" > build/windows/.qt-prefix
    if [ "$qt_prefix" = none ] && [ "${QUORVEL_WINDOWS_QT:-on}" != off ]; then
      echo "Qt for Windows could not be built: see scripts/build-qt-mingw.sh's lines in the build output" \
        > build/windows/.qt-failed
    fi
  elif [ "$qt_prefix" != none ]; then
    # The rest of the suite still runs; ctest's windows.build test fails and names the cause.
    echo "build: the Windows build with Qt failed (above); building the parts without Qt instead"
    rm -rf build/windows
    windows_build -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" -DQUORVEL_HEADLESS=ON
    echo none > build/windows/.qt-prefix
    echo "the Windows build with Qt ($qt_prefix) failed; see scripts/build.sh's output" > build/windows/.qt-failed
  else
    exit 1
  fi
  echo "build: the Windows build took $((SECONDS - started)) s"
else
  echo "build: no Windows build (needs g++-mingw-w64-x86-64-posix, googletest and the pugixml and libmodbus sources from scripts/setup.sh)"
fi
