#!/usr/bin/env bash
# Installs what Zelmor needs to build and test, from the distribution's
# packages, and nothing that is already there: a machine that has it all
# runs no apt-get at all. The project's own scripts call this first, so a
# clean machine (CI's, a new developer's) needs no manual set-up.
#
# Usage: scripts/install-deps.sh [--build-only | --fuzz]
#   --build-only  only the compiler and build tools (enough for the program)
#   --fuzz        also clang with libFuzzer and its sanitizer runtimes
set -euo pipefail

build_packages=(g++ cmake make)
test_packages=(pkg-config libgtest-dev libvterm-dev clang-format socat)
fuzz_packages=(clang libclang-rt-dev)

packages=("${build_packages[@]}")
if [[ "${1:-}" != --build-only ]]; then
  packages+=("${test_packages[@]}")
fi
if [[ "${1:-}" == --fuzz ]]; then
  packages+=("${fuzz_packages[@]}")
fi

is_installed() {
  dpkg -s "$1" 2>/dev/null | grep -q '^Status: install ok installed$'
}

missing=()
for package in "${packages[@]}"; do
  is_installed "$package" || missing+=("$package")
done
if [[ ${#missing[@]} -eq 0 ]]; then
  exit 0
fi

if [[ $(id -u) -eq 0 ]]; then
  as_root=(env DEBIAN_FRONTEND=noninteractive)
elif command -v sudo >/dev/null 2>&1; then
  as_root=(sudo env DEBIAN_FRONTEND=noninteractive)
else
  echo "install-deps: missing ${missing[*]}; run as root or install sudo" >&2
  exit 1
fi

echo "install-deps: installing ${missing[*]}"
"${as_root[@]}" apt-get update -q
"${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
