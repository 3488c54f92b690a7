#!/usr/bin/env bash
# Checks the examples of the first job (docs/examples.sh): README.md and both
# manual pages quote every example block word for word, and the script, run
# against the built program in an empty folder, leaves what the pages say it
# does: a one-record key book, a letter encoded and given back, a folder
# encoded one file after another and then in parallel, its one refusal
# reported by each, every file decoded equal, and the decoded copy erased.
# The script runs under a UTF-8 locale, as a Linux user's shell does, so
# its logs are UTF-8.
#
#   docs/check-examples.sh PROGRAM SOURCE_DIR
set -euo pipefail
# The examples as they run under the C locale (console bytes unchanged).
export LC_ALL=C
(($# == 2)) || { echo "usage: $0 PROGRAM SOURCE_DIR" >&2; exit 2; }
program="$(realpath -- "$1")"
source_dir="$(realpath -- "$2")"
examples="$source_dir/docs/examples.sh"

failures=0
fail() { echo "check-examples: FAILED: $*"; failures=$((failures + 1)); }

# --- The pages quote every block ---------------------------------------------
# A page's text as a reader copies it: the manual pages' escapes for the
# minus sign, the straight quote, the backslash and the zero-width space
# become the characters they show.
page_text() {
  case "$1" in
    *.1) sed -e 's/\\(aq/'"'"'/g; s/\\-/-/g; s/\\&//g; s/\\e/\\/g' "$1" ;;
    *) cat "$1" ;;
  esac
}
names="$(sed -n 's/^# example: //p' "$examples")"
[[ -n "$names" ]] || fail "docs/examples.sh holds no example block"
for name in $names; do
  block="$(awk -v n="$name" '$0 == "# example: " n { on = 1; next }
    on && $0 == "# end" { exit } on { print }' "$examples")"
  [[ -n "$block" ]] || { fail "the example block $name is empty"; continue; }
  for page in README.md docs/tarvosen.1 docs/tarvosen.es.1; do
    # awk's index() finds the block's lines as one run of whole lines.
    # (The block goes in through the environment: awk -v would turn its \n
    # into a line break.)
    if ! page_text "$source_dir/$page" | BLOCK="$block" awk '
      { text = text "\n" $0 }
      END { exit !index(text "\n", "\n" ENVIRON["BLOCK"] "\n") }'; then
      fail "$page does not quote the example block $name"
    fi
  done
done

# --- The script does what the pages say ---------------------------------------
work="$(mktemp -d "${TMPDIR:-/tmp}/tarvosen-examples.XXXXXXXX")"
trap 'rm -rf -- "$work"' EXIT
mkdir "$work/bin" "$work/run"
ln -s "$program" "$work/bin/tarvosen"
# (The script's own status is that of its last command, the eraser's 5.)
(cd "$work/run" && PATH="$work/bin:$PATH" LC_ALL=C.UTF-8 sh "$examples" >"$work/out" 2>"$work/err") || true
cd "$work/run"

refusal='no se ha cifrado: documentos/subcarpeta'
expected="iguales"$'\n'"$refusal (registro: registros/subcarpeta.log)"$'\n'"$refusal"
[[ "$(cat "$work/out")" == "$expected" ]] ||
  fail "the examples wrote [$(cat "$work/out")], not [$expected]"
[[ ! -s "$work/err" ]] || fail "the examples wrote errors: $(head -c 400 "$work/err")"

# The book: one record named casa, the fattening 12345 kept as ten digits.
[[ -f claves.lib && "$(stat -c %s claves.lib)" == 705 ]] ||
  fail "claves.lib is not one 705-byte record"
[[ "$(head -c 5 claves.lib | od -An -c | tr -s ' ')" == " c a s a \\0" ]] ||
  fail "the record is not named casa"
[[ "$(tail -c +671 claves.lib | head -c 10)" == 1234500000 ]] ||
  fail "the fattening 12345 is not stored as 1234500000"

# One letter: encoded into something else, decoded back, created owner-only.
if cmp -s carta.txt carta.qvt; then fail "carta.qvt equals the letter"; fi
cmp -s carta.txt carta-vuelta.txt || fail "carta-vuelta.txt is not the letter"
[[ "$(stat -c %a carta-vuelta.txt)" == 600 ]] || fail "the decoded letter is not mode 0600"
# A run that went well writes the OK lines of its transforming stages, in
# UTF-8 under a UTF-8 locale (the inverted exclamation mark is C2 A1), and
# no failure line.
for log in cifrado.log descifrado.log; do
  LC_ALL=C grep -q $'^\xc2\xa1OK!' "$log" || fail "$log has no UTF-8 OK line"
  if grep -Eiq 'error|no procesa|perdido' "$log"; then fail "$log has a failure word"; fi
done
# The pages count them for the encoding: 14 for its 23 stages (copying
# stages and stage 23 write none).
[[ "$(LC_ALL=C grep -c $'^\xc2\xa1OK!' cifrado.log)" == 14 ]] ||
  fail "cifrado.log has $(LC_ALL=C grep -c $'^\xc2\xa1OK!' cifrado.log) OK lines, not 14"

# Each run of the folder keeps its log; the refused one says why there, and
# on standard error, once per loop.
grep -qx ' Motivo: es una carpeta' registros/subcarpeta.log ||
  fail "registros/subcarpeta.log does not say the source is a folder"
[[ "$(cat errores.txt)" == "tarvosen: documentos/subcarpeta: es una carpeta"$'\n'"tarvosen: documentos/subcarpeta: es una carpeta" ]] ||
  fail "errores.txt holds [$(cat errores.txt)]"
grep -q 'CODIFICANDO CLAVE 22' registros/foto.jpg.log ||
  fail "registros/foto.jpg.log is not the log of its run"

# The folder: each file encoded, the subfolder refused and left out, no work
# file left beside the sources.
[[ "$(ls cifrados | tr '\n' ' ')" == "dos.txt.qvt foto.jpg.qvt uno.txt.qvt " ]] ||
  fail "cifrados/ holds [$(ls cifrados | tr '\n' ' ')]"
for f in dos.txt foto.jpg uno.txt; do
  if cmp -s "documentos/$f" "cifrados/$f.qvt"; then fail "cifrados/$f.qvt equals its source"; fi
done
[[ "$(ls documentos | tr '\n' ' ')" == "dos.txt foto.jpg subcarpeta uno.txt " ]] ||
  fail "documentos/ holds [$(ls documentos | tr '\n' ' ')]"
# The last decoded copy was erased.
[[ ! -e vuelta.tmp ]] || fail "vuelta.tmp was not erased"

if ((failures)); then
  echo "check-examples: $failures failures"
  exit 1
fi
echo "check-examples: $(wc -w <<<"$names") example blocks quoted and run"
