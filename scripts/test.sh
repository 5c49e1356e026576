#!/usr/bin/env bash
# Builds Zelmor with its tests in build/ and runs them all: the in-process
# tests and the end-to-end tests on ptys. Works on a clean clone; exits with
# ctest's status. Warnings are errors (ZELMOR_WERROR=OFF in the environment
# lets a developer on a newer compiler build anyway).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=$(nproc)

bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELMOR_TESTS=ON \
  -DZELMOR_WERROR="${ZELMOR_WERROR:-ON}"
cmake --build "$root/build" -j"$jobs"
exec ctest --test-dir "$root/build" --output-on-failure -j"$jobs"
