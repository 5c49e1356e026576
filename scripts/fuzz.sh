#!/usr/bin/env bash
# Builds every libFuzzer target of tests/fuzz with clang in build-fuzz/ and
# runs each for a fixed time, starting from its corpus in the tree. New
# inputs the fuzzer finds go to a scratch directory, not into the tree. A
# failing input is kept as build-fuzz/findings/<target>/crash-*; copy it into
# tests/fuzz/corpus/<target>/ with the mend, so the replay keeps it.
#
# The targets run side by side, as many at once as there are cores.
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

# One target: its report on one line, or its log's tail and its name in
# $scratch/failed.
fuzz_target() {
  local corpus=$1 target findings
  target=$(basename "$corpus")
  findings="$build/findings/$target"
  mkdir -p "$scratch/$target" "$findings"
  if ! "$build/tests/fuzz/${target}_fuzz" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$findings/" \
    "$scratch/$target" "$corpus" >"$findings/log" 2>&1; then
    tail -n 60 "$findings/log" >&2
    echo "$target" >>"$scratch/failed"
  else
    echo "fuzz: $target for ${seconds}s: $(grep -E '^stat::(number_of_executed_units|new_units_added)' \
      "$findings/log" | tr '\n' ' ')"
  fi
}

# The targets run side by side, one a core: each is one busy process.
jobs=$(nproc)
running=0
for corpus in "$root"/tests/fuzz/corpus/*/; do
  if [[ $running -ge $jobs ]]; then
    wait -n
    running=$((running - 1))
  fi
  fuzz_target "$corpus" &
  running=$((running + 1))
done
wait
if [[ -s "$scratch/failed" ]]; then
  echo "fuzz: failing inputs found for $(tr '\n' ' ' <"$scratch/failed"); see $build/findings/" >&2
  exit 1
fi
echo "fuzz: no failing input found"
