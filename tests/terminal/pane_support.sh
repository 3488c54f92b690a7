# Shared pieces of the terminal tests, sourced by them: the outcome helpers
# and, for the tests that drive the program in a tmux pane, reading and
# typing into the pane "t". The pane helpers call tm, which the test defines
# (tmux with its own socket and locale), and the start that the tests of the
# Windows build in a Wine console share.

pane_support_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
failures=0

screen() { tm capture-pane -p -J -t t; }        # what the pane shows
history() { tm capture-pane -p -J -S - -t t; }  # with what scrolled off

# Waits (at most seconds, 30 unless given) until the pane with its history
# shows the text; ends the test as failed when it does not.
wait_for() {
  local text="$1" limit=$((${2:-30} * 10))
  for ((i = 0; i < limit; i++)); do
    if history | grep -qF -- "$text"; then return 0; fi
    sleep 0.1
  done
  echo "--- screen while waiting for: $text"
  history
  echo "---"
  fail "timed out waiting for: $text"
  exit 1
}

# Starts the pane "t" (the rest of the arguments go to new-session) on a
# tmux server of its own: socket becomes socket_base with the number of the
# session. A server just ended on a socket (by kill-server, or by closing its
# last session) still answers for a moment, and a new session started on the
# same socket then dies with it ("server exited unexpectedly"); a fresh socket
# for every session leaves nothing to race. Ends the test as failed when tmux
# cannot start the session.
pane_sessions=0
new_pane() {
  pane_sessions=$((pane_sessions + 1))
  socket="$socket_base-$pane_sessions"
  tm new-session -d -s t "$@" || { fail "tmux could not start the pane"; exit 1; }
}

# What a pane's command prints once the program has ended. pipe-pane passes
# the pane's output on in order but in its own time: once its copy ends with
# the mark, the copy holds every byte the program wrote.
pane_end_mark="FIN_DEL_PANEL"

# Waits (at most seconds, 60 unless given) until pipe-pane's copy in the file
# ends with the end mark; false when it does not.
wait_for_end_mark() {
  local file="$1" deadline=$((SECONDS + ${2:-60}))
  while ((SECONDS < deadline)); do
    [[ "$(tail -c "${#pane_end_mark}" -- "$file" 2>/dev/null)" == "$pane_end_mark" ]] && return 0
    sleep 0.1
  done
  return 1
}

# Waits (at most seconds, 60 unless given) until the pane's terminal has its
# echo and line editing off: a Wine console takes the terminal over that way,
# and only then are typed keys its input (before, the terminal echoes and
# keeps them, and they are lost). Ends the test as failed when it does not.
wait_for_console_terminal() {
  local tty deadline=$((SECONDS + ${1:-60})) modes
  tty="$(tm display-message -p -t t '#{pane_tty}')"
  while ((SECONDS < deadline)); do
    modes=" $(stty -F "$tty" -a 2>/dev/null | tr -s ' ;\n' '  ') "
    if [[ "$modes" == *" -icanon "* && "$modes" == *" -echo "* ]]; then return 0; fi
    sleep 0.05
  done
  fail "the console never took the pane's terminal over ($tty:$modes)"
  exit 1
}

# Types the line (if any) and Enter.
type_line() {
  if [[ -n "$1" ]]; then tm send-keys -t t -l -- "$1"; fi
  tm send-keys -t t Enter
}

# Checks that the captured text holds the part.
shows() {
  if ! grep -qF -- "$2" <<<"$1"; then fail "the screen does not show: $2"; fi
}

# The start of a test of the native build in a tmux pane, with its
# arguments: the one argument is the executable (set as exe, a path without
# a single quote, which the pane's command line quotes); skipped without
# tmux.
native_pane_start() {
  if (($# != 1)); then
    echo "usage: $0 TARVOSEN" >&2
    exit 2
  fi
  exe="$(realpath -- "$1")"
  [[ -x "$exe" ]] || { echo "no executable at $exe" >&2; exit 2; }
  [[ "$exe" != *"'"* ]] || { echo "the path must not hold a single quote" >&2; exit 2; }
  command -v tmux >/dev/null || skip "tmux is not installed"
}

# The start of a test of the Windows build in a Wine console, with the test's
# name and its arguments: the one argument is the executable (set as exe);
# skipped without tmux, Wine or a C.UTF-8 locale. Makes the work folder
# (work), defines tm with the test's own tmux sockets, makes a Wine prefix in
# the work folder, and at exit stops tmux and Wine and removes the folder.
wine_pane_start() {
  local name="$1"
  shift
  if (($# != 1)); then
    echo "usage: $0 TARVOSEN_EXE" >&2
    exit 2
  fi
  exe="$(realpath -- "$1")"
  [[ -f "$exe" ]] || { echo "no executable at $exe" >&2; exit 2; }
  command -v tmux >/dev/null || skip "tmux is not installed"
  source "$pane_support_dir/../../tools/wine-prefix.sh"
  wine_find || skip "wine is not installed"
  locale -a 2>/dev/null | grep -qix 'c.utf-\?8' || skip "no C.UTF-8 locale"

  work="$(mktemp -d "${TMPDIR:-/tmp}/tarvosen-$name.XXXXXXXX")"
  socket_base="tarvosen-$name-$$"
  socket="$socket_base"
  tm() { env -u TMUX LC_ALL=C.UTF-8 tmux -u -L "$socket" -f /dev/null "$@"; }
  trap wine_pane_cleanup EXIT
  wine_prefix_make "$work/prefix" ||
    { echo "the Wine prefix could not be made" >&2; exit 2; }
}

wine_pane_cleanup() {
  tm kill-server >/dev/null 2>&1
  wine_prefix_stop
  rm -rf -- "$work"
}
