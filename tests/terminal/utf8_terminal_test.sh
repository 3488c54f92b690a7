#!/usr/bin/env bash
# Drives tarvosen on a real terminal (a tmux pane) under a UTF-8 locale:
# the Spanish texts must show as UTF-8 characters, and keys typed there with
# letters such as the n with tilde must reach the key book as the same
# Windows-1252 bytes the program stores on Windows. Keys with characters
# Windows-1252 cannot hold are asked for again; file names with them name
# the files of their UTF-8 names.
#
#   utf8_terminal_test.sh TARVOSEN
#
# Exit status 0 when everything held, 1 on a failure, 77 (skipped) when tmux
# or a UTF-8 locale is not available.
set -uo pipefail
source "$(dirname "$0")/pane_support.sh"

native_pane_start "$@"

utf8_locale=""
available="$(locale -a 2>/dev/null | tr 'A-Z' 'a-z')"
for candidate in C.UTF-8 en_US.UTF-8 es_ES.UTF-8; do
  normal="$(echo "$candidate" | tr 'A-Z' 'a-z' | sed 's/utf-8/utf8/')"
  if grep -qx -e "$normal" -e "$(echo "$candidate" | tr 'A-Z' 'a-z')" <<<"$available"; then
    utf8_locale="$candidate"
    break
  fi
done
[[ -n "$utf8_locale" ]] || skip "no UTF-8 locale is installed"

work="$(mktemp -d "${TMPDIR:-/tmp}/tarvosen-terminal.XXXXXXXX")"
socket_base="tarvosen-terminal-$$"
socket="$socket_base"
tm() { env -u TMUX LC_ALL="$utf8_locale" tmux -u -L "$socket" -f /dev/null "$@"; }
cleanup() {
  tm kill-server >/dev/null 2>&1
  rm -rf -- "$work"
}
trap cleanup EXIT

# The source has a UTF-8 name on disk, typed at the prompt below.
source_name="claro_año.txt"
printf 'Un texto de prueba con \xf1 y algo m\xe1s.\n' >"$work/$source_name"
for i in $(seq 1 200); do echo "linea $i del fichero de prueba" >>"$work/$source_name"; done

# A large pane, so that no line of the program wraps.
new_pane -x 200 -y 60 -c "$work" \
  "env LANG='$utf8_locale' LC_ALL='$utf8_locale' '$exe'; echo \$? > '$work/exit_code'; sleep 600"

# The console main menu; C opens the key menu, which asks for a book.
wait_for "Borrador_universal"
type_line "C"
wait_for "Introduzca el libro de claves para abrir"
type_line "libro.lib"
wait_for "Lo Creo Nuevo"
question="$(history)"
shows "$question" " el Archivo libro.lib no Existe, ¿Lo Creo Nuevo? (S/N) :"
type_line "S"
wait_for "el fichero Creado es:_libro.lib"

refusal="Error el texto lleva caracteres que el libro de claves no puede guardar (solo Windows-1252), introduzcalo de nuevo"
count_on_screen() { history | grep -cF -- "$1"; }

# Add one master key: a name with N tilde, keys with n tilde and the euro
# sign. A name and a key with characters that Windows-1252 cannot hold are
# refused and asked for again.
type_line "A"
wait_for "Introduzca numero de altas:"
type_line "1"
wait_for "introduzca NOMBRE de la clave Maestra:"
type_line "пароль"
wait_for "$refusal"
[[ "$(count_on_screen "introduzca NOMBRE de la clave Maestra:")" == 2 ]] ||
  fail "the name was not asked for again"
type_line "llaveÑ"
keys=("contraseña" "año € 1" "tres" "¿qué?" "" "k6" "k7" "k8" "k9" "k10")
for k in $(seq 1 10); do
  wait_for "Introduzca Clave$k: "
  if ((k == 3)); then
    type_line "clave 中"
    for ((i = 0; i < 600; i++)); do
      (($(count_on_screen "$refusal") == 2)) && break
      sleep 0.1
    done
    (($(count_on_screen "$refusal") == 2)) || fail "key 3 with a CJK character was not refused"
    [[ "$(count_on_screen "Introduzca Clave3: ")" == 2 ]] || fail "key 3 was not asked for again"
  fi
  type_line "${keys[$((k - 1))]}"
done
wait_for "Introduzca ENGORDE"
type_line "123"
wait_for "Introduzca DESORDEN"
type_line "3.14"
wait_for "activado satisfactoriamente"
added="$(history)"
shows "$added" "Nombre de la Clave Maestra: llaveÑ"
shows "$added" "clave1: contraseña"
shows "$added" "clave2: año € 1"
shows "$added" "clave3: tres"
shows "$added" "clave4: ¿qué?"

