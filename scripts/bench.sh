#!/usr/bin/env bash
# Installs what is missing, builds the benchmark with the rest (the normal
# build, RelWithDebInfo) and runs it: one step and the runner, each as a
# ratio to a yardstick measured in the same run. About half a minute; not a
# test, and not run by CI.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
if [ ! -f build/CMakeCache.txt ]; then
  cmake -S . -B build -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686.cmake >/dev/null
fi
cmake --build build -j "$(nproc)" --target sfblock_bench >/dev/null
exec build/bench/sfblock_bench
