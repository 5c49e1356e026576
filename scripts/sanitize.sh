#!/usr/bin/env bash
# Builds the in-process tests (and the fuzz corpus replay) a second time in
# build-sanitize/ with AddressSanitizer and UndefinedBehaviorSanitizer, every
# finding fatal, and runs them. The end-to-end tests stay in the ordinary
# build: they check the program from outside.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=$(nproc)
build="$root/build-sanitize"

bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELMOR_TESTS=ON \
  -DZELMOR_SANITIZE=ON -DZELMOR_E2E_TESTS=OFF -DZELMOR_WERROR="${ZELMOR_WERROR:-ON}"
cmake --build "$build" -j"$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The soak's door runs are several times slower under the sanitizers; a
# share of them keeps this build within its time on a small machine.
export ZELMOR_SOAK_RUNS=${ZELMOR_SOAK_RUNS:-3000}
exec ctest --test-dir "$build" --output-on-failure -j"$jobs"