# Back to the main menu, and encode a file with the new key.
# (Typed ahead: the terminal keeps the line until the menu reads it.)
type_line "S"
type_line "O"
wait_for "Introduzca el fichero ORIGEN para Codificar"
type_line "$source_name"
wait_for "Introduzca el fichero de DESTINO para Codificar"
shows "$(history)" "el fichero para codificar es:_$source_name"
type_line "cifrado_ñ.bin"
wait_for "Quiere procesar la clave de confirmacion?" 60
confirmation="$(history)"
shows "$confirmation" "¡¡¡¡ ATENCION ¡¡¡. Quiere procesar la clave de confirmacion?: "
type_line "n"
wait_for "Borrando ficheros temporales" 60
encoded="$(history)"
shows "$encoded" "¡OK!..Codificado clave 1 "

# The eraser, given a name of characters without a Windows-1252 form,
# erases that file and no other (not one named with question marks).
printf 'borrar\n' >"$work/日本.txt"
printf 'guardar\n' >"$work/??.txt"
type_line "B"
wait_for "Introduzca el fichero para borrar"
type_line "日本.txt"
wait_for "esta seguro de querer borrar el fichero seleccionado"
shows "$(history)" " 日本.txt"
type_line "s"
wait_for "No queda ni Rastro del contenido Original del Fichero seleccionado"
[[ -e "$work/日本.txt" ]] && fail "the file typed as 日本.txt is still there"
[[ "$(cat "$work/??.txt" 2>/dev/null)" == guardar ]] || fail "the file ??.txt was touched"

# Leave: S, then Enter at the closing prompt.
type_line "S"
wait_for "pulse retorno para salir..."
tm send-keys -t t Enter
for ((i = 0; i < 600; i++)); do
  [[ -s "$work/exit_code" ]] && break
  sleep 0.1
done
[[ -s "$work/exit_code" ]] || { fail "the program did not end"; history; exit 1; }
code="$(cat "$work/exit_code")"
[[ "$code" == 5 ]] || fail "exit code $code, expected 5"

# Everything the terminal showed is well-formed UTF-8.
if ! history | iconv -f UTF-8 -t UTF-8 >/dev/null 2>&1; then
  fail "the screen holds bytes that are not UTF-8"
fi

# The key book holds the Windows-1252 bytes: one record of 705 bytes.
book="$work/libro.lib"
size="$(stat -c %s "$book" 2>/dev/null || echo 0)"
[[ "$size" == 705 ]] || fail "the key book has $size bytes, expected 705"
field() { # offset, length: the field's bytes up to its zero byte, in hex
  od -An -v -tx1 -j "$1" -N "$2" "$book" | tr -s ' \n' ' ' | sed 's/^ //; s/ 00 .*$//; s/ $//'
}
expect_field() {
  local got
  got="$(field "$1" "$2")"
  [[ "$got" == "$3" ]] || fail "field at $1 holds [$got], expected [$3] ($4)"
}
expect_field 0 20 "6c 6c 61 76 65 d1" "name llave with N tilde as 0xD1"
expect_field 20 65 "63 6f 6e 74 72 61 73 65 f1 61" "key 1 contrase n-tilde a, 0xF1"
expect_field 85 65 "61 f1 6f 20 80 20 31" "key 2 with 0xF1 and the euro as 0x80"
expect_field 150 65 "74 72 65 73" "key 3 typed again after the refusal"
expect_field 215 65 "bf 71 75 e9 3f" "key 4 with 0xBF and e acute as 0xE9"

# Typed names with n tilde name the files of their UTF-8 names on disk.
[[ -s "$work/cifrado_ñ.bin" ]] || fail "no encoded file under the typed UTF-8 name cifrado_ñ.bin"

# The key typed on the terminal decodes in batch mode under the C locale (no
# terminal, no translation, the names as their bytes): the book is the same
# as one written anywhere else.
(cd "$work" && LC_ALL=C "$exe" libro.lib 1 d cifrado_ñ.bin vuelta.txt </dev/null >batch.out 2>&1)
batch_code=$?
[[ "$batch_code" == 3 ]] || fail "batch decoding ended with $batch_code, expected 3"
cmp -s "$work/$source_name" "$work/vuelta.txt" || fail "batch decoding did not give the source back"
if cmp -s "$work/$source_name" "$work/cifrado_ñ.bin"; then fail "the encoded file equals the source"; fi

if ((failures)); then
  echo "--- last screen"
  history
  exit 1
fi
echo "PASSED: UTF-8 terminal dialogue, key book bytes and batch decoding"
