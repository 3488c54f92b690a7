#!/usr/bin/env bash
# Ctrl-C in a Windows console under Wine while a batch run works: in stage 5
# and in the last stage, encoding and decoding. The console handler clears
# and deletes the run's files although the run still holds them open, so
# neither work file nor the destination's temporary file is left, and the
# destination that was there before keeps its content; once an encoding or a
# decoding in place has put its file in place, Ctrl-C lets it finish. The interrupt is sent
# once the run's own progress line shows the stage, never after a sleep.
#
#   wine_interrupt_test.sh TARVOSEN_EXE
#
# Exit status 0 when everything held, 1 on a failure, 77 (skipped) when
# tmux, Wine or a UTF-8 locale is missing.
set -uo pipefail
source "$(dirname "$0")/pane_support.sh"
wine_pane_start wine-interrupt "$@"

run="$work/run"
mkdir -p "$run"
cp -- "$exe" "$run/tarvosen.exe"

# A key book of one record, made through pipes.
printf 'A\n1\nllave\nuno\ndos\ntres\ncuatro\ncinco\nseis\nsiete\nocho\nnueve\ndiez\n56789.12345\n3.14\nS\n' |
  (cd "$run" && timeout 120 "$wine_cmd" tarvosen.exe claves.key >/dev/null 2>&1)
[[ "$(stat -c %s "$run/claves.key" 2>/dev/null)" == 705 ]] ||
  { echo "the key book could not be made" >&2; exit 2; }
# 64 MiB: every stage takes long enough to be caught in it.
head -c $((64 << 20)) /dev/urandom >"$run/fuente.bin"
(cd "$run" && timeout 600 "$wine_cmd" tarvosen.exe claves.key 1 c fuente.bin cifrado.qvt \
  </dev/null >/dev/null 2>&1)
[[ -s "$run/cifrado.qvt" ]] || { echo "the encoded file could not be made" >&2; exit 2; }
printf 'destino anterior\r\n' >"$run/anterior.txt"

# ctrl_c_at NAME PATTERN PARAMETER...: starts the program with the
# parameters on the pane's terminal, where it gets a Wine console whose
# Ctrl-C reaches its console handler; sends Ctrl-C once the pane shows a
# line matching PATTERN, and waits until the pane shows the program's end
# (SALIDA=its code). False, after a failure, when the line never showed.
ctrl_c_at() {
  local name="$1" pattern="$2" i
  shift 2
  tm new-session -d -s t -x 200 -y 50 -c "$run" \
    "LC_ALL=C.UTF-8 '$wine_cmd' tarvosen.exe $*; echo SALIDA=\$?; sleep 600"
  for ((i = 0; i < 6000; i++)); do
    history | grep -qE -- "$pattern" && break
    sleep 0.02
  done
  if ((i == 6000)); then
    history
    fail "$name: the progress line never showed /$pattern/"
    tm kill-server >/dev/null 2>&1
    return 1
  fi
  tm send-keys -t t C-c
  for ((i = 0; i < 600; i++)); do
    history | grep -qF "SALIDA=" && break
    sleep 0.1
  done
  history | grep -qF "SALIDA=" || fail "$name: the run did not end after Ctrl-C"
}

# interrupt_case NAME DIRECTION SOURCE PATTERN: a batch run into an existing
# destination, Ctrl-C once the pane shows a line matching PATTERN.
interrupt_case() {
  local name="$1" direction="$2" source="$3" pattern="$4"
  cp -- "$run/anterior.txt" "$run/destino.bin"
  ctrl_c_at "$name" "$pattern" claves.key 1 "$direction" "$source" destino.bin || return
  # Everything the run made is gone once its process has ended.
  "$wineserver_cmd" -w
  local left
  left="$(cd "$run" && ls -A | grep -vxE 'tarvosen\.exe|claves\.key|fuente\.bin|cifrado\.qvt|anterior\.txt|destino\.bin' || true)"
  [[ -z "$left" ]] || fail "$name: files left behind: $(tr '\n' ' ' <<<"$left")"
  cmp -s "$run/anterior.txt" "$run/destino.bin" || fail "$name: the earlier destination changed"
  tm kill-server >/dev/null 2>&1
  echo "$name: done"
}

interrupt_case "encoding, stage 5" c fuente.bin 'CODIFICANDO CLAVE 5\.'
interrupt_case "encoding, last stage" c fuente.bin 'CODIFICANDO CLAVE 22\.'
interrupt_case "decoding, stage 5" d cifrado.qvt 'Decodificando Clave 5 *$'
interrupt_case "decoding, last stage" d cifrado.qvt 'Decodificando Clave 1 *$'

