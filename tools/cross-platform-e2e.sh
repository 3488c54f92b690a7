#!/usr/bin/env bash
# Files and key books made by one build must serve the other: the Linux build
# and the Windows build (under Wine) create the same key book through the
# console from the same typed input, then each build encodes in batch mode
# and the other decodes, with and without personalisation texts and a
# confirmation file.
#
#   tools/cross-platform-e2e.sh TARVOSEN TARVOSEN_EXE
#
# TARVOSEN      the Linux build
# TARVOSEN_EXE  the cross-built Windows executable
#
# Checks: both key books are byte-identical, and the console transcripts of
# their creation agree modulo the CR LF line ends of the Windows console;
# every decoding gives back the source byte for byte; with a key whose
# fattening stage only copies, both builds write the same encoded bytes.
# One fresh Wine prefix in a temporary folder (removed at the end) and one
# wineserver for all runs. Exit status 0 when everything held, 1 on any
# difference, 2 when the tools are missing.
set -uo pipefail

if (($# != 2)); then
  echo "usage: $0 TARVOSEN TARVOSEN_EXE" >&2
  exit 2
fi
linux_exe="$(realpath -- "$1")"
windows_exe="$(realpath -- "$2")"
[[ -x "$linux_exe" ]] || { echo "cross: no Linux executable at $linux_exe" >&2; exit 2; }
[[ -f "$windows_exe" ]] || { echo "cross: no Windows executable at $windows_exe" >&2; exit 2; }

source "$(dirname "$0")/wine-prefix.sh"
wine_find || { echo "cross: wine is not installed (tools/wine-e2e.sh installs it)" >&2; exit 2; }

work="$(mktemp -d "${TMPDIR:-/tmp}/tarvosen-cross.XXXXXXXX")"
cleanup() {
  wine_prefix_stop
  rm -rf -- "$work"
}
trap cleanup EXIT

failures=0
checks=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { checks=$((checks + 1)); }

start=$(date +%s%N)
if ! wine_prefix_make "$work/wine-prefix"; then
  echo "cross: the Wine prefix could not be made within 180 s" >&2
  exit 2
fi
timeout 60 "$wine_cmd" "$windows_exe" "?" </dev/null >/dev/null 2>&1 || true
end=$(date +%s%N)
echo "cross: Wine prefix ready in $(((end - start) / 1000000)) ms"

# run_build linux|windows DIR STDIN_FILE STDOUT_FILE ARGS...: runs a build in
# DIR; prints the exit status. The Linux build runs under the C locale, where
# it speaks the Windows build's bytes.
run_build() {
  local build="$1" dir="$2" input="$3" output="$4"
  shift 4
  local status=0
  if [[ "$build" == linux ]]; then
    (cd "$dir" && LC_ALL=C timeout 120 "$linux_exe" "$@" <"$input" >"$output" 2>/dev/null) || status=$?
  else
    (cd "$dir" && timeout 120 "$wine_cmd" "$windows_exe" "$@" <"$input" >"$output" 2>/dev/null) || status=$?
  fi
  echo "$status"
}

expect_status() {
  local what="$1" want="$2" got="$3"
  if [[ "$got" == "$want" ]]; then pass; else fail "$what: exit code $got, expected $want"; fi
}

same_bytes() {
  local what="$1" a="$2" b="$3"
  if [[ -f "$a" && -f "$b" ]] && cmp -s -- "$a" "$b"; then
    pass
  else
    fail "$what: $(basename -- "$a") and $(basename -- "$b") differ"
    [[ -f "$a" && -f "$b" ]] && cmp -- "$a" "$b" | head -1
  fi
}

# --- A key book through the console main menu: C, the book, yes to creating
# it, A twice (the second A adds a record after the first), S, S. Record 1
# inserts filler bytes in its fattening stage; record 2 has a 0 among its
# first four fattening digits, so its fattening stage copies and its
# encodings do not depend on the clock. Key texts hold Windows-1252 bytes
# (n with tilde 0xF1, inverted question mark 0xBF).
book_input="$work/book-input.txt"
{
  printf 'C\nlibro.lib\ns\n'
  printf 'A\n1\nprimera\nuno uno\ndos\ntres \xf1and\xfa\ncuatro\ncinco\nseis\nsiete\nocho\nnueve\ndiez\n56789.12345\n3.14\n'
  printf 'A\n2\ncopia\nalfa\nbeta\ngamma \xbfqu\xe9?\ndelta\nepsilon\nzeta\neta\ntheta\niota\nkappa\n5078\n-2.5\n'
  printf 'S\nS\n\n'
} >"$book_input"

mkdir -p "$work/linux" "$work/windows" "$work/shared"
status=$(run_build linux "$work/linux" "$book_input" "$work/book-linux.out")
expect_status "Linux key book through the console" 5 "$status"
status=$(run_build windows "$work/windows" "$book_input" "$work/book-windows.out")
expect_status "Windows key book through the console" 5 "$status"
if [[ -f "$work/linux/libro.lib" ]] && (($(stat -c %s "$work/linux/libro.lib") == 1410)); then
  pass
else
  fail "the Linux key book does not hold two 705-byte records"
fi
same_bytes "key books of the two builds" "$work/linux/libro.lib" "$work/windows/libro.lib"
tr -d '\r' <"$work/book-windows.out" >"$work/book-windows.lf"
if cmp -s "$work/book-linux.out" "$work/book-windows.lf"; then
  pass
else
  fail "the console transcripts of the key-book creation differ (modulo CR LF)"
  diff "$work/book-linux.out" "$work/book-windows.lf" | head -10
fi
for out in "$work/book-linux.out" "$work/book-windows.lf"; do
  if grep -aqF "numero :_2 activado satisfactoriamente" "$out"; then
    pass
  else
    fail "$(basename -- "$out"): the second record was not added and selected"
  fi
done
cp -- "$work/linux/libro.lib" "$work/shared/libro.lib"

# --- Batch runs in one shared folder: each build encodes, the other decodes.
cd "$work/shared" || exit 2
: >"$work/empty-input"
head -c 300007 /dev/urandom >data.bin
head -c 7000 /dev/urandom >confirma.dat
texts=(uno 0 tres cuatro cinco seis siete ocho "texto A nueve" "texto B de la etapa nueve, largo"
       0 "texto A diez" "texto B diez" "texto C de la etapa diez, bastante largo")

other() { [[ "$1" == linux ]] && echo windows || echo linux; }

for record in 1 2; do
  for variant in plain personal; do
    declare -a extra=()
    if [[ "$variant" == plain ]]; then
      extra=(0)
    else
      extra=(confirma.dat "${texts[@]}")
    fi
    for encoder in linux windows; do
      decoder="$(other "$encoder")"
      tag="r${record}-${variant}-${encoder}"
      status=$(run_build "$encoder" . "$work/empty-input" "$work/$tag.enc.out" \
        libro.lib "$record" c data.bin "$tag.enc" "${extra[@]}")
      expect_status "record $record, $variant: $encoder encodes" 4 "$status"
      if cmp -s data.bin "$tag.enc" 2>/dev/null; then
        fail "record $record, $variant: $encoder wrote the source unchanged"
      fi
      status=$(run_build "$decoder" . "$work/empty-input" "$work/$tag.dec.out" \
        libro.lib "$record" d "$tag.enc" "$tag.dec" "${extra[@]}")
      expect_status "record $record, $variant: $decoder decodes" 3 "$status"
      same_bytes "record $record, $variant: $encoder encodes, $decoder decodes" data.bin "$tag.dec"
      rm -f -- "$tag.dec"
    done
    if ((record == 2)); then
      # No clock in this key's stages: both builds write the same bytes.
      same_bytes "record 2, $variant: encodings of the two builds" \
        "r2-${variant}-linux.enc" "r2-${variant}-windows.enc"
    fi
  done
done

# Nothing but the inputs and the encodings is left (no work file).
leftover="$(ls -A | grep -v -x -e libro.lib -e data.bin -e confirma.dat -e '.*\.enc' || true)"
if [[ -z "$leftover" ]]; then pass; else fail "files left behind: $leftover"; fi
same_bytes "the key book after the runs" "$work/linux/libro.lib" libro.lib

cd / || true
echo "cross: $checks checks held, $failures failed"
((failures == 0))
