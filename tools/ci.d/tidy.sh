#!/usr/bin/env bash
# clang-tidy stage: the checks of .clang-tidy over the code that ships (the
# core, the player, and the screensaver's portable files), as the Linux
# release build compiles them. Any finding fails the stage.
set -euo pipefail
cd "$(dirname "$0")/../.."
JOBS=${JOBS:-$(nproc)}
build=build/tidy

# Only the compile commands are needed, not a build.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTIDEPOOL_BENCH=OFF >/dev/null
run-clang-tidy -p "$build" -j "$JOBS" -quiet \
  "^$PWD/(shell|motion|warper|textures|platform|simd|player|screensaver)/" >"$build/tidy.log" 2>&1 || {
  sed 's/\x1b\[[0-9;]*m//g' "$build/tidy.log" | grep -E -A3 '(warning|error):' >&2 || cat "$build/tidy.log" >&2
  echo "tidy: findings above (all of them in $build/tidy.log)" >&2
  exit 1
}
echo "tidy: no findings"
