#!/usr/bin/env bash
# Installs what is missing, builds the runner and the deliverables, then runs
# one block on a trace (default: Zolvaring_fault8 on the shipped trace).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

bash scripts/setup.sh
if [ ! -f build/CMakeCache.txt ]; then
  cmake -S . -B build -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686.cmake >/dev/null
fi
cmake --build build -j "$(nproc)" --target sfblock_run >/dev/null

export SFBLOCK_DELIVERABLE_DIR="$root/build/deliverables"
export SFBLOCK_SOURCE_DIR="$root"
# Without a deliverable among the arguments, run the first build.
has_deliverable=0
for arg in "$@"; do
  case "$arg" in --*) ;; *) has_deliverable=1 ;; esac
done
if [ $has_deliverable -eq 0 ]; then
  set -- "$@" Zolvaring_fault8
fi
exec build/runner/sfblock_run "$@"
