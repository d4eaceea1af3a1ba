#!/usr/bin/env bash
# Windows stage: cross-builds the 32-bit DLL and its test host with mingw-w64,
# checks the DLL's exports and imports, and runs the host with Wine in Xvfb.
set -euo pipefail
cd "$(dirname "$0")/../.."
JOBS=${JOBS:-$(nproc)}

cmake -S . -B build/win32 -G Ninja -DCMAKE_BUILD_TYPE=Release -DTIDEPOOL_WERROR=ON \
  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-w64-mingw32.cmake
cmake --build build/win32 -j "$JOBS"
ctest --test-dir build/win32 --output-on-failure -L wine
