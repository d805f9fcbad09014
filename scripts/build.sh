#!/usr/bin/env bash
# The main job: sets up a fresh machine, builds KEMU, KEMUMa and the tools
# optimised, makes a demonstration database and starts KEMU on it (log on as
# "demo" with an empty password). Without a display it runs the screenshot
# smoke in a virtual X server instead and says where the pictures and the
# printed PDFs are. The benchmarks run from scripts/bench.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
# Warnings do not stop this build: scripts/test.sh holds the code to none at
# the release's optimisation level (with the standard library's assertions
# on), and a newer compiler's new diagnostic should not keep a user from the
# programs.
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQXL_TESTS=OFF -DQXL_WERROR=OFF
cmake --build build-release --target KEMU KEMUMa kemu_newdb kemu_driver
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  mkdir -p build-release/demo
  build-release/tools/kemu_newdb build-release/demo/KEMU.qxl --demo --force
  exec build-release/user/KEMU build-release/demo/KEMU.qxl
fi
scripts/smoke.sh build-release build-release/demo
echo "Screenshots and printed pages are in build-release/demo/"
