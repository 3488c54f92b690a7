#!/usr/bin/env bash
# The console speaks the locale's character set at a terminal (a tmux pane),
# as a table of rows: (locale, terminal) -> the bytes the program writes to
# the terminal and the bytes stored in the record. Each row starts the
# program with a key book named pi<n tilde>a.key given as a parameter (UTF-8
# bytes, as a shell gives them), types a key whose name holds an N tilde
# and whose first key an n tilde, then asks the search prompt, whose text
# holds the inverted question mark.
#
#   locale_terminal_test.sh TARVOSEN
#
# Exit status 0 when every row held, 1 on a failure, 77 (skipped) when tmux
# or the C.UTF-8 locale is not available.
set -uo pipefail
source "$(dirname "$0")/pane_support.sh"

native_pane_start "$@"
locale -a 2>/dev/null | grep -qix 'c.utf-\?8' || skip "no C.UTF-8 locale"

work="$(mktemp -d "${TMPDIR:-/tmp}/tarvosen-locale.XXXXXXXX")"
socket_base="tarvosen-locale-$$"
socket="$socket_base"
tm() { env -u TMUX LC_ALL=C.UTF-8 tmux -u -L "$socket" -f /dev/null "$@"; }
cleanup() {
  tm kill-server >/dev/null 2>&1
  rm -rf -- "$work"
}
trap cleanup EXIT

book_name=$'pi\xc3\xb1a.key'  # the name as the shell gives it: UTF-8 bytes

# The bytes of a file or of text, as hexadecimal pairs.
hex() { od -An -v -tx1 | tr -s ' \n' ' ' | sed 's/^ //; s/ $//'; }
# A field of the record: its bytes up to the first zero byte.
field() { # book, offset, length
  od -An -v -tx1 -j "$2" -N "$3" "$1" | tr -s ' \n' ' ' | sed 's/^ //; s/ 00 .*$//; s/ $//'
}

# locale | what the program writes (in the raw pane bytes) | stored name | stored key 1
rows=(
  "C.UTF-8|Fichero: ${book_name} Creado...|6c 6c 61 76 65 d1|63 6f 6e 74 72 61 73 65 f1 61"
  "C|Fichero: ${book_name} Creado...|6c 6c 61 76 65 c3 91|63 6f 6e 74 72 61 73 65 c3 b1 61"
  "POSIX|Fichero: ${book_name} Creado...|6c 6c 61 76 65 c3 91|63 6f 6e 74 72 61 73 65 c3 b1 61"
)
# The search prompt "entre patron a ¿buscar?: " as each locale writes it.
declare -A search_prompt=(
  [C.UTF-8]=$'entre patron a \xc2\xbfbuscar?: '
  [C]=$'entre patron a \xbfbuscar?: '
  [POSIX]=$'entre patron a \xbfbuscar?: '
)
# The stored name as the record display writes it back.
declare -A shown_name=(
  [C.UTF-8]=$'Nombre de la Clave Maestra: llave\xc3\x91'
  [C]=$'Nombre de la Clave Maestra: llave\xc3\x91'
  [POSIX]=$'Nombre de la Clave Maestra: llave\xc3\x91'
)

row_number=0
for row in "${rows[@]}"; do
  IFS='|' read -r locale written stored_name stored_key <<<"$row"
  row_number=$((row_number + 1))
  dir="$work/row$row_number"
  mkdir -p "$dir"
  new_pane -x 200 -y 60 -c "$dir" "sleep 600"
  tm pipe-pane -o -t t "cat >> '$dir/pane.raw'"
  tm respawn-pane -k -t t -c "$dir" \
    "env -u LANG -u LC_CTYPE LC_ALL='$locale' '$exe' '$book_name'; echo \$? > exit_code; printf %s '$pane_end_mark'; sleep 600"
  wait_for "el fichero Abierto es:"
  type_line "A"
  wait_for "Introduzca numero de altas:"
  type_line "1"
  wait_for "introduzca NOMBRE de la clave Maestra:"
  type_line "llaveÑ"
  wait_for "Introduzca Clave1: "
  type_line "contraseña"
  for k in $(seq 2 10); do
    wait_for "Introduzca Clave$k: "
    type_line ""
  done
  wait_for "Introduzca ENGORDE"
  type_line "5078"
  wait_for "Introduzca DESORDEN"
  type_line "-2.5"
  wait_for "activado satisfactoriamente"
  type_line "U"
  wait_for "buscar?: "
  type_line "llave"
  sleep 0.3
  type_line "S"
  # Once the end mark has come, pipe-pane's copy holds all the program wrote.
  wait_for_end_mark "$dir/pane.raw" || fail "$locale: the program did not end"
  code="$(cat "$dir/exit_code" 2>/dev/null)"
  [[ "$code" == 6 ]] || fail "$locale: exit code $code, expected 6"
  tm kill-session -t t

  raw="$dir/pane.raw"
  LC_ALL=C grep -aqF -- "$written" "$raw" ||
    fail "$locale: the terminal did not get [$(printf '%s' "$written" | hex)]"
  # Translated once: never the UTF-8 of the name's UTF-8 bytes.
  if LC_ALL=C grep -aqF -- $'pi\xc3\x83\xc2\xb1a' "$raw"; then
    fail "$locale: the book name was translated twice"
  fi
  LC_ALL=C grep -aqF -- "${search_prompt[$locale]}" "$raw" ||
    fail "$locale: the search prompt is not [$(printf '%s' "${search_prompt[$locale]}" | hex)]"
  LC_ALL=C grep -aqF -- "${shown_name[$locale]}" "$raw" ||
    fail "$locale: the record display is not [$(printf '%s' "${shown_name[$locale]}" | hex)]"
  book="$dir/$book_name"
  [[ "$(stat -c %s "$book" 2>/dev/null)" == 705 ]] ||
    fail "$locale: no one-record book under the UTF-8 name $book_name"
  got="$(field "$book" 0 20)"
  [[ "$got" == "$stored_name" ]] || fail "$locale: stored name [$got], expected [$stored_name]"
  got="$(field "$book" 20 65)"
  [[ "$got" == "$stored_key" ]] || fail "$locale: stored key 1 [$got], expected [$stored_key]"
done

if ((failures)); then exit 1; fi
echo "PASSED: ${#rows[@]} locales at a terminal: bytes written and bytes stored"
