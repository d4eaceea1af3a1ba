#!/usr/bin/env bash
# with-private-xvfb.sh [XVFB-ARGUMENT...] -- COMMAND [ARGUMENT...]
# Runs COMMAND on an Xvfb of its own (see private-xvfb.sh: unlike
# `xvfb-run -a`, two runs started at once never share one screen), and
# gives COMMAND's status.
set -u
here=$(dirname "$0")
. "$here/private-xvfb.sh"
xvfb_args=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do xvfb_args+=("$1"); shift; done
[ $# -gt 1 ] || { echo "usage: $0 [XVFB-ARGUMENT...] -- COMMAND..." >&2; exit 2; }
shift
xvfb_pid=""
trap '[ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null' EXIT
start_private_xvfb "${xvfb_args[@]}" || { echo "$0: no X server answered within 30 s" >&2; exit 1; }
"$@"
