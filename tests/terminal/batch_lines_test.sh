#!/usr/bin/env bash
# A batch run whose output goes to a file writes each line as it happens:
# while a long encoding runs, the lines of its first stages are already in
# the file and the closing lines are not yet. (Buffered to the end, all of
# them would arrive together when the program ends.)
#
#   batch_lines_test.sh TARVOSEN
#
# Exit status 0 when the lines came one by one, 1 otherwise.
set -uo pipefail
# The program speaks the locale's character set; this test means the C
# locale, whose console bytes are the program's own.
export LC_ALL=C

if (($# != 1)); then
  echo "usage: $0 TARVOSEN" >&2
  exit 2
fi
exe="$(realpath -- "$1")"
work="$(mktemp -d "${TMPDIR:-/tmp}/tarvosen-lines.XXXXXXXX")"
pid=""
cleanup() {
  [[ -n "$pid" ]] && kill "$pid" 2>/dev/null
  rm -rf -- "$work"
}
trap cleanup EXIT
cd "$work" || exit 2

# One master key, added through the key menu of the one-parameter start.
printf 'A\n1\nllave\nuno\ndos\ntres\ncuatro\ncinco\nseis\nsiete\nocho\nnueve\ndiez\n56789.12345\n3.14\nS\n' |
  "$exe" libro.key >/dev/null 2>&1
[[ "$(stat -c %s libro.key)" == 705 ]] || { echo "FAILED: no key book"; exit 1; }
# Large enough that the run lasts well over a second.
head -c $((64 * 1024 * 1024)) /dev/zero | tr '\0' 'x' >origen.bin

first_stage="CODIFICANDO CLAVE 1."
closing="Borrando ficheros temporales"
"$exe" libro.key 1 c origen.bin destino.bin </dev/null >salida.txt 2>/dev/null &
pid=$!
seen=""
deadline=$((SECONDS + 240))
while ((SECONDS < deadline)); do
  if grep -qF -- "$first_stage" salida.txt; then
    seen=yes
    break
  fi
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.01
done
early="$(cat salida.txt)"
wait "$pid"
code=$?
pid=""

failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
[[ "$code" == 4 ]] || fail "the encoding ended with $code, expected 4"
[[ -n "$seen" ]] || fail "the first stage's line never showed while the run went on"
if grep -qF -- "$closing" <<<"$early"; then
  fail "the closing line was there as soon as the first one: the lines came all at once"
fi
grep -qF -- "$closing" salida.txt || fail "the run wrote no closing line"
if ((failures)); then
  echo "--- output when the first line showed:"
  echo "$early"
  exit 1
fi
echo "PASSED: the batch lines reached the file one by one"
