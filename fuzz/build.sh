#!/usr/bin/env bash
# Configures and builds the harnesses into BUILD_DIR with clang (ASan + UBSan + libFuzzer).
#   bash fuzz/build.sh BUILD_DIR
# A compiler launcher in CMAKE_CXX_COMPILER_LAUNCHER (ccache) is picked up by cmake.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
out="${1:?usage: fuzz/build.sh BUILD_DIR}"
cxx="${QUORVEL_FUZZ_CXX:-clang++}"
if [ ! -f "$out/build.ninja" ]; then
  cmake -S "$here" -B "$out" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" >/dev/null
fi
cmake --build "$out"
