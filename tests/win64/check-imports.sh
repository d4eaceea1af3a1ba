#!/usr/bin/env bash
# tidepool.scr imports only DLLs that every Windows 10 has: the C and C++
# runtimes' static parts are inside it, and it does not need the D3DX DLL
# (which Windows 10 and 11 do not ship).
# Usage: check-imports.sh OBJDUMP tidepool.scr
set -euo pipefail
objdump=$1 scr=$2
allowed="kernel32 user32 gdi32 advapi32 shell32 ole32 comctl32 d3d9 windowscodecs msvcrt ucrtbase"
status=0
names=$($objdump -p "$scr" | awk '/DLL Name:/ {print $3}')
[ -n "$names" ] || { echo "no import table found in $scr"; exit 1; }
while read -r name; do
  lower=${name,,}
  case " $allowed " in
    *" ${lower%.dll} "*) ;;
    *)
      case "$lower" in
        api-ms-win-crt-*.dll) ;;  # the UCRT's forwarders, part of every Windows 10
        *) echo "unexpected import: $name"; status=1 ;;
      esac
      ;;
  esac
done <<<"$names"
[ "$status" -eq 0 ] && echo "imports: $(tr '\n' ' ' <<<"$names")"
exit "$status"
