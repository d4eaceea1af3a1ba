#!/usr/bin/env bash
# clang-tidy stage: the checks of .clang-tidy over the code that ships (the
# core, the player and the screensaver), as the Linux release build and the
# two mingw-w64 builds compile it, so the Windows-only files are read too.
# Any finding fails the stage.
set -euo pipefail
cd "$(dirname "$0")/../.."
JOBS=${JOBS:-$(nproc)}
shipped="^$PWD/(shell|motion|warper|textures|platform|simd|player|screensaver)/"
failed=0

# tidy NAME [clang-tidy arguments...]: runs over build/NAME's compile commands.
tidy() {
  local db=build/$1
  shift
  run-clang-tidy -p "$db" -j "$JOBS" -quiet "$@" "$shipped" >"$db/tidy.log" 2>&1 || {
    sed 's/\x1b\[[0-9;]*m//g' "$db/tidy.log" | grep -E -A3 '(warning|error):' >&2 || cat "$db/tidy.log" >&2
    echo "tidy: findings above (all of them in $db/tidy.log)" >&2
    failed=1
  }
}

# Only the compile commands are needed, not a build.
cmake -S . -B build/tidy -G Ninja -DCMAKE_BUILD_TYPE=Release -DTIDEPOOL_BENCH=OFF >/dev/null
tidy tidy

# clang reads GCC's mingw-w64 command lines once it is told the target and
# where that GCC keeps its C++ headers; the one GCC-only flag is dropped.
for triple in x86_64-w64-mingw32 i686-w64-mingw32; do
  cross=build/tidy-$triple
  cmake -S . -B "$cross/configure" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTIDEPOOL_BENCH=OFF \
    -DCMAKE_TOOLCHAIN_FILE="cmake/toolchain-$triple.cmake" >/dev/null
  sed 's/ -fno-keep-inline-dllexport//' "$cross/configure/compile_commands.json" \
    >"$cross/compile_commands.json"
  gcc=$(ls -d /usr/lib/gcc/$triple/*-win32 | head -1)
  tidy "tidy-$triple" -extra-arg=--target="$triple" -extra-arg=-nostdinc++ \
    -extra-arg=-isystem"$gcc/include/c++" -extra-arg=-isystem"$gcc/include/c++/$triple" \
    -extra-arg=-isystem"$gcc/include/c++/backward"
done

[ "$failed" = 0 ] || exit 1
echo "tidy: no findings (Linux, x86_64 and i686 mingw-w64)"
