#!/usr/bin/env bash
# Fails when a C++ file of the tree (every tracked *.cc and *.h) differs from
# what clang-format makes of it with the root .clang-format, and lists each
# such file with its difference. Uses the clang-format that
# scripts/install-deps.sh installs, so CI and a developer's machine agree.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t sources < <(git ls-files -- '*.cc' '*.h')
else
  mapfile -t sources < <(find . \( -name 'build*' -prune \) -o \( -name '*.cc' -o -name '*.h' \) -print)
fi

unformatted=()
for source in "${sources[@]}"; do
  if ! clang-format --style=file "$source" | diff -u "$source" - >/dev/null; then
    unformatted+=("$source")
    clang-format --style=file "$source" | diff -u "$source" - | head -n 40 >&2 || true
  fi
done
if [[ ${#unformatted[@]} -gt 0 ]]; then
  echo "format-check: ${#unformatted[@]} file(s) differ from clang-format:" >&2
  printf '  %s\n' "${unformatted[@]}" >&2
  echo "format-check: run clang-format -i on them" >&2
  exit 1
fi
echo "format-check: ${#sources[@]} files formatted"