# no_run_files_left NAME: fails when the run's folder holds more than the
# test's own files and propio.bin: a work file or a temporary left behind.
no_run_files_left() {
  local left
  left="$(cd "$run" && ls -A | grep -vxE 'tarvosen\.exe|claves\.key|fuente\.bin|cifrado\.qvt|anterior\.txt|destino\.bin|propio\.bin' || true)"
  [[ -z "$left" ]] || fail "$1: files left behind: $(tr '\n' ' ' <<<"$left")"
}

# Encoding in place under --estricto, Ctrl-C once the encoded file has the
# name and the run discards its work files: the run finishes, says that the
# interrupt came after it was complete, ends with 0, leaves no work file, and
# the file decodes to the source. A run that ended before the Ctrl-C came is
# tried again.
in_place_case() {
  local attempt caught=0
  for ((attempt = 0; attempt < 5 && !caught; attempt++)); do
    cp -- "$run/fuente.bin" "$run/propio.bin"
    ctrl_c_at "in place" "Borrando ficheros temporales" \
      --estricto claves.key 1 c propio.bin propio.bin || return
    if history | grep -qF "Aviso: la interrupcion ha llegado con la operacion ya terminada"; then
      caught=1
      history | grep -qxF "SALIDA=0" || fail "in place: not ended with 0: $(history | grep -F SALIDA=)"
    else
      history | grep -qxF "SALIDA=0" || fail "in place: ended by the Ctrl-C: $(history | grep -F SALIDA=)"
    fi
    "$wineserver_cmd" -w
    tm kill-server >/dev/null 2>&1
  done
  ((caught)) || fail "in place: the run always ended before the Ctrl-C"
  no_run_files_left "in place"
  (cd "$run" && timeout 600 "$wine_cmd" tarvosen.exe claves.key 1 d propio.bin vuelta.bin \
    </dev/null >/dev/null 2>&1)
  cmp -s "$run/fuente.bin" "$run/vuelta.bin" || fail "in place: the file does not decode to its source"
  rm -f -- "$run/propio.bin" "$run/vuelta.bin"
  echo "encoding in place, Ctrl-C once the encoded file has the name: done"
}
in_place_case

# Decoding in place under --estricto, Ctrl-C once the decoded file has taken
# the name (its temporary beside it is gone) while the run still clears its
# work file: as for an encoding in place the run finishes, says so, ends with
# 0 (a script would otherwise decode the plain text once more and replace
# it), leaves no work file, and the file is the source. Tried again when the
# run ended before the Ctrl-C came.
decoding_in_place_case() {
  local attempt caught=0 seen i
  for ((attempt = 0; attempt < 5 && !caught; attempt++)); do
    cp -- "$run/cifrado.qvt" "$run/propio.bin"
    tm new-session -d -s t -x 200 -y 50 -c "$run" \
      "LC_ALL=C.UTF-8 '$wine_cmd' tarvosen.exe --estricto claves.key 1 d propio.bin propio.bin; echo SALIDA=\$?; sleep 600"
    seen=0
    SECONDS=0
    for ((i = 0; SECONDS < 600; i++)); do
      if compgen -G "$run/propio.bin.*.tmp" >/dev/null; then
        seen=1
      elif ((seen)); then
        compgen -G "$run/qvt0[12]*.qvt" >/dev/null && tm send-keys -t t C-c
        break
      fi
      ((i % 200)) || ! history | grep -qF "SALIDA=" || break
      sleep 0.002
    done
    for ((i = 0; i < 600; i++)); do
      history | grep -qF "SALIDA=" && break
      sleep 0.1
    done
    if history | grep -qF "Aviso: la interrupcion ha llegado con la operacion ya terminada"; then
      caught=1
    fi
    history | grep -qxF "SALIDA=0" ||
      fail "decoding in place: not ended with 0: $(history | grep -F SALIDA= || history | tail -5)"
    "$wineserver_cmd" -w
    tm kill-server >/dev/null 2>&1
  done
  ((caught)) || fail "decoding in place: the run always ended before the Ctrl-C"
  no_run_files_left "decoding in place"
  cmp -s "$run/fuente.bin" "$run/propio.bin" || fail "decoding in place: the file is not its source"
  rm -f -- "$run/propio.bin"
  echo "decoding in place, Ctrl-C once the decoded file has the name: done"
}
decoding_in_place_case

if ((failures)); then exit 1; fi
echo "PASSED: Ctrl-C under Wine in stage 5 and in the last stage, both directions, leaves no file behind; once an encoding or a decoding in place has put its file in place, the run finishes"
