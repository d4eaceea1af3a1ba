#!/usr/bin/env bash
# The module exports exactly the nine entry points and no other symbol of ours.
set -euo pipefail
expected="Create Destroy FreeSettings GetSettings GetStatus HasSettings SetSetting Stop get_addon"
actual=$(nm -D --defined-only "$1" | awk '$2 ~ /^[TtWiDdBbRrV]$/ {print $3}' | sort | tr '\n' ' ' | sed 's/ $//')
if [ "$actual" != "$expected" ]; then
  echo "exported: $actual"
  echo "expected: $expected"
  exit 1
fi
echo "exports ok: $actual"
