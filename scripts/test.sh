#!/usr/bin/env bash
# Sets up a fresh machine, then builds and runs every test in three
# configurations: Debug with AddressSanitizer and UndefinedBehaviorSanitizer;
# optimised as the release is (-O3), with the standard library's assertions,
# the benchmarks built too so that they cannot rot (scripts/bench.sh runs
# them); and ThreadSanitizer over the engine's tests that start threads or
# processes (the widget tests stay out: see QXL_PROGRAMS; a test on one
# thread cannot show a race: see QXL_CONCURRENT_TESTS_ONLY). The optimised
# configuration is the release's build with the tests and the assertions
# added, so the release's own build is not made again here.
# The sanitizer configuration builds at -O1: its tests ran three to four
# times faster than at -O0 and its build takes little longer. The sweeps
# (a fault or a kill at every write, every page damaged, the long random runs
# and large fixtures) run whole in the optimised configuration, where they
# are fast, and under the sanitizers on a spread of their steps that meets
# every kind of write they make (QXL_SWEEP_SAMPLE); the check of the page
# manager that a clean page stayed clean is in both (QXL_PAGE_CHECK); the ThreadSanitizer configuration, whose tests are the
# concurrent ones, leaves them out (QXL_SWEEPS).
# Every build is a unity build (QXL_UNITY): on a small machine most of the
# time went to parsing the same headers again for each file. Debug
# information is line tables only (-g1): enough for the sanitizers' reports
# and a failing test's stack, and the optimised builds compile a third faster
# without the variables' locations. The checks of the sources (the layers'
# includes, the repair's lines: QXL_SOURCE_CHECKS) give the same result in
# every configuration and run in the first only. The build folders are the script's own,
# so that a developer's build-test keeps compiling file by file.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
# The programs' folders are kept in the style of the root's .clang-format.
scripts/check-format.sh
jobs=$(nproc)

run_config() {  # build dir, then cmake options
  local dir=$1; shift
  echo "=== $dir"
  cmake -S . -B "$dir" -G Ninja -DQXL_WERROR=ON -DQXL_UNITY=ON "$@"
  cmake --build "$dir"
}

# glibc gives the top of its heap back to the system whenever more than
# 128 KB lie free there, so a 300 KB block allocated and freed again (the
# compressor's state, once for each BLOB block) costs its page faults and a
# TLB flush every time; on a virtual machine whose faults are dear, that made
# the optimised build's memo tests ten to thirty times slower than their
# work. The tests keep the freed top instead: they check what is stored,
# never the heap's size. The sanitizers' allocators never trim.
# Each test that skipped is named after CTest's summary, with its reason
# (cmake/run-test-process.sh notes them): CTest shows nothing of a test
# that passed, and a suite's test passes when one of its tests skips.
run_tests() {
  rm -f "$1"/skipped-tests/*.txt
  local rc=0
  (cd "$1" && GLIBC_TUNABLES=glibc.malloc.trim_threshold=67108864 ctest --output-on-failure -j "$jobs" --timeout 600) ||
    rc=$?
  if compgen -G "$1/skipped-tests/*.txt" >/dev/null; then
    echo "Tests that skipped in $1:"
    cat "$1"/skipped-tests/*.txt
  fi
  return $rc
}

lines=-g1
opt="-O2 $lines -DNDEBUG"
run_config build-test-asan -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=$lines -O1" -DQXL_SANITIZE=ON
# The main job and a packager's plain build compile each file alone, where a
# unity batch may have brought a header that the file forgot.
QXL_JOBS=$jobs scripts/check-self-contained.py build-test-asan
run_tests build-test-asan
run_config build-test-opt -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O3 $lines -DNDEBUG" \
  -DCMAKE_CXX_FLAGS=-D_GLIBCXX_ASSERTIONS -DQXL_BENCH=ON -DQXL_SOURCE_CHECKS=OFF
run_tests build-test-opt
# The main job's own run without a display: both programs' real windows and
# the printed pages, each checked to be there and drawn.
scripts/smoke.sh build-test-opt build-test-opt/demo
run_config build-test-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$opt" -DQXL_TSAN=ON \
  -DQXL_PROGRAMS=OFF -DQXL_CONCURRENT_TESTS_ONLY=ON -DQXL_SWEEPS=OFF -DQXL_SOURCE_CHECKS=OFF
TSAN_OPTIONS="suppressions=$PWD/tests/tsan.supp" run_tests build-test-tsan
