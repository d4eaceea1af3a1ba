#!/usr/bin/env bash
# The Windows screensaver's GDI present at a screen's own size, under Wine
# on a private Xvfb: /s /nod3d (the core draws in memory, GDI shows it) with
# Detail classic (a 256 x 256 frame that GDI stretches with HALFTONE) and
# auto (a frame of the screen's size, copied straight), SECONDS each, one
# after the other in one run. Prints the stats file's frame, present and
# interval lines. Needs build/win64 (tools/ci.d/win64.sh).
#
#   bash bench/saver_gdi.sh [SIZE [SECONDS]]     # default 1920x1080, 20 s
set -uo pipefail
cd "$(dirname "$0")/.."
size=${1:-1920x1080}
seconds=${2:-20}
scr=$(realpath build/win64/tidepool.scr)
export WINEPREFIX=$(realpath -m build/win64/wineprefix)
source tests/support/wine-env.sh
[ -f "$scr" ] || { echo "missing $scr: run tools/ci.d/win64.sh first"; exit 2; }
work=$(mktemp -d)
xvfb_pid=""
cleanup() {
  wineserver -k >/dev/null 2>&1
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
# shellcheck source=../tests/support/private-xvfb.sh
source tests/support/private-xvfb.sh
start_private_xvfb -screen 0 "${size}x24" || { echo "no Xvfb"; exit 1; }
mkdir -p "$WINEPREFIX"
timeout 120 wineboot -i >/dev/null 2>&1
key='HKCU\Software\Tidepool'
reg() { timeout 30 wine reg "$@" >/dev/null 2>&1; }
reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f
for detail in classic auto; do
  reg delete "$key" /f
  reg add "$key" /v StatsFile /t REG_SZ /d "Z:${work//\//\\}\\stats.txt" /f
  reg add "$key" /v Detail /t REG_SZ /d "$detail" /f
  rm -f "$work/stats.txt"
  xdotool mousemove 400 300
  timeout $((seconds + 60)) wine "$scr" /s /nod3d >/dev/null 2>&1 &
  pid=$!
  sleep "$seconds"
  xdotool key space
  wait "$pid"
  echo "== Detail $detail at $size"
  grep -E '^(frame|present|device|pacing|interval_ms|render_ms|present_ms) ' "$work/stats.txt"
done
