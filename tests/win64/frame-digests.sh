#!/usr/bin/env bash
# The Windows-built frame-digest tool under 64-bit Wine: every run starts,
# and the SIMD and plain scalar paths give the same list of digests, from
# the tool's own slot pictures.
# Usage: frame-digests.sh TOOL PREFIX-DIR SOURCE-DIR
set -uo pipefail
tool=$(realpath "$1")
export WINEPREFIX=$(realpath -m "$2")
source_dir=$(realpath "$3")
source "$(dirname "$(realpath "$0")")/../support/wine-env.sh"
work=$(mktemp -d)
trap 'wineserver -k >/dev/null 2>&1; rm -rf "$work"' EXIT

for simd in auto scalar; do
  if ! TIDEPOOL_SIMD=$simd timeout 200 wine "$tool" --generated "$(winpath "$work/$simd.txt")" \
      "$(winpath "$source_dir")"; then
    echo "FAIL: frame_digests ($simd paths) under Wine did not finish"
    exit 1
  fi
done
lines=$(wc -l <"$work/auto.txt")
[ "$lines" -gt 0 ] || { echo "FAIL: no digests written"; exit 1; }
if ! cmp -s "$work/auto.txt" "$work/scalar.txt"; then
  echo "FAIL: the SIMD and scalar paths differ in $(diff "$work/auto.txt" "$work/scalar.txt" | grep -c '^<') frames; first:"
  diff "$work/auto.txt" "$work/scalar.txt" | head -6
  exit 1
fi
echo "digests under Wine: $lines frames, SIMD and scalar paths identical"
