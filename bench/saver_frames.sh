#!/usr/bin/env bash
# The Windows screensaver's frame beside the DLL's, in one run under Wine in
# Xvfb, both on the SSE2 path (TIDEPOOL_SIMD=sse2, or $1): the medians of
# hold frames at 800 x 600, the present excluded, both presented without
# waiting for the display and paced at 60 Hz (a present that waits makes the
# next frame's texture lock wait instead, which would be timed as the
# frame; so each present is also waited for to its end on the device). Then
# the screensaver with a second window: the frame is still drawn once, and
# the second monitor adds only its present.
# Needs build/win32 (tools/ci.d/windows.sh) and build/win64
# (tools/ci.d/win64.sh). Usage: bench/saver_frames.sh [simd-path [seconds]]
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
export TIDEPOOL_SIMD=${1:-sse2}
seconds=${2:-15}
source tests/support/wine-env.sh
work=$(mktemp -d)
xvfb_pid=""
cleanup() {
  WINEPREFIX=$root/build/win32/wineprefix wineserver -k >/dev/null 2>&1
  WINEPREFIX=$root/build/win64/wineprefix wineserver -k >/dev/null 2>&1
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
for f in build/win32/tidepool.dll build/win32/tidepool_dll_frame.exe \
  build/win64/tidepool_saver_frame.exe; do
  [ -f "$f" ] || { echo "missing $f: run tools/ci.d/windows.sh and tools/ci.d/win64.sh first"; exit 2; }
done

display() {  # display SCREEN-ARGS...: a private Xvfb, DISPLAY set
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && sleep 0.5
  for n in $(seq 150 199); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" "$@" -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    export DISPLAY=":$n"
    for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && return 0; sleep 0.1; done
    kill "$xvfb_pid"; xvfb_pid=""
  done
  echo "no X display"; exit 2
}

# The DLL, in the 32-bit prefix, on the repository's bundled pictures.
display -screen 0 800x600x24
export WINEPREFIX=$root/build/win32/wineprefix WINEARCH=win32
mkdir -p "$WINEPREFIX"; timeout 120 wineboot -i >/dev/null 2>&1
dll=$(cd build/win32 && timeout $((seconds + 60)) wine tidepool_dll_frame.exe "$(winpath "$root")" "$seconds" 2>/dev/null)
echo "$dll"

# The screensaver's own frame code, in its 64-bit prefix, on the same
# pictures and the same display: one window, then two.
export WINEPREFIX=$root/build/win64/wineprefix WINEARCH=win64
mkdir -p "$WINEPREFIX"; timeout 120 wineboot -i >/dev/null 2>&1
saver() { timeout $((seconds + 60)) wine build/win64/tidepool_saver_frame.exe "$(winpath "$root/resources/textures")" "$seconds" "$1" 2>/dev/null; }
one=$(saver 1); echo "$one"
two=$(saver 2); echo "$two"
median() { awk '{for (i = 1; i < NF; ++i) if ($i == "median") { print $(i + 1); exit }}' <<<"$1"; }
present() { awk '{for (i = 1; i < NF; ++i) if ($i == "present") { print $(i + 2); exit }}' <<<"$1"; }
awk -v d="$(median "$dll")" -v a="$(median "$one")" -v b="$(median "$two")" -v p1="$(present "$one")" \
  -v p2="$(present "$two")" 'BEGIN {
  printf "hold frame medians (ms): dll %.3f; screensaver %.3f (%.2f x the dll); on two windows %.3f (%.2f x)\n", d, a, a / d, b, b / d
  printf "present medians (ms): one window %.3f, two windows %.3f (the second adds %.3f)\n", p1, p2, p2 - p1 }'
