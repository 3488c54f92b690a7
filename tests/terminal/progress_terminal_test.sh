#!/usr/bin/env bash
# The progress meter of long stages on a real terminal (a tmux pane): a batch
# encoding of a 16 MiB file with standard error on the pane and standard
# output in a file. The pane must receive the live percentages ("\r" and the
# stage's label) and, at the end, a clean screen: every meter line erased.
# The same run with standard error in a file writes nothing there, and
# standard output is byte for byte the same in both runs.
#
#   progress_terminal_test.sh TARVOSEN
#
# Exit status 0 when everything held, 1 on a failure, 77 (skipped) when tmux
# is not available.
set -uo pipefail
# The program speaks the locale's character set; this test means the C
# locale, whose console bytes are the program's own.
export LC_ALL=C
source "$(dirname "$0")/pane_support.sh"

native_pane_start "$@"

work="$(mktemp -d "${TMPDIR:-/tmp}/tarvosen-progress.XXXXXXXX")"
socket_base="tarvosen-progress-$$"
socket="$socket_base"
tm() { env -u TMUX LC_ALL=C tmux -L "$socket" -f /dev/null "$@"; }
cleanup() {
  tm kill-server >/dev/null 2>&1
  [[ -n "${KEEP:-}" ]] && echo "kept $work" || rm -rf -- "$work"
}
trap cleanup EXIT

# A key book with one record whose fattening stage only copies (a 0 among
# the first four fattening digits), so both runs write the same output; its
# keys are long enough for every column-block stage to transform.
printf 'A\n1\ncopia\nalfabeto\nbetabeta\ngamma123\ndelta123\nepsilon1\nzetazeta\netaetaeta\nthetatheta\niotaiota\nkappakappa\n5078\n-2.5\nS\n' |
  (cd "$work" && "$exe" libro.key >/dev/null 2>&1)
[[ "$(stat -c %s "$work/libro.key" 2>/dev/null)" == 705 ]] || { fail "no key book"; exit 1; }
head -c $((16 << 20)) /dev/urandom >"$work/grande.bin"

# Run 1: standard error on the pane. Everything the program writes to the
# pane is also copied to a file by pipe-pane.
# After the run the pane prints the end mark: what comes before it is what
# the program wrote.
new_pane -x 120 -y 40 -c "$work" "sleep 600"
tm pipe-pane -o -t t "cat >> '$work/pane.raw'"
tm respawn-pane -k -t t -c "$work" \
  "'$exe' libro.key 1 c grande.bin uno.enc 0 > salida1.txt; echo \$? > exit_code; printf %s '$pane_end_mark'; sleep 600"
wait_for_end_mark "$work/pane.raw" 280 || { fail "the run did not end within 280 s"; exit 1; }
code="$(cat "$work/exit_code")"
[[ "$code" == 4 ]] || fail "exit code $code, expected 4"

raw="$work/program.raw"
head -c $(($(stat -c %s "$work/pane.raw") - ${#pane_end_mark})) "$work/pane.raw" >"$raw"
# A meter line for every transforming stage: 0% at the start, 100% at the
# end (the confirmation stage copies here, which shows under its own label).
for stage in 1 5 10 11 12 13 22; do
  grep -aqF $'\r'"  clave $stage: 0%" "$raw" || fail "no 0% line of stage $stage on the pane"
  grep -aqF $'\r'"  clave $stage: 100%" "$raw" || fail "no 100% line of stage $stage on the pane"
done
grep -aqF $'\r'"  clave 7: 50%" "$raw" || fail "no 50% line of stage 7 on the pane"
grep -aqF $'\r'"  clave de confirmacion: 100%" "$raw" || fail "no line of the confirmation copy"
# The pane's last bytes are an erase: "\r", blanks, "\r".
tail_bytes="$(tail -c 40 "$raw" | od -An -c | tr -s ' \n' ' ')"
if ! tail -c 40 "$raw" | LC_ALL=C grep -aq $'\r *\r$'; then
  fail "the pane does not end with an erased line: [$tail_bytes]"
fi
# What the pane shows at the end: no meter text left anywhere.
screen="$(history)"
if grep -q "clave\|%" <<<"$screen"; then
  fail "meter text left on the screen"
  echo "--- screen"
  echo "$screen"
fi

# Run 2: standard error in a file, not a terminal: nothing in it.
(cd "$work" && "$exe" libro.key 1 c grande.bin dos.enc 0 </dev/null >salida2.txt 2>error2.txt)
code2=$?
[[ "$code2" == 4 ]] || fail "exit code $code2 with standard error in a file, expected 4"
[[ -f "$work/error2.txt" && ! -s "$work/error2.txt" ]] ||
  fail "standard error got $(stat -c %s "$work/error2.txt") bytes while it was a file"
# Standard output does not depend on the meter (only the destination name
# differs between the two runs).
sed 's/uno\.enc/dos.enc/g' "$work/salida1.txt" >"$work/salida1-as-2.txt"
cmp -s "$work/salida1-as-2.txt" "$work/salida2.txt" ||
  fail "standard output differs between the run on the terminal and the other"
grep -aqF "Codificado clave 22 " "$work/salida2.txt" || fail "standard output lacks the stage lines"
cmp -s "$work/uno.enc" "$work/dos.enc" || fail "the two encodings differ"

if ((failures)); then exit 1; fi
echo "PASSED: progress meter on a terminal, erased, silent when standard error is a file"
