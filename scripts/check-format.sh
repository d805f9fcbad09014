#!/usr/bin/env bash
# Fails when a C++ file of the programs' folders differs from what
# clang-format makes of it under the root's .clang-format; lists the files.
# With --fix, formats them in place instead.
set -euo pipefail
cd "$(dirname "$0")/.."
folders=(Common gui user manager tools tests/Common tests/gui tests/user tests/manager)
mapfile -t files < <(git ls-files -- "${folders[@]}" | grep -E '\.(h|cpp)$')
if [ "${1:-}" = "--fix" ]; then
  clang-format -i "${files[@]}"
  exit 0
fi
bad=()
for f in "${files[@]}"; do
  clang-format --dry-run --Werror "$f" >/dev/null 2>&1 || bad+=("$f")
done
if ((${#bad[@]})); then
  printf 'not formatted (scripts/check-format.sh --fix formats them):\n' >&2
  printf '  %s\n' "${bad[@]}" >&2
  exit 1
fi
