#!/usr/bin/env bash
# Feeds tarvosen hundreds of megabytes of input without a blank or a line
# break, through a pipe, at three readers: a menu letter, a file name and a
# key line. The program must keep a bounded amount of it (peak resident
# memory under 16 MiB), refuse the endless name whole, and go on reading
# the dialogue that follows.
#
#   endless_input_test.sh TARVOSEN
#
# Exit status 0 when everything held, 1 on a failure, 77 (skipped) when GNU
# time is not available to measure the peak memory.
set -uo pipefail
# The program speaks the locale's character set; this test means the C
# locale, whose console bytes are the program's own.
export LC_ALL=C
shopt -s lastpipe  # run, last in a pipeline, sets its variables here

if (($# != 1)); then
  echo "usage: $0 TARVOSEN" >&2
  exit 2
fi
exe="$(realpath -- "$1")"
[[ -x "$exe" ]] || { echo "no executable at $exe" >&2; exit 2; }
gnu_time=/usr/bin/time
if ! "$gnu_time" -f '%M' true >/dev/null 2>&1; then
  echo "SKIPPED: GNU time is not installed"
  exit 77
fi

failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
work="$(mktemp -d "${TMPDIR:-/tmp}/tarvosen-endless.XXXXXXXX")"
trap 'rm -rf -- "$work"' EXIT
cd "$work" || exit 2

megabytes=300
endless() { head -c $((megabytes * 1000000)) /dev/zero | tr '\0' "$1"; }

# Runs the program on the input from stdin; sets peak (KiB) and code.
run() {
  "$gnu_time" -o time.txt -f '%M' "$exe" >out.txt 2>err.txt
  code=$?
  peak="$(tail -n 1 time.txt)"
}

# The limit is 16 MiB; a build that needs more for itself (with sanitizers)
# may use 8 MiB above what it needs for a dialogue of a few bytes.
printf 'S\n\n' | run
[[ "$peak" =~ ^[0-9]+$ ]] || { echo "FAILED: no memory figure"; exit 1; }
limit_kib=$((16 * 1024))
((peak + 8 * 1024 > limit_kib)) && limit_kib=$((peak + 8 * 1024))
echo "short dialogue: peak resident memory ${peak} KiB; limit ${limit_kib} KiB"
rm -f time.txt out.txt err.txt

check_peak() {
  echo "$1: peak resident memory ${peak} KiB"
  [[ "$peak" =~ ^[0-9]+$ ]] || { fail "$1: no memory figure"; return; }
  ((peak < limit_kib)) || fail "$1: peak ${peak} KiB, limit ${limit_kib} KiB"
}

# 1. A menu word without end: the main menu shows its help and then leaves
#    at the end of the input.
endless a | run
check_peak "menu word"
[[ "$code" == 5 ]] || fail "menu word: exit code $code, expected 5"

# 2. An endless key-book name is asked the creation question and then
#    refused whole, named by its beginning and its length (nothing is
#    created under a cut name); the next lines answer the question and the
#    same pass's menu.
{ printf 'C\n'; endless n; printf '\nS\nS\n\n'; } | run
check_peak "book name"
[[ "$code" == 5 ]] || fail "book name: exit code $code, expected 5"
grep -qF "que admite el sistema; no se usa" out.txt ||
  fail "book name: the long name was not refused"
if [[ -n "$(ls -A | grep -v -x -e time.txt -e out.txt -e err.txt)" ]]; then
  fail "book name: a file was created: $(ls -A)"
fi

# 3. An endless key line: the key keeps its first 63 characters and the
#    dialogue goes on with the next line.
{
  printf 'C\nlibro.lib\nS\nA\n1\nnombre\n'
  endless k
  printf '\nk2\n\n\n\n\n\n\n\n\n5\n2\nS\nS\n\n'
} | run
check_peak "key line"
[[ "$code" == 5 ]] || fail "key line: exit code $code, expected 5"
size="$(stat -c %s libro.lib 2>/dev/null || echo 0)"
[[ "$size" == 705 ]] || fail "key line: the key book has $size bytes, expected 705"
# A field's text ends at its zero byte.
field() { dd if=libro.lib bs=1 skip="$1" count=65 2>/dev/null | tr '\0' '\n' | head -n 1; }
key1="$(field 20)"
[[ "$key1" == "$(printf 'k%.0s' $(seq 1 63))" ]] || fail "key line: key 1 is not 63 times k"
key2="$(field 85)"
[[ "$key2" == "k2" ]] || fail "key line: key 2 is [$key2], expected k2"

if ((failures)); then exit 1; fi
echo "PASSED: endless input kept within ${limit_kib} KiB"
