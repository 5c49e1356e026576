#!/usr/bin/env bash
# Fails when a source file includes a header from a layer above its own.
# The layers, bottom to top: platform, data, terminal, screens, the commands
# (bank, crime, lottery, maintenance) and startup. Tests and benchmarks may
# include anything.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

floor() {
  case "$1" in
    platform) echo 1 ;;
    data) echo 2 ;;
    terminal) echo 3 ;;
    screens) echo 4 ;;
    bank | crime | lottery | maintenance) echo 5 ;;
    startup) echo 6 ;;
    *) echo 0 ;;
  esac
}

status=0
for dir in platform data terminal screens bank crime lottery maintenance startup; do
  own=$(floor "$dir")
  while IFS=: read -r file _ include; do
    target=${include#*\"}
    target=${target%%/*}
    above=$(floor "$target")
    if ((above > own)); then
      echo "$file includes ${include#*#include } from a layer above its own" >&2
      status=1
    fi
  done < <(grep -n '^#include "' "$dir"/*.h "$dir"/*.cc 2>/dev/null || true)
done
exit "$status"
