#!/usr/bin/env bash
# Installs what the Linux build lacks, builds the runner and the
# deliverables, then runs one block on a trace (default: Zolvaring_fault8 on
# the shipped trace). Paths among the arguments are taken from the folder the
# caller stands in; the rows go to standard output, every message to
# standard error.
#
#   bash scripts/run.sh [runner options] [<deliverable name or path> [inputs.csv | -]]
# Exit codes: the runner's (0 ran, 1 the run failed, 2 refused), or 1 when
# the setup or the build fails.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# The build tool's own codes (make's 2) would read as the runner's.
bash "$root/scripts/setup.sh" || exit 1
if [ ! -f "$root/build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$root/build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-i686.cmake" >/dev/null || exit 1
fi
cmake --build "$root/build" -j "$(nproc)" --target sfblock_run >/dev/null || exit 1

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
exec "$root/build/runner/sfblock_run" "$@"
