#!/usr/bin/env bash
# Windows screensaver stage: cross-builds the 64-bit tidepool.scr with
# mingw-w64, checks its imports, runs it under 64-bit Wine in Xvfb, and packs
# build/win64/tidepool-windows.zip.
set -euo pipefail
cd "$(dirname "$0")/../.."
JOBS=${JOBS:-$(nproc)}
start=$SECONDS

cmake -S . -B build/win64 -G Ninja -DCMAKE_BUILD_TYPE=Release -DTIDEPOOL_WERROR=ON \
  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-x86_64-w64-mingw32.cmake
cmake --build build/win64 -j "$JOBS"
ctest --test-dir build/win64 --output-on-failure -L wine64
cmake --build build/win64 --target tidepool_zip
echo "win64 stage: $((SECONDS - start)) s"
