#!/usr/bin/env bash
# Builds the libFuzzer targets with clang under ASan+UBSan and runs each for
# FUZZ_SECONDS (60 by default), side by side. A crash, leak, hang (an input
# taking over 10 s) or an allocation over the RSS limit fails the stage.
# Logs and final stats go to build/fuzz/logs/.
set -euo pipefail
cd "$(dirname "$0")/../.."
SECONDS_EACH=${FUZZ_SECONDS:-60}
out=build/fuzz

cmake -S tests/fuzz -B "$out" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DTIDEPOOL_WERROR=ON >/dev/null
cmake --build "$out" -j "${JOBS:-8}"

rm -rf "$out/seeds" "$out/logs" "$out/tmp"
mkdir -p "$out/logs" "$out/artifacts" "$out/tmp"
export TMPDIR=$PWD/$out/tmp  # the decoder target's scratch files
mkdir -p "$out/seeds/decoder" "$out/seeds/block_warper"
"$out/write_seeds" "$out/seeds/decoder" "$out/seeds/block_warper"

declare -A max_len=([fuzz_decoder]=16384 [fuzz_block_warper]=256)
pids=()
names=()
for name in fuzz_decoder fuzz_block_warper; do
  [ -x "$out/$name" ] || { echo "$name: not built (its subsystem has not landed)"; continue; }
  corpus="$out/corpus/$name"
  seeds="$out/seeds/${name#fuzz_}"
  mkdir -p "$corpus" "$seeds"
  "$out/$name" -max_total_time="$SECONDS_EACH" -timeout=10 -max_len="${max_len[$name]}" \
    -print_final_stats=1 -artifact_prefix="$out/artifacts/$name-" "$corpus" "$seeds" \
    >"$out/logs/$name.log" 2>&1 &
  pids+=($!)
  names+=("$name")
done

status=0
for i in "${!pids[@]}"; do
  name=${names[$i]}
  if wait "${pids[$i]}"; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out/logs/$name.log")
    echo "$name: ${runs:-?} inputs in ${SECONDS_EACH} s, no fault"
  else
    echo "$name: FAILED, see $out/logs/$name.log and $out/artifacts/"
    tail -n 40 "$out/logs/$name.log"
    status=1
  fi
done
rm -rf "$out/tmp"
exit $status
