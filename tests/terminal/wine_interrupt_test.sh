#!/usr/bin/env bash
# Ctrl-C in a Windows console under Wine while a batch run works: in stage 5
# and in the last stage, encoding and decoding. The console handler clears
# and deletes the run's files although the run still holds them open, so
# neither work file nor the destination's temporary file is left, and the
# destination that was there before keeps its content; once an encoding or a
# decoding in place has put its file in place, Ctrl-C lets it finish. The
# interrupt is sent once the run's own meter shows the stage at work, never
# after a sleep.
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

# True when the program's process hangs in Wine's ending of it: the main
# thread has ended (the process is a zombie) and a thread of Wine's own waits
# on a lock that the main thread held when it was stopped. The program has
# then done all it does before it ends; a process whose main thread still
# runs is the program's own fault.
hangs_in_wine_ending() {
  local pid any=1
  for pid in $(pgrep -x tarvosen.exe); do
    # (A process that ends meanwhile is passed over.)
    { tr '\0' '\n' <"/proc/$pid/environ"; } 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" || continue
    grep -q '^State:[[:space:]]*Z' "/proc/$pid/status" 2>/dev/null || return 1
    any=0
  done
  return "$any"
}

# The exit code of the run last started on the pane, once it has ended.
run_ended() { [[ -s "$work/salida" ]]; }
run_code() { cat -- "$work/salida" 2>/dev/null; }

# ctrl_c_at NAME PATTERN PARAMETER...: starts the program with the
# parameters on the pane's terminal, where it gets a Wine console whose
# Ctrl-C reaches its console handler; sends Ctrl-C once the pane shows a
# line matching PATTERN, and waits until the run has ended (its exit code
# in the file salida). Status 1, after a failure, when the line never showed
# or the run did not end; 2 when the run ended before the line showed; 3
# when Wine did not finish ending the process (stopped, see above).
ctrl_c_at() {
  local name="$1" pattern="$2" deadline
  shift 2
  rm -f -- "$work/salida"
  # A Ctrl-C that comes once the run has ended reaches the pane's shell as
  # SIGINT: the shell ignores it (the program gets the default), so that the
  # SALIDA line is always written. The code also goes to a file, which the
  # test reads: the console can draw its screen again over the line once the
  # program has ended.
  new_pane -x 200 -y 50 -c "$run" \
    "trap '' INT; (trap - INT; LC_ALL=C.UTF-8 exec '$wine_cmd' tarvosen.exe $*); s=\$?; echo \$s >'$work/salida'; echo SALIDA=\$s; sleep 600"
  local shown=""
  deadline=$((SECONDS + 300))
  while ((SECONDS < deadline)); do
    shown="$(history)"
    grep -qE -- "$pattern" <<<"$shown" && break
    run_ended && { tm kill-server >/dev/null 2>&1; return 2; }
    sleep 0.02
  done
  if ! grep -qE -- "$pattern" <<<"$shown"; then
    history
    fail "$name: the progress line never showed /$pattern/"
    tm kill-server >/dev/null 2>&1
    return 1
  fi
  tm send-keys -t t C-c
  deadline=$((SECONDS + 120))
  while ((SECONDS < deadline)); do
    run_ended && return 0
    sleep 0.1
  done
  local status=1
  if hangs_in_wine_ending; then
    echo "$name: Wine did not finish ending the process after Ctrl-C; stopped"
    status=3
  else
    history
    fail "$name: the run did not end after Ctrl-C"
  fi
  # Its processes are stopped, so that the test goes on.
  "$wineserver_cmd" -k >/dev/null 2>&1
  "$wineserver_cmd" -w >/dev/null 2>&1
  tm kill-server >/dev/null 2>&1
  return "$status"
}

# interrupt_case NAME DIRECTION SOURCE STAGE: a batch run into an existing
# destination, Ctrl-C once the stage's meter shows that it works (1% to 99%).
# The Ctrl-C comes while the stage transforms, not while the program writes
# the lines that start it: Wine's TerminateProcess of the program's own
# process, called on the handler's thread while the main thread is inside a
# call of Wine's that holds a lock, can leave the process hanging forever.
# A run whose meter showed no percentage between two looks at the pane
# (ended before the Ctrl-C) is tried again.
interrupt_case() {
  local name="$1" direction="$2" source="$3" stage="$4" attempt status=2
  for ((attempt = 0; attempt < 5 && status == 2; attempt++)); do
    cp -- "$run/anterior.txt" "$run/destino.bin"
    ctrl_c_at "$name" "(^|[^0-9])clave $stage: [1-9][0-9]?%" \
      claves.key 1 "$direction" "$source" destino.bin
    status=$?
    "$wineserver_cmd" -w
  done
  ((status == 2)) && { fail "$name: the run always ended before the Ctrl-C"; return; }
  ((status == 0 || status == 3)) || return
  # Everything the run made is gone once its process has ended.
  local left
  left="$(cd "$run" && ls -A | grep -vxE 'tarvosen\.exe|claves\.key|fuente\.bin|cifrado\.qvt|anterior\.txt|destino\.bin' || true)"
  [[ -z "$left" ]] || fail "$name: files left behind: $(tr '\n' ' ' <<<"$left")"
  cmp -s "$run/anterior.txt" "$run/destino.bin" || fail "$name: the earlier destination changed"
  tm kill-server >/dev/null 2>&1
  echo "$name: done"
}

interrupt_case "encoding, stage 5" c fuente.bin 5
interrupt_case "encoding, last stage" c fuente.bin 22
interrupt_case "decoding, stage 5" d cifrado.qvt 5
interrupt_case "decoding, last stage" d cifrado.qvt 1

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
      --estricto claves.key 1 c propio.bin propio.bin
    case $? in
      0) ;;
      3) continue ;; # its end is not known: tried again
      2) fail "in place: the run ended without its closing line"; return ;;
      *) return ;;
    esac
    if history | grep -qF "Aviso: la interrupcion ha llegado con la operacion ya terminada"; then
      caught=1
      [[ "$(run_code)" == 0 ]] || fail "in place: not ended with 0: $(run_code)"
    else
      [[ "$(run_code)" == 0 ]] || fail "in place: ended by the Ctrl-C: $(run_code)"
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
    rm -f -- "$work/salida"
    new_pane -x 200 -y 50 -c "$run" \
      "trap '' INT; (trap - INT; LC_ALL=C.UTF-8 exec '$wine_cmd' tarvosen.exe --estricto claves.key 1 d propio.bin propio.bin); s=\$?; echo \$s >'$work/salida'; echo SALIDA=\$s; sleep 600"
    seen=0
    SECONDS=0
    for ((i = 0; SECONDS < 600; i++)); do
      if compgen -G "$run/propio.bin.*.tmp" >/dev/null; then
        seen=1
      elif ((seen)); then
        compgen -G "$run/qvt0[12]*.qvt" >/dev/null && tm send-keys -t t C-c
        break
      fi
      ((i % 200)) || ! run_ended || break
      sleep 0.002
    done
    for ((i = 0; i < 600; i++)); do
      run_ended && break
      sleep 0.1
    done
    if history | grep -qF "Aviso: la interrupcion ha llegado con la operacion ya terminada"; then
      caught=1
    fi
    [[ "$(run_code)" == 0 ]] ||
      fail "decoding in place: not ended with 0: $(run_code || history | tail -5)"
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
