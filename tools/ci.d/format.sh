#!/usr/bin/env bash
# Format stage: every tracked C and C++ source as the repo's .clang-format
# (clang-format 14, Debian 12's) writes it. Fix with clang-format -i.
set -euo pipefail
cd "$(dirname "$0")/../.."
files=()
while IFS= read -r -d '' file; do files+=("$file"); done \
  < <(git ls-files -z -- '*.c' '*.cc' '*.cpp' '*.h' '*.hpp')
clang-format --dry-run --Werror "${files[@]}"
echo "format: ${#files[@]} files as .clang-format writes them"
