#!/usr/bin/env bash
# Installs what the Linux build lacks: the 32-bit toolchain and runtime
# (with the sanitizer runtimes), CMake and the GoogleTest sources; with
# --windows also what the Windows build needs: the mingw-w64 i686 cross
# toolchain (posix threads) and 32-bit wine, from the i386 architecture.
# Does nothing when everything is present. Installs as root, or through
# sudo when it asks no password; otherwise names the missing packages and
# the command that installs them. Messages go to standard error, so that a
# script's standard output holds its data alone.
#
#   bash scripts/setup.sh [--windows]
# Exit codes: 0 all present or installed; 1 missing and not installed;
# 2 an unknown argument.
set -euo pipefail

windows=0
for arg in "$@"; do
  case "$arg" in
    --windows) windows=1 ;;
    -h|--help)
      echo "usage: bash scripts/setup.sh [--windows]   (installs the Linux build's packages; with --windows the Windows build's too)"
      exit 0 ;;
    *)
      echo "setup: unknown argument '$arg' (usage: bash scripts/setup.sh [--windows])" >&2
      exit 2 ;;
  esac
done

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
missing_windows=()
if [ $windows -eq 1 ]; then
  mapfile -t missing_windows < <(missing_of "${windows_packages[@]}")
fi
missing=("${missing_linux[@]}" "${missing_windows[@]}")

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

# wine's 32-bit part comes from the i386 architecture.
add_i386=0
if [ ${#missing_windows[@]} -gt 0 ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  add_i386=1
fi

# The commands that install what is missing, one a line. Of wine only what
# runs console programs: no desktop parts or fonts.
install_steps() {
  if [ $add_i386 -eq 1 ]; then
    echo "dpkg --add-architecture i386"
  fi
  echo "apt-get update"
  if [ ${#missing_linux[@]} -gt 0 ]; then
    echo "apt-get install -y ${missing_linux[*]}"
  fi
  if [ ${#missing_windows[@]} -gt 0 ]; then
    echo "apt-get install -y --no-install-recommends ${missing_windows[*]}"
  fi
}

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  as_root=(sudo -n)
else
  echo "setup: missing packages: ${missing[*]}" >&2
  echo "setup: install them as root (or with sudo) with this command, then run again:" >&2
  one_line=""
  while IFS= read -r step; do
    one_line="${one_line:+$one_line && }$step"
  done < <(install_steps)
  echo "  $one_line" >&2
  exit 1
fi

echo "setup: installing ${missing[*]}" >&2
while IFS= read -r step; do
  read -r -a words <<< "$step"
  if [ "${words[0]}" = apt-get ]; then
    words=(apt-get -o DPkg::Lock::Timeout=600 -qq "${words[@]:1}")
  fi
  if ! "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive "${words[@]}" </dev/null >/dev/null; then
    echo "setup: could not install ${missing[*]}: '$step' failed" >&2
    exit 1
  fi
done < <(install_steps)
