#!/usr/bin/env bash
# Windows screensaver stage: cross-builds the 64-bit tidepool.scr with
# mingw-w64, checks its imports, runs it under 64-bit Wine in Xvfb, packs
# build/win64/tidepool-windows.zip, and checks that the 64-bit Windows core
# draws the same bytes as the x86-64 Linux one: both write the digest list
# of the same fixed runs from the same generated pictures, with each pixel
# path this machine has, and the lists must match.
set -euo pipefail
cd "$(dirname "$0")/../.."
JOBS=${JOBS:-$(nproc)}
source tools/ci-lib.sh
start=$SECONDS

cmake -S . -B build/win64 -G Ninja -DCMAKE_BUILD_TYPE=Release -DTIDEPOOL_WERROR=ON \
  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-x86_64-w64-mingw32.cmake
cmake --build build/win64 -j "$JOBS"
ctest --test-dir build/win64 --output-on-failure -L wine64
cmake --build build/win64 --target tidepool_zip

echo "-- digests: x86-64 against win64"
# The native digest writer in a build folder of this stage's own (the
# release stage's runs beside this one), configured as the release build.
native=build/win64-native
limit 120 cmake -S . -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTIDEPOOL_WERROR=ON \
  -DTIDEPOOL_BENCH=OFF >/dev/null
limit 600 cmake --build "$native" -j "$JOBS" --target frame_digests
out=build/win64/digests
mkdir -p "$out"
export WINEPREFIX=$PWD/build/win64/wineprefix
source tests/support/wine-env.sh
failed=0
for simd in $("$native/tests/digests/frame_digests" --paths); do
  limit 120 env TIDEPOOL_SIMD="$simd" "$native/tests/digests/frame_digests" --generated \
    "$out/x86_64-$simd.txt"
  limit 240 env TIDEPOOL_SIMD="$simd" wine build/win64/tests/digests/frame_digests.exe --generated \
    "$(winpath "$PWD/$out/win64-$simd.txt")" "$(winpath "$PWD")"
  compare_digests "$simd paths" "$out/x86_64-$simd.txt" "$out/win64-$simd.txt" || failed=1
done
wineserver -k >/dev/null 2>&1 || true
echo "win64 stage: $((SECONDS - start)) s"
exit "$failed"
