#!/usr/bin/env bash
# Shows a door run on this terminal, as a sysop logged on at the BBS's own
# console would see it: builds build/zelmor, makes a throwaway directory
# with a default ZELMOR.CFG, a sample drop file and an empty account file,
# and runs `zelmor RUN` there. The directory is left behind afterwards so
# the files the run wrote (accounts, settings, the drop file's time
# adjustment on line 16) can be looked at.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Writes a 16-bit little-endian integer.
le16() {
  printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $((($1 >> 8) & 255)))"
}

# Writes the 268-byte default settings file $1 whose drop file path is $2:
# the path blank-padded to 42, the 51 settings and counters, a maintenance
# date never set (10 blanks), then the Great Orb's and the jail's rows
# with every number 0 and every date blank.
write_default_config() {
  local file=$1 drop_path=$2 value row
  local values=(
    0 30 0 30 0 30 0 30 0 30 0 30 0 30 0 30 0 30 0 30  # ten security tiers
    0                                                  # account count
    3000 50 25 3 180 5 5 15 1 2 5 25 25 30 40 35 15 15 42 0 15 25 50
    0 0 0 0 0 0 0                                      # statistics, jackpot
  )
  {
    printf '%-42.42s' "$drop_path"
    for value in "${values[@]}"; do le16 "$value"; done
    printf '%10s' ''
    for row in 1 2 3; do le16 0; printf '%10s' ''; le16 0; done                 # wins
    for row in 1 2 3; do le16 0; printf '%10s' ''; le16 0; le16 0; le16 0; done # robberies
    for row in 1 2 3; do le16 0; le16 0; le16 0; done                           # jail
  } >"$file"
  local size
  size=$(stat -c %s "$file")
  if [[ $size -ne 268 ]]; then
    echo "demo: $file is $size bytes, not 268" >&2
    exit 1
  fi
}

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
drop_path="$demo/SFMAIN.DAT"
if [[ ${#drop_path} -gt 42 ]]; then
  drop_path=SFMAIN.DAT  # too long for the setting; the run's directory serves
fi
write_drop_file "$demo/SFMAIN.DAT"
write_default_config "$demo/ZELMOR.CFG" "$drop_path"
: >"$demo/ZLMRUSER.DAT"

status=0
(cd "$demo" && "$root/build/zelmor" RUN) || status=$?
echo
echo "demo: zelmor ended with status $status; its files are in $demo"
echo "demo: drop file line 16 (time adjustment, seconds): $(sed -n 16p "$demo/SFMAIN.DAT" | tr -d '\r')"
exit "$status"
