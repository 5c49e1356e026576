#!/usr/bin/env bash
# Fails when a source file of the program includes a header from a layer
# above its own, when program code includes a header of the tests, or when
# a codec includes anything but the C++ standard library and itself.
# The layers, bottom to top: codecs, platform, data, terminal, screens, the
# commands (bank, crime, lottery, maintenance) and startup. Tests and
# benchmarks may include anything.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

floor() {
  case "$1" in
    codecs) echo 1 ;;
    platform) echo 2 ;;
    data) echo 3 ;;
    terminal) echo 4 ;;
    screens) echo 5 ;;
    bank | crime | lottery | maintenance) echo 6 ;;
    startup) echo 7 ;;
    *) echo 99 ;;
  esac
}

status=0
for dir in codecs platform data terminal screens bank crime lottery maintenance startup; do
  own=$(floor "$dir")
  while IFS=: read -r file _ include; do
    target=${include#*\"}
    target=${target%%/*}
    above=$(floor "$target")
    if ((above == 99)); then
      echo "$file includes ${include#*#include } from outside the program's layers" >&2
      status=1
    elif ((above > own)); then
      echo "$file includes ${include#*#include } from a layer above its own" >&2
      status=1
    fi
  done < <(grep -n '^#include "' "$dir"/*.h "$dir"/*.cc 2>/dev/null || true)
done

# The codecs turn bytes into bytes and keys: no operating system below them.
# The C++ standard library's headers have no ".h"; a system header has.
while IFS=: read -r file _ include; do
  echo "$file includes ${include#*#include }, a system header, in a codec" >&2
  status=1
done < <(grep -n '^#include <.*\.h>' codecs/*.h codecs/*.cc 2>/dev/null || true)
exit "$status"
