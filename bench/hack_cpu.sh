#!/usr/bin/env bash
# What hack mode costs as a user meets it: tidepool --root at each detail,
# and XScreenSaver's distort and ripples where they are installed
# (xscreensaver-data), each on a private Xvfb of each size, one after the
# other in one run. After the first second (the start and the first
# pictures), over SECONDS: the program's processor time with all its
# threads, and the X server's, in % of one core, from /proc; for tidepool
# also its own frame times (--stats).
#
#   bash bench/hack_cpu.sh [BUILD-DIR] [SECONDS] [SIZE...]
#
# Defaults: build/release, 60 s, 1920x1080 and 3840x2160.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
seconds=${2:-60}
shift $(($# > 2 ? 2 : $#))
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1920x1080 3840x2160)
player=$build/player/tidepool
[ -x "$player" ] || { echo "no $player: build it first" >&2; exit 1; }
hacks=/usr/libexec/xscreensaver
# shellcheck source=../tests/support/private-xvfb.sh
source tests/support/private-xvfb.sh

ticks=$(getconf CLK_TCK)
# utime + stime of a process, all its threads, in clock ticks.
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

printf '%-10s %-18s %8s %8s  %s\n' size program process xserver "tidepool's frames (after the first)"
for size in "${sizes[@]}"; do
  start_private_xvfb -screen 0 "${size}x24" || { echo "no Xvfb for $size" >&2; exit 1; }
  runs=("tidepool --detail classic" "tidepool --detail auto" "tidepool --detail full")
  [ -x "$hacks/distort" ] && runs+=("distort")
  [ -x "$hacks/ripples" ] && runs+=("ripples")
  for run in "${runs[@]}"; do
    log=$(mktemp)
    case "$run" in
      tidepool*) "$player" --root ${run#tidepool } --stats 2>"$log" & ;;
      *) "$hacks/$run" -root >/dev/null 2>"$log" & ;;
    esac
    pid=$!
    sleep 1
    p0=$(cpu_ticks "$pid") x0=$(cpu_ticks "$xvfb_pid")
    sleep "$seconds"
    p1=$(cpu_ticks "$pid") x1=$(cpu_ticks "$xvfb_pid")
    kill -TERM "$pid"
    wait "$pid" 2>/dev/null || true
    frames=$(sed -n 's/^tidepool: module frames [0-9]*: //p' "$log" | head -1)
    rm -f "$log"
    awk -v s="$size" -v r="$run" -v p=$((p1 - p0)) -v x=$((x1 - x0)) -v t="$ticks" -v d="$seconds" \
      -v f="$frames" 'BEGIN { printf "%-10s %-18s %7.1f%% %7.1f%%  %s\n", s, r, 100 * p / t / d, 100 * x / t / d, f }'
  done
  kill "$xvfb_pid" 2>/dev/null || true
  wait "$xvfb_pid" 2>/dev/null || true
done
