#!/usr/bin/env bash
# The DLL exports exactly the nine undecorated names, and imports only
# system DLLs and Direct3D: the C++ runtime is inside it. Its 256-bit code
# must not rely on the stack's alignment: a host may call in with the stack
# aligned to 4 bytes only, and only the aligned moves fault on a misaligned
# address (VEX arithmetic takes any), so none may touch the stack.
# Usage: check-dll.sh OBJDUMP tidepool.dll
set -euo pipefail
objdump=$1 dll=$2
dump=$($objdump -p "$dll")

exports=$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$dump" | awk 'NR > 1 && /\[/ && NF == 3 {print $3}' | sort)
expected=$(printf '%s\n' Create Destroy FreeSettings GetSettings GetStatus HasSettings SetSetting Stop get_addon | sort)
if [ "$exports" != "$expected" ]; then
  echo "exports differ from the nine names:"; diff <(echo "$expected") <(echo "$exports") || true
  exit 1
fi

status=0
while read -r name; do
  case "${name,,}" in
    kernel32.dll | msvcrt.dll | user32.dll | advapi32.dll | d3d9.dll | d3dx9_*.dll) ;;
    *) echo "unexpected import: $name"; status=1 ;;
  esac
done < <(awk '/DLL Name:/ {print $3}' <<<"$dump")

aligned=$($objdump -d "$dll" | grep -E '\svmov(dqa|aps|apd|nt[a-z]*)\s.*%ymm' | grep -E '\(%e[sb]p' || true)
if [ -n "$aligned" ]; then
  echo "aligned 256-bit moves on the stack:"; head -5 <<<"$aligned"
  status=1
fi
wide=$($objdump -d "$dll" | grep -c '%ymm' || true)
[ "$status" -eq 0 ] && echo "nine exports, imports: $(awk '/DLL Name:/ {printf "%s ", $3}' <<<"$dump")," \
  "$wide instructions on 256-bit registers, none of them an aligned move on the stack"
exit "$status"
