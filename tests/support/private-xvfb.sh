# Sourced by the Wine test scripts. start_private_xvfb [XVFB-ARGUMENT...]
# starts an Xvfb of this run's own, exports DISPLAY for it and sets
# xvfb_pid (the caller kills it); status 1 when none answers within 30 s.
# The server picks its display number itself (-displayfd): looking for a
# free number and then starting a server on it races with the other test
# runs on this machine, and the loser would share the winner's screen.
start_private_xvfb() {
  local dir status=0
  dir=$(mktemp -d)
  Xvfb -displayfd 3 -nolisten tcp "$@" 3>"$dir/display" >/dev/null 2>&1 &
  xvfb_pid=$!
  await_private_display "$dir/display" || status=1
  rm -rf "$dir"
  return "$status"
}

# await_private_display FILE: for the server xvfb_pid started with
# -displayfd writing to FILE, exports DISPLAY once it answers; otherwise
# (30 s, or the server died) kills it, clears xvfb_pid and gives status 1.
await_private_display() {
  local deadline=$((SECONDS + 30))
  while [ "$SECONDS" -lt "$deadline" ] && kill -0 "$xvfb_pid" 2>/dev/null; do
    # The number arrives, newline-terminated, once the server listens (the
    # file itself only once the server's start has opened it).
    if [ -s "$1" ] && [ "$(wc -l <"$1")" -ge 1 ]; then
      export DISPLAY=":$(head -1 "$1")"
      xdpyinfo >/dev/null 2>&1 && return 0
    fi
    sleep 0.1
  done
  kill "$xvfb_pid" 2>/dev/null
  xvfb_pid=""
  return 1
}
