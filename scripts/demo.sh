#!/usr/bin/env bash
# Shows a door run on this terminal, as a sysop logged on at the BBS's own
# console would see it: builds build/zelmor, makes a throwaway directory,
# lets `zelmor CONFIG` create the default ZELMOR.CFG and the empty account
# file there, writes a sample drop file and runs `zelmor RUN`. The drop
# file is named by ZELMOR_DROPFILE, so the settings stay as CONFIG made
# them. The directory is left behind afterwards so the files the run wrote
# (accounts, settings, the drop file's time adjustment on line 16) can be
# looked at.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Writes the 34-line drop file $1 (CR LF line ends) of a sysop logged on
# locally: no serial port, an hour left, an ANSI terminal.
write_drop_file() {
  local file=$1 n
  local -A line=([2]="SYSOP DEMO" [5]=0 [6]=0 [7]=60 [10]=TRUE [11]=100 [16]=0)
  for ((n = 1; n <= 34; n++)); do
    printf '%s\r\n' "${line[$n]:-}"
  done >"$file"
}

if [[ ! -t 0 || ! -t 1 ]]; then
  echo "demo: needs a terminal to run on" >&2
  exit 1
fi

bash "$root/scripts/install-deps.sh" --build-only
configure=(cmake -S "$root" -B "$root/build")
if [[ ! -f "$root/build/CMakeCache.txt" ]]; then
  configure+=(-DZELMOR_TESTS=OFF)  # the program alone needs no test packages
fi
"${configure[@]}" >/dev/null
cmake --build "$root/build" -j"$(nproc)" --target zelmor

demo=$(mktemp -d "${TMPDIR:-/tmp}/zelmor-demo.XXXXXX")
# Without a terminal on its standard input CONFIG only creates the files.
(cd "$demo" && "$root/build/zelmor" CONFIG </dev/null)
for file in ZELMOR.CFG ZLMRUSER.DAT; do
  if [[ ! -f "$demo/$file" ]]; then
    echo "demo: zelmor CONFIG did not create $file" >&2
    exit 1
  fi
done
write_drop_file "$demo/SFMAIN.DAT"

status=0
(cd "$demo" && ZELMOR_DROPFILE="$demo/SFMAIN.DAT" "$root/build/zelmor" RUN) || status=$?
echo
echo "demo: zelmor ended with status $status; its files are in $demo"
echo "demo: drop file line 16 (time adjustment, seconds): $(sed -n 16p "$demo/SFMAIN.DAT" | tr -d '\r')"
exit "$status"
