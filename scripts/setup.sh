#!/usr/bin/env bash
# Installs what a fresh machine lacks to build and test the project: the
# 32-bit toolchain and runtime (with the sanitizer runtimes), CMake and the
# GoogleTest sources; for the Windows build the mingw-w64 i686 cross
# toolchain (posix threads) and 32-bit wine. Does nothing when everything is
# present.
set -euo pipefail

linux_packages=(g++-multilib cmake googletest lib32asan8 lib32ubsan1 python3)
windows_packages=(g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686 wine wine32:i386)

missing_of() {
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      echo "$p"
    fi
  done
}
mapfile -t missing_linux < <(missing_of "${linux_packages[@]}")
mapfile -t missing_windows < <(missing_of "${windows_packages[@]}")
missing=("${missing_linux[@]}" "${missing_windows[@]}")

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "setup: missing packages: ${missing[*]}; run as root (or install them) to continue" >&2
  exit 1
fi

echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
fail() {
  echo "setup: could not install ${missing[*]} with apt-get" >&2
  exit 1
}
# wine's 32-bit part comes from the i386 architecture.
if [ ${#missing_windows[@]} -gt 0 ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386 || fail
fi
apt_get() {
  apt-get -o DPkg::Lock::Timeout=600 "$@" >/dev/null
}
apt_get update -qq || fail
if [ ${#missing_linux[@]} -gt 0 ]; then
  apt_get install -y -qq "${missing_linux[@]}" || fail
fi
# Of wine only what runs console programs: no desktop parts or fonts.
if [ ${#missing_windows[@]} -gt 0 ]; then
  apt_get install -y -qq --no-install-recommends "${missing_windows[@]}" || fail
fi
