#!/usr/bin/env bash
# Runs one Win32 program under Wine on a private Xvfb display, with a private
# prefix, Wine's chatter off and hard time limits, so that CI cannot hang.
# Usage: run-under-wine.sh PROGRAM.exe PREFIX-DIR [ARGUMENT...]
set -uo pipefail
here=$(dirname "$(realpath "$0")")
program=$(realpath "$1")
export WINEPREFIX=$(realpath -m "$2")
export WINEARCH=win32
source "$here/../support/wine-env.sh"
limit=${TIDEPOOL_WINE_TIMEOUT:-300}
mkdir -p "$WINEPREFIX"
cd "$(dirname "$program")"
timeout -k 10 "$limit" "$here/../support/with-private-xvfb.sh" -screen 0 1024x768x24 -- \
  sh -c 'wine "$@"; rc=$?; wineserver -k; exit $rc' sh "$program" "${@:3}"
rc=$?
wineserver -k >/dev/null 2>&1 || true  # after a timeout, nothing of this prefix may stay
if [ "$rc" -eq 124 ]; then echo "timed out after ${limit}s" >&2; fi
exit "$rc"
