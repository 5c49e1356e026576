#!/usr/bin/env bash
# Builds Zelmor as on a machine that has only a compiler and CMake, with
# GoogleTest and libvterm hidden from the configure, and installs it into a
# scratch prefix: the program, zelmor-direct, its manual page and the sample
# host configurations must be in place, naming the installed paths, and the
# page must format cleanly; the README's "try it over telnet" must work. A
# configure that insists on the tests (ZELMOR_TESTS=ON, as scripts/test.sh
# does) must fail when their libraries are missing.
#
# Usage: build_and_install_test.sh SOURCE_DIR [JOBS]
set -euo pipefail

source_dir=$(cd "$1" && pwd)
jobs=${2:-4}
work=$(mktemp -d "${TMPDIR:-/tmp}/zelmor-install.XXXXXX")
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# An empty pkg-config search path finds no vterm.pc; GoogleTest's own
# package search is switched off.
mkdir "$work/no-pkgconfig"
export PKG_CONFIG_LIBDIR="$work/no-pkgconfig"
export PKG_CONFIG_PATH=
hide=(-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_BUILD_TYPE=Release)

if cmake -S "$source_dir" -B "$work/insisting" "${hide[@]}" -DZELMOR_TESTS=ON \
  >"$work/insisting.log" 2>&1; then
  cat "$work/insisting.log"
  fail "ZELMOR_TESTS=ON configured without GoogleTest and libvterm"
fi

cmake -S "$source_dir" -B "$work/build" "${hide[@]}" -DCMAKE_INSTALL_PREFIX="$work/prefix" \
  >"$work/configure.log" 2>&1 || {
  cat "$work/configure.log"
  fail "configure without the test libraries"
}
grep -q "building the program without its tests" "$work/configure.log" || {
  cat "$work/configure.log"
  fail "the configure did not say that the tests are left out"
}
[[ ! -e "$work/build/tests" ]] || fail "the tests were configured anyway"
cmake --build "$work/build" -j"$jobs" >"$work/build.log" 2>&1 || {
  tail -50 "$work/build.log"
  fail "build without the test libraries"
}
cmake --install "$work/build" >"$work/install.log" 2>&1 || {
  cat "$work/install.log"
  fail "cmake --install"
}

prefix=$work/prefix
[[ -x "$prefix/bin/zelmor" ]] || fail "no program in $prefix/bin"
page=$prefix/share/man/man6/zelmor.6
[[ -f "$page" ]] || fail "no manual page in $prefix/share/man/man6"
[[ -f "$prefix/share/doc/zelmor/README.md" ]] || fail "no README in $prefix/share/doc/zelmor"
# Each sample is installed with this install's paths filled in (a name
# ending in .in loses it; zelmor-direct goes beside the program), executable
# where its source is, and every path it names under the prefix exists.
while IFS= read -r -d '' sample; do
  relative=${sample#"$source_dir/samples/"}
  relative=${relative%.in}
  installed=$prefix/share/doc/zelmor/samples/$relative
  [[ $relative == zelmor-direct ]] && installed=$prefix/bin/zelmor-direct
  [[ -f "$installed" ]] || fail "sample $relative not installed"
  if [[ -x "$sample" && ! -x "$installed" ]]; then
    fail "sample $relative lost its execute bit"
  fi
  ! grep -q '@ZELMOR_' "$installed" || fail "sample $relative still has a path to fill in"
done < <(find "$source_dir/samples" -type f -print0)
for named in "$prefix"/share/doc/zelmor/samples/* "$prefix/bin/zelmor-direct" "$page"; do
  while IFS= read -r path; do
    [[ -e "$path" ]] || fail "${named#"$prefix/"} names $path, which the install did not make"
  done < <(grep -o "$prefix/[^ \"'\\;,)]*" "$named" | sed 's/[.:]$//' | sort -u)
done
grep -q "$prefix/bin/zelmor MAINT" "$page" || fail "the manual page's cron line does not name the program"

# The installed program runs: the usage screen, without a terminal, on
# standard error and with the usage status 2.
status=0
usage=$(cd "$work" && setsid "$prefix/bin/zelmor" </dev/null 2>&1 >/dev/null) || status=$?
[[ $status -eq 2 ]] || fail "the installed program ended with status $status, not 2"
[[ $usage == *"Useage: ZELMOR command"* ]] || fail "no usage on standard error"

# The page formats without a warning, and has the sections it promises.
if command -v groff >/dev/null; then
  warnings=$(groff -man -t -Tutf8 -ww -z "$page" 2>&1)
  [[ -z "$warnings" ]] || fail "the manual page formats with warnings: $warnings"
fi
if command -v man >/dev/null; then
  text=$(MANWIDTH=80 man -l "$page" 2>&1) || fail "man -l cannot show the page"
else
  text=$(cat "$page")
fi
for section in NAME SYNOPSIS COMMANDS ENVIRONMENT FILES "EXIT STATUS" HOSTS; do
  grep -q "^$section" <<<"$text" || grep -q "^\.SH \"\?$section" "$page" ||
    fail "the manual page has no $section section"
done
for word in CONFIG RUN MAINT ZELMOR_DROPFILE ZELMOR_TIME_RETURN ZELMSYS.LOG Synchronet; do
  grep -q "$word" <<<"$text" || fail "the manual page does not mention $word"
done
# The README's "try it over telnet": socat runs the installed zelmor-direct
# for each connection, in a door directory it makes and fills itself.
if command -v socat >/dev/null; then
  door_dir=$work/try-door
  for port in $((20000 + $$ % 20000)) $((20001 + $$ % 20000)) $((20002 + $$ % 20000)); do
    ZELMOR_DOOR_DIR=$door_dir socat TCP-LISTEN:$port,bind=127.0.0.1,reuseaddr,fork \
      EXEC:"$prefix/bin/zelmor-direct" </dev/null >"$work/socat.log" 2>&1 &
    listener=$!
    for _ in $(seq 50); do
      # Listening (state 0A) on the port, seen without connecting: a
      # connection would start a door run of its own.
      if grep -q "^ *[0-9]*: [0-9A-F]*:$(printf '%04X' $port) [0-9A-F:]* 0A" /proc/net/tcp; then
        break
      fi
      kill -0 $listener 2>/dev/null || break
      sleep 0.1
    done
    kill -0 $listener 2>/dev/null && break
  done
  kill -0 $listener 2>/dev/null || fail "socat could not listen for the telnet recipe"
  # A caller who presses Enter at the title, then Q once the menu shows.
  mkfifo "$work/keys"
  timeout 60 socat - TCP:127.0.0.1:$port <"$work/keys" >"$work/screen" 2>/dev/null &
  caller=$!
  exec 3>"$work/keys"
  printf '\r' >&3
  for _ in $(seq 300); do
    grep -qa "Select Command" "$work/screen" && break
    sleep 0.1
  done
  printf 'q' >&3
  exec 3>&-
  wait $caller || true
  kill $listener
  wait $listener 2>/dev/null || true
  grep -qa "Welcomes GUEST" "$work/screen" ||
    fail "the telnet recipe shows no game: $(tr -cd '[:print:]' <"$work/screen")"
  grep -qa "Exiting To BBS" "$work/screen" || fail "the telnet recipe's caller could not quit"
  [[ -f "$door_dir/ZELMOR.CFG" && -f "$door_dir/ZLMRUSER.DAT" ]] ||
    fail "zelmor-direct did not set up its door directory"
fi
echo "built, installed and checked in $prefix"
