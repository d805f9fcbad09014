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
# One run over every file: a run a file cost half a minute on two cores, most
# of it clang-format's own start. Each file it would change is named in its
# diagnostics ("file:line:col: error: ..."); a failure that names none (no
# clang-format, a broken .clang-format) is shown as it is.
out=$(clang-format --dry-run --Werror "${files[@]}" 2>&1) && exit 0
mapfile -t bad < <(sed -nE 's/^([^:]+):[0-9]+:[0-9]+: error: .*/\1/p' <<<"$out" | sort -u)
if ((${#bad[@]} == 0)); then
  printf '%s\n' "$out" >&2
  exit 1
fi
printf 'not formatted (scripts/check-format.sh --fix formats them):\n' >&2
printf '  %s\n' "${bad[@]}" >&2
exit 1
