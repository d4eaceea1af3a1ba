# Helpers that stage scripts of tools/ci.d/ source.

# limit SECONDS COMMAND...: the command, killed when it overruns.
limit() {
  local seconds=$1
  shift
  timeout --kill-after=10 "$seconds" "$@" || {
    local rc=$?
    [ "$rc" -eq 124 ] && echo "$(basename "$0" .sh): over the ${seconds} s limit: $*"
    return "$rc"
  }
}

# For the stages that hold two builds' digest lists side by side.
#
# compare_digests WHAT EXPECTED ACTUAL: "digests (WHAT): N frames
# identical", or how many frames differ and the first of them; fails on a
# difference.
compare_digests() {
  local what=$1 expected=$2 actual=$3
  if cmp -s "$expected" "$actual"; then
    echo "digests ($what): $(wc -l <"$expected") frames identical"
    return 0
  fi
  echo "digests ($what) differ in $(diff "$expected" "$actual" | grep -c '^<') frames; first:"
  diff "$expected" "$actual" | head -6
  return 1
}
