#!/usr/bin/env bash
# ThreadSanitizer over the core's threads of its own (decode-ahead and the
# frame workers):
# a RelWithDebInfo build with -fsanitize=thread of the module and its unit
# tests, every one of those tests, and a short recording with decoding
# ahead on across several picture changes. GdkPixbuf, GLib and the
# loaders run uninstrumented; tools/tsan.supp is for reports from inside
# them, each line with its reason (none is needed today). On two cores (JOBS=2 under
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

# The frame workers over a picture change: 8 threads share each frame.
echo "-- record, frame threads"
"$build/player/tidepool" --record "$out/threads" --frames 150 --fps 5 --seed 7 --frame 640x360 \
  --slot 512 --threads 8
[ "$(ls "$out/threads" | wc -l)" = 150 ] || { echo "tsan: the threaded recording is not 150 frames" >&2; exit 1; }
