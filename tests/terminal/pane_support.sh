# Shared pieces of the terminal tests, sourced by them: the outcome helpers
# and, for the tests that drive the program in a tmux pane, reading and
# typing into the pane "t". The pane helpers call tm, which the test defines
# (tmux with its own socket and locale).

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

# Types the line (if any) and Enter.
type_line() {
  if [[ -n "$1" ]]; then tm send-keys -t t -l -- "$1"; fi
  tm send-keys -t t Enter
}

# Checks that the captured text holds the part.
shows() {
  if ! grep -qF -- "$2" <<<"$1"; then fail "the screen does not show: $2"; fi
}
