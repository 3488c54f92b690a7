#!/usr/bin/env bash
# Drives the Windows build in a real Windows console: Wine gives a program
# started on a terminal (a tmux pane) a console rather than pipes. Checks
# that clearing the screen goes through the console (the screen holds the
# menu texts and no escape sequence), that the console shows and reads
# Windows-1252 while the program runs (an n with tilde typed into a key is
# stored as 0xF1) and that the console gets its code page back at the end.
#
#   wine_console_test.sh TARVOSEN_EXE
#
# Exit status 0 when everything held, 1 on a failure, 77 (skipped) when
# tmux, Wine or a UTF-8 locale is missing.
set -uo pipefail
source "$(dirname "$0")/pane_support.sh"
wine_pane_start wine-console "$@"

mkdir -p "$work/run"
cp -- "$exe" "$work/run/tarvosen.exe"
# The console starts in code page 850, not the program's 1252, and must be
# back in 850 once the program has ended.
head -c 20000 /dev/urandom >"$work/run/piña.txt"
head -c 300 /dev/urandom >"$work/run/canción.txt"
printf 'antes\r\n' >"$work/run/señal.qvt"
printf '@echo off\r\nchcp 850\r\ntarvosen.exe\r\necho SALIDA=%%ERRORLEVEL%%\r\nchcp\r\n' >"$work/run/run.bat"

new_pane -x 200 -y 50 -c "$work/run" \
  "LC_ALL=C.UTF-8 '$wine_cmd' cmd /c run.bat; sleep 600"

# The main menu; a letter without a command clears the screen and shows
# the help list at its top.
wait_for "Borrador_universal" 120
# Keys that arrive before the console has taken the terminal over are
# echoed by the terminal itself and lost; the menu can show before that.
wait_for_console_terminal
type_line "x"
wait_for "  S = SALIR del programa"
cleared="$(screen)"
first_line="$(grep -m1 -v '^$' <<<"$cleared")"
[[ "$first_line" == "  C = MENU de CLAVES // FICHERO de CLAVES" ]] ||
  fail "the screen was not cleared before the help list; its first line is: $first_line"
if history | grep -qE '\[H|\[2J|'$'\x1b'; then
  fail "the console shows the bytes of an escape sequence"
fi

# A key book and one key whose name and first key hold letters outside
# ASCII, typed on the UTF-8 terminal and read by the console in 1252.
type_line "C"
wait_for "Introduzca el libro de claves para abrir"
type_line "libro.lib"
wait_for "Lo Creo Nuevo"
shows "$(screen)" "¿Lo Creo Nuevo? (S/N) :"
type_line "S"
wait_for "el fichero Creado es:_libro.lib"
type_line "A"
wait_for "Introduzca numero de altas:"
type_line "1"
wait_for "introduzca NOMBRE de la clave Maestra:"
type_line "llaveÑ"
keys=("contraseña" "año" "k3" "k4" "k5" "k6" "k7" "k8" "k9" "k10")
for k in $(seq 1 10); do
  wait_for "Introduzca Clave$k:"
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

# Names typed with letters outside ASCII name the files of those names: an
# existing destination is rewritten in place of a new file beside it.
type_line "S"
wait_for "Borrador_universal"
type_line "O"
wait_for "Introduzca el fichero ORIGEN para Codificar"
type_line "piña.txt"
wait_for "Introduzca el fichero de DESTINO para Codificar"
type_line "señal.qvt"
wait_for "lo Reescribe?(s/n)"
type_line "s"
wait_for "el fichero DESTINO es:_señal.qvt"
for ((i = 0; i < 600; i++)); do
  history | grep -qE "CONFIRMACION|[Cc]onfirmaci" && break
  sleep 0.1
done
type_line "s"
type_line "canción.txt"
wait_for "Borrando ficheros temporales" 120

# Leave: S to end, Enter at the closing prompt.
wait_for "Borrador_universal"
type_line "S"
wait_for "pulse retorno para salir..."
tm send-keys -t t Enter
wait_for "SALIDA=" 60
# The code page the console has once the program has ended.
for ((i = 0; i < 300; i++)); do
  after="$(history | sed -n '/SALIDA=/,$p')"
  grep -q "Active code page:" <<<"$after" && break
  sleep 0.1
done
shows "$(history)" "SALIDA=5"
shows "$after" "Active code page: 850"
if history | grep -qE '\[H|\[2J|'$'\x1b'; then
  fail "the console shows the bytes of an escape sequence"
fi

book="$work/run/libro.lib"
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
expect_field 85 65 "61 f1 6f" "key 2 with 0xF1"

cmp -s <(printf 'antes\r\n') "$work/run/señal.qvt" && fail "señal.qvt was not rewritten"
[[ "$(stat -c %s "$work/run/señal.qvt")" -ge 20000 ]] || fail "señal.qvt does not hold the encoded file"
others="$(cd "$work/run" && ls -A | grep -vxE 'tarvosen\.exe|run\.bat|libro\.lib|piña\.txt|canción\.txt|señal\.qvt|prefix' || true)"
[[ -z "$others" ]] || fail "files under other names: $(tr '\n' ' ' <<<"$others")"

# A program in a folder named with characters the ANSI code page cannot
# hold still finds and checks its own file.
far="$work/Программа 日本"
mkdir -p "$far"
cp -- "$exe" "$far/tarvosen.exe"
check="$(cd "$far" && printf 'S\n\n' | timeout 120 "$wine_cmd" tarvosen.exe 2>/dev/null | tr -d '\r')"
grep -qx 'Comprobacion de integridad: ejecutable correcto' <<<"$check" ||
  fail "the program in a folder outside the ANSI code page does not check itself: $(grep -m1 Comprobacion <<<"$check")"

if ((failures)); then
  echo "--- last screen"
  history
  exit 1
fi
echo "PASSED: Windows console under Wine: clearing, code pages, typed n with tilde, self-check outside the ANSI code page"
