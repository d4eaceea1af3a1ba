#!/usr/bin/env bash
# Sanitizer flags as a user passes them: a RelWithDebInfo build of
# everything (player, benchmarks, tests) with -fsanitize=address,undefined in
# CMAKE_C_FLAGS and CMAKE_CXX_FLAGS rather than through TIDEPOOL_SANITIZE,
# then every test. Unlike the full run's sanitizer build (Debug, -O0, our
# asserts on), this one is optimised (-O2, NDEBUG) and has libstdc++ check
# its own preconditions (_GLIBCXX_ASSERTIONS: bounds of operator[], front()
# of an empty container, ...), so it finds what only the optimiser or the
# library's checks bring out. The soak test skips itself there: its
# counting allocator cannot share the process with the sanitizer's.
set -euo pipefail
cd "$(dirname "$0")/../.."
JOBS=${JOBS:-$(nproc)}
build=build/sanitizer-flags
flags="-O2 -D_GLIBCXX_ASSERTIONS -fsanitize=address,undefined -fno-omit-frame-pointer"

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTIDEPOOL_WERROR=ON \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" >/dev/null
cmake --build "$build" -j "$JOBS"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$build" --output-on-failure -j "$JOBS"
