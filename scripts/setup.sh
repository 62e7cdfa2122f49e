#!/usr/bin/env bash
# Installs what a fresh machine lacks to build and test the project: the
# 32-bit toolchain and runtime (with the sanitizer runtimes), CMake and the
# GoogleTest sources. Does nothing when everything is present.
set -euo pipefail

packages=(g++-multilib cmake googletest lib32asan8 lib32ubsan1 python3)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "setup: missing packages: ${missing[*]}; run as root (or install them) to continue" >&2
  exit 1
fi

echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
if ! apt-get update -qq >/dev/null || ! apt-get install -y -qq "${missing[@]}" >/dev/null; then
  echo "setup: could not install ${missing[*]} with apt-get" >&2
  exit 1
fi
