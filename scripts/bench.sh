#!/usr/bin/env bash
# Sets up a fresh machine, builds the libraries, tools and benchmarks optimised
# and runs the benchmarks (the tests are built by scripts/test.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQXL_BENCH=ON -DQXL_TESTS=OFF -DQXL_WERROR=OFF
cmake --build build-release
# app_bench ends with a table of the engine's time over SQLite's per action;
# QXL_APP_BENCH_LARGE=1 in the environment adds its database of 100,000 tasks.
for b in build-release/bench/*; do
  if [ -f "$b" ] && [ -x "$b" ]; then "$b" --benchmark_min_time=0.2; fi
done
