#!/usr/bin/env bash
# Sets up a fresh machine, then builds and runs every test in three
# configurations: Debug with AddressSanitizer and UndefinedBehaviorSanitizer;
# optimised as the release is (-O3) with the standard library's assertions,
# where the benchmarks are built too so that they cannot rot (scripts/bench.sh
# runs them); and ThreadSanitizer over the tests that start threads (it sees
# races between one process's threads only).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs=$(nproc)

run_config() {  # build dir, then cmake options
  local dir=$1; shift
  echo "=== $dir"
  cmake -S . -B "$dir" -G Ninja -DQXL_WERROR=ON "$@"
  cmake --build "$dir"
}

run_tests() {
  (cd "$1" && ctest --output-on-failure -j "$jobs" --timeout 600)
}

run_config build-test -DCMAKE_BUILD_TYPE=Debug -DQXL_SANITIZE=ON
run_tests build-test
run_config build-test-opt -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS=-D_GLIBCXX_ASSERTIONS -DQXL_BENCH=ON
run_tests build-test-opt
run_config build-test-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQXL_TSAN=ON -DQXL_THREAD_TESTS_ONLY=ON -DQXL_PROGRAMS=OFF
TSAN_OPTIONS="suppressions=$PWD/tests/tsan.supp" run_tests build-test-tsan
