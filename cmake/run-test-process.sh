#!/usr/bin/env bash
# Runs one CTest test's GoogleTest process: the executable with its filter,
# its output passed on. Fails when the process fails, and when it ran fewer
# tests than the listing named for the filter (a test that ended the
# process early takes the rest of its suite with it, and the exit code may
# still say success). Each test that skipped is written, with the reason it
# gave, to a file of this CTest test's own under SKIPPED, which
# scripts/test.sh prints after CTest: CTest shows nothing of a test that
# passed, and a suite's test is not marked skipped (that would hide a
# failure beside it). A shell, not cmake -P: its start is a tenth of
# CMake's, once for each of some 1,500 tests of the test command.
#   run-test-process.sh EXPECTED NAME SKIPPED EXE ARGUMENTS...
set -uo pipefail
expected=$1 name=$2 skipped=$3
shift 3
base="$skipped/${name//[^A-Za-z0-9_]/_}"
log="$base.log"
"$@" 2>&1 | tee "$log"
rc=${PIPESTATUS[0]}

# The reason of a skip stands between the test's RUN line and its SKIPPED
# line, after the line naming where it skipped.
awk '/^\[ RUN      \] / { test = $4; reason = ""; next }
     test != "" && /^\[  SKIPPED \] / { print test ": " reason; test = ""; next }
     /^\[       OK \] |^\[  FAILED  \] / { test = ""; next }
     test != "" && !/: Skipped$/ && NF { reason = reason (reason == "" ? "" : " ") $0 }' "$log" >"$base.txt"
[ -s "$base.txt" ] || rm -f "$base.txt"
ran=$(sed -nE 's/^\[==========\] ([0-9]+) tests? from [0-9]+ test suites? ran.*/\1/p' "$log")
rm -f "$log"

if [ "$rc" -ne 0 ]; then
  echo "$name: the process ended with $rc"
  exit 1
fi
if [ -z "$ran" ]; then
  echo "$name: the process ended before its last test (no summary)"
  exit 1
fi
if [ "$ran" -lt "$expected" ]; then
  echo "$name: the process ran $ran of the $expected tests its filter names"
  exit 1
fi
