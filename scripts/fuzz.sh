#!/usr/bin/env bash
# Builds every libFuzzer target of tests/fuzz with clang in build-fuzz/ and
# runs each for a fixed time, starting from its corpus in the tree. New
# inputs the fuzzer finds go to a scratch directory, not into the tree. A
# failing input is kept as build-fuzz/findings/<target>/crash-*; copy it into
# tests/fuzz/corpus/<target>/ with the mend, so the replay keeps it.
#
# Usage: scripts/fuzz.sh [seconds per target]   (default 15; FUZZ_SECONDS too)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:-${FUZZ_SECONDS:-15}}
build="$root/build-fuzz"

bash "$root/scripts/install-deps.sh" --fuzz
if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz: clang++ is not installed; no fuzzing" >&2
  exit 0
fi
CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELMOR_TESTS=OFF \
  -DZELMOR_FUZZ=ON -DZELMOR_WERROR="${ZELMOR_WERROR:-ON}" >/dev/null
cmake --build "$build" -j"$(nproc)"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
scratch=$(mktemp -d "${TMPDIR:-/tmp}/zelmor-fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
failed=()
for corpus in "$root"/tests/fuzz/corpus/*/; do
  target=$(basename "$corpus")
  findings="$build/findings/$target"
  mkdir -p "$scratch/$target" "$findings"
  echo "fuzz: $target for ${seconds}s"
  if ! "$build/tests/fuzz/${target}_fuzz" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$findings/" \
    "$scratch/$target" "$corpus" >"$findings/log" 2>&1; then
    tail -n 60 "$findings/log" >&2
    failed+=("$target")
  else
    grep -E '^stat::(number_of_executed_units|new_units_added)' "$findings/log" | tr '\n' ' '
    echo
  fi
done
if [[ ${#failed[@]} -gt 0 ]]; then
  echo "fuzz: failing inputs found for ${failed[*]}; see $build/findings/" >&2
  exit 1
fi
echo "fuzz: no failing input found"
