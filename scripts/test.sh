#!/usr/bin/env bash
# Installs what both targets' builds lack, then builds and runs every test
# three times: a normal Linux build, a Linux build under AddressSanitizer
# (leak detection on) and UndefinedBehaviorSanitizer, and the 32-bit Windows
# build, whose tests run under wine and compare its runner's output with the
# Linux one's.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh --windows
jobs=$(nproc)

run_suite() {
  local dir=$1; shift
  cmake -S . -B "$dir" "$@" >/dev/null
  echo "link-time optimization: $(sed -n 's/^SFBLOCK_LINK_TIME_OPTIMIZATION:BOOL=//p' "$dir/CMakeCache.txt")"
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure
}

echo "== normal build =="
run_suite build -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686.cmake
echo "== sanitizer build (ASan with leak detection, UBSan) =="
run_suite build-sanitize -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686.cmake -DSFBLOCK_SANITIZE=ON
echo "== Windows build (PE32, tests under wine) =="
run_suite build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-i686.cmake \
  -DSFBLOCK_LINUX_RUNNER="$PWD/build/runner/sfblock_run"
