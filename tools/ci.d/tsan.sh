#!/usr/bin/env bash
# ThreadSanitizer over the core's threads of its own (decode-ahead and the
# frame workers):
# a RelWithDebInfo build with -fsanitize=thread of the module and its unit
# tests, every one of those tests, and a short recording with decoding
# ahead on across several picture changes, and a short window-mode run on
# a private Xvfb. GdkPixbuf, GLib, the loaders, SDL and Mesa run
# uninstrumented; tools/tsan.supp is for reports from inside them, each
# line with its reason. On two cores (JOBS=2 under
# taskset) the stage took 4 min 18 s from an empty build folder.
set -euo pipefail
cd "$(dirname "$0")/../.."
JOBS=${JOBS:-$(nproc)}
build=${TSAN_BUILD:-build/tsan}
flags="-fsanitize=thread -fno-omit-frame-pointer"
tests=(shell/shell_tests shell/host_abi_test textures/textures_tests textures/textures_alloc_tests
  motion/motion_tests warper/warper_tests device/device_tests simd/simd_tests
  reliability/reliability_tests shell/detail_tests)

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTIDEPOOL_WERROR=ON \
  -DTIDEPOOL_BENCH=OFF -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" >/dev/null
targets=(tidepool_module tidepool)
for t in "${tests[@]}"; do targets+=("$(basename "$t")"); done
cmake --build "$build" -j "$JOBS" --target "${targets[@]}"

export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tools/tsan.supp"
for t in "${tests[@]}"; do
  echo "-- $t"
  filter=()
  # The size table draws a few hundred large frames on every path; its
  # threads are those of the pool tests, which run here in full.
  [ "$t" = shell/detail_tests ] && filter=(--gtest_filter=-Sizes/*)
  "$build/tests/$t" --gtest_brief=1 "${filter[@]}"
done

# A recording with the worker on: 1200 frames at 5 fps are four minutes of
# the virtual clock, about ten picture changes, each one prefetched.
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
echo "-- record, decoding ahead"
TIDEPOOL_DECODE_AHEAD=1 "$build/player/tidepool" --record "$out/frames" --frames 1200 --fps 5 \
  --seed 7 --size 64x36 --stats
[ "$(ls "$out/frames" | wc -l)" = 1200 ] || { echo "tsan: the recording is not 1200 frames" >&2; exit 1; }

# Window mode on an X server of its own: the frame loop, SDL's threads, the
# decode-ahead worker and the quit signal's deadline thread together, for
# a few seconds, then SIGTERM, which it must end by. Mesa's software
# renderer is suppressed by library name (tools/tsan.supp says why).
echo "-- window mode under Xvfb, ended by SIGTERM"
TIDEPOOL_DECODE_AHEAD=1 tests/support/with-private-xvfb.sh -screen 0 640x480x24 -- bash -c '
  "$1" --size 320x240 --hold 0.5 --fade 0.2 >"$2" 2>&1 &
  player=$!
  sleep 6
  kill -TERM "$player"
  wait "$player"' window "$build/player/tidepool" "$out/window.log" && rc=0 || rc=$?
if [ "$rc" != 143 ] || grep -q ThreadSanitizer "$out/window.log"; then
  cat "$out/window.log" >&2
  echo "tsan: window mode ended with status $rc, not by its SIGTERM (143), or with a report" >&2
  exit 1
fi

# The frame workers over a picture change: 8 threads share each frame.
echo "-- record, frame threads"
"$build/player/tidepool" --record "$out/threads" --frames 150 --fps 5 --seed 7 --frame 640x360 \
  --slot 512 --threads 8
[ "$(ls "$out/threads" | wc -l)" = 150 ] || { echo "tsan: the threaded recording is not 150 frames" >&2; exit 1; }
