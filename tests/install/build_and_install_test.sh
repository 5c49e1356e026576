#!/usr/bin/env bash
# Builds Zelmor as on a machine that has only a compiler and CMake, with
# GoogleTest and libvterm hidden from the configure, and installs it into a
# scratch prefix: the program, its manual page and the sample host
# configurations must be in place, and the page must format cleanly. A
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
while IFS= read -r -d '' sample; do
  relative=${sample#"$source_dir/samples/"}
  cmp -s "$sample" "$prefix/share/doc/zelmor/samples/$relative" ||
    fail "sample $relative not installed"
  if [[ -x "$sample" && ! -x "$prefix/share/doc/zelmor/samples/$relative" ]]; then
    fail "sample $relative lost its execute bit"
  fi
done < <(find "$source_dir/samples" -type f -print0)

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
echo "built, installed and checked in $prefix"
