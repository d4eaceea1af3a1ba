#!/usr/bin/env bash
# aarch64 stage: cross-builds the module and its tests with Debian's
# aarch64-linux-gnu compiler, runs the core's unit tests under
# qemu-aarch64-static, and checks that the aarch64 build draws the same bytes
# as the x86-64 one: both write the digest list of the same fixed runs, with
# the best pixel paths and with the scalar ones, and the lists must match.
# Soak, fuzzing and display tests stay on the native builds. Every step has a
# hard time limit; the whole stage fits 20 minutes on two cores.
set -euo pipefail
cd "$(dirname "$0")/../.."
JOBS=${JOBS:-$(nproc)}
source tools/ci-lib.sh
native=build/release
cross=build/arm64
qemu=$(command -v qemu-aarch64-static) || { echo "arm64: qemu-aarch64-static is missing (tools/install-deps)"; exit 1; }
command -v aarch64-linux-gnu-objdump >/dev/null || { echo "arm64: the cross binutils are missing (tools/install-deps)"; exit 1; }

echo "-- aarch64 build"
limit 120 cmake -S . -B "$cross" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTIDEPOOL_WERROR=ON \
  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-aarch64-linux-gnu.cmake >/dev/null
limit 480 cmake --build "$cross" -j "$JOBS"
limit 30 bash tests/shell/check_exports.sh "$cross/libtidepool.so"
# A fused multiply-add rounds once where x86-64 rounds twice; the module
# must have none (the C library's are not in it).
fused=$(aarch64-linux-gnu-objdump -d --no-show-raw-insn "$cross/libtidepool.so" |
  grep -cE '\s(fmadd|fmsub|fnmadd|fnmsub|fmla|fmls)\s' || true)
if [ "$fused" -ne 0 ]; then
  echo "arm64: the module has $fused fused multiply-adds"
  exit 1
fi
echo "no fused multiply-adds in the module"

echo "-- unit tests under $qemu"
limit 420 ctest --test-dir "$cross" --output-on-failure -j "$JOBS" --timeout 240

echo "-- digests: x86-64 against aarch64"
# The native digest writer comes from the release build (configured as
# tools/test-all does, so an existing build is reused as it is).
limit 120 cmake -S . -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTIDEPOOL_WERROR=ON >/dev/null
limit 300 cmake --build "$native" -j "$JOBS" --target frame_digests
out=$cross/digests
mkdir -p "$out"
failed=0
for simd in auto scalar; do
  limit 60 env TIDEPOOL_SIMD=$simd "$native/tests/digests/frame_digests" "$out/x86_64-$simd.txt"
  limit 240 env TIDEPOOL_SIMD=$simd "$qemu" "$cross/tests/digests/frame_digests" "$out/aarch64-$simd.txt"
  compare_digests "$simd paths" "$out/x86_64-$simd.txt" "$out/aarch64-$simd.txt" || failed=1
done
exit "$failed"
