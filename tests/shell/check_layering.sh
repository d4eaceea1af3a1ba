#!/usr/bin/env bash
# The player and the shared test support are hosts: they reach the module
# through its public headers (include/tidepool/) and never include the shell.
set -euo pipefail
root=$1
found=$(grep -rnE '^\s*#\s*include\s*"shell/' "$root/player" "$root/tests/support" || true)
if [ -n "$found" ]; then
  echo "includes of the shell from a host:"
  echo "$found"
  exit 1
fi
echo "layering ok"
