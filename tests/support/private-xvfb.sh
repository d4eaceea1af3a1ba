# Sourced by the Wine test scripts. start_private_xvfb [XVFB-ARGUMENT...]
# starts an Xvfb of this run's own, exports DISPLAY for it and sets
# xvfb_pid (the caller kills it); status 1 when none answers within 30 s.
# The server picks its display number itself (-displayfd): looking for a
# free number and then starting a server on it races with the other test
# runs on this machine, and the loser would share the winner's screen.
start_private_xvfb() {
  local dir number=""
  dir=$(mktemp -d)
  Xvfb -displayfd 3 -nolisten tcp "$@" 3>"$dir/display" >/dev/null 2>&1 &
  xvfb_pid=$!
  local deadline=$((SECONDS + 30))
  # The number arrives, newline-terminated, once the server listens.
  while [ "$SECONDS" -lt "$deadline" ] && kill -0 "$xvfb_pid" 2>/dev/null; do
    [ "$(wc -l <"$dir/display")" -ge 1 ] && number=$(head -1 "$dir/display") && break
    sleep 0.1
  done
  rm -rf "$dir"
  if [ -n "$number" ]; then
    export DISPLAY=":$number"
    while [ "$SECONDS" -lt "$deadline" ]; do
      xdpyinfo >/dev/null 2>&1 && return 0
      sleep 0.1
    done
  fi
  kill "$xvfb_pid" 2>/dev/null
  xvfb_pid=""
  return 1
}
