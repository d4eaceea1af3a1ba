#!/usr/bin/env bash
# The tidepool.scr the zip ships, against the one the build keeps: no
# .debug_* section and no symbol table left (the kept one has both), the
# same imports (check-imports.sh), and a version resource naming the
# project's version and the licence LICENSE states; the zip's texts end
# their lines with CR LF, and README-windows.txt names the version.
# Usage: check-shipped.sh OBJDUMP SHIPPED-SCR BUILT-SCR VERSION LICENSE ZIP-DIR
set -uo pipefail
objdump=$1 shipped=$2 built=$3 version=$4 licence_file=$5 zip=$6
fail() { echo "FAIL: $*"; exit 1; }
[ -f "$shipped" ] || fail "no shipped copy at $shipped"
debug=$($objdump -h "$shipped" | grep -c ' \.debug_')
[ "$debug" -eq 0 ] || fail "the shipped copy keeps $debug .debug_* sections"
symbols=$($objdump -t "$shipped" 2>/dev/null | grep -c '^\[')
[ "$symbols" -eq 0 ] || fail "the shipped copy keeps $symbols symbols"
built_debug=$($objdump -h "$built" | grep -c ' \.debug_')
bash "$(dirname "$0")/check-imports.sh" "$objdump" "$shipped" >/dev/null || fail "the shipped copy's imports"
# The version resource's strings, UTF-16 as Windows stores them.
strings16=$(strings -e l "$shipped")
grep -qx "$version" <<<"$strings16" || fail "no version string $version in the version resource"
licence=$(head -1 "$licence_file" | awk '{print $1}')
copyright=$(grep -A1 -x LegalCopyright <<<"$strings16" | tail -1)
grep -q "$licence" <<<"$copyright" || fail "LegalCopyright '$copyright' does not name the $licence licence"
# The icon: a group of four sizes.
python3 - "$shipped" <<'PY' || fail "no icon of 16, 32, 48 and 256 px"
import struct, sys
data = open(sys.argv[1], "rb").read()
# Find the icon group: 0,1,count then count 14-byte entries (width 0 is 256).
want = {16, 32, 48, 256}
for at in range(0, len(data) - 6):
    if data[at:at + 6] == b"\0\0\1\0\4\0":
        sizes = {data[at + 6 + 14 * i] or 256 for i in range(4)}
        if sizes == want:
            sys.exit(0)
sys.exit(1)
PY
for text in README-windows.txt LICENSE.txt NOTICES.txt; do
  [ -f "$zip/$text" ] || fail "no $text for the zip"
  lf=$(grep -c $'[^\r]$\|^$' "$zip/$text")
  [ "$lf" -eq 0 ] || fail "$text has $lf lines without CR LF"
done
grep -q "$version" "$zip/README-windows.txt" || fail "README-windows.txt does not name version $version"
echo "shipped: $(stat -c %s "$shipped") bytes, no debug sections or symbols" \
  "(the build's: $(stat -c %s "$built") bytes, $built_debug debug sections); version $version; $copyright"
