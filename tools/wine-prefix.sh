#!/usr/bin/env bash
# The one way the test scripts set up Wine: find it, make a fresh prefix,
# keep one wineserver for all runs, and stop it again.
#
# Sourced:  source tools/wine-prefix.sh
#   wine_find               sets wine_cmd and wineserver_cmd; status 1 when
#                           Wine is not installed
#   wine_prefix_make DIR    exports WINEPREFIX=DIR (made if missing) with
#                           quiet Wine settings, boots the prefix within
#                           180 s and starts the server; status 1 on failure
#   wine_prefix_stop        stops the server of the prefix made here, if any
#                           (the caller removes DIR)
#
# Run:      tools/wine-prefix.sh PROGRAM.exe [ARGS...]
#   runs one Windows program in a fresh prefix in a temporary folder
#   (removed at the end) and exits with the program's status; 2 when Wine or
#   the prefix is missing.

wine_find() {
  wine_cmd="$(command -v wine || true)"
  if [[ -z "$wine_cmd" && -x /usr/lib/wine/wine64 ]]; then
    wine_cmd=/usr/lib/wine/wine64
  fi
  wineserver_cmd="$(command -v wineserver || true)"
  [[ -n "$wineserver_cmd" ]] || wineserver_cmd=/usr/lib/wine/wineserver64
  [[ -n "$wine_cmd" ]]
}

wine_prefix_make() {
  export WINEPREFIX="$1"
  wine_prefix_made=1
  export WINEDEBUG=-all
  # No Mono or Gecko installer dialogues while the prefix is made.
  export WINEDLLOVERRIDES="mscoree,mshtml="
  mkdir -p -- "$WINEPREFIX" || return 1
  timeout 180 wineboot -i >/dev/null 2>&1 || return 1
  # One server for all runs: a cold server start costs most of a second a run.
  "$wineserver_cmd" -p >/dev/null 2>&1 || true
}

wine_prefix_stop() {
  # Only the server of a prefix made here: never one of another prefix.
  if [[ -n "${wine_prefix_made:-}" && -n "${wineserver_cmd:-}" ]]; then
    "$wineserver_cmd" -k >/dev/null 2>&1
  fi
  return 0
}

if [[ "${BASH_SOURCE[0]}" == "$0" ]]; then
  set -uo pipefail
  if (($# < 1)); then
    echo "usage: $0 PROGRAM.exe [ARGS...]" >&2
    exit 2
  fi
  program="$(realpath -- "$1")"
  shift
  [[ -f "$program" ]] || { echo "wine-prefix: no program at $program" >&2; exit 2; }
  wine_find || { echo "wine-prefix: wine is not installed" >&2; exit 2; }
  folder="$(mktemp -d "${TMPDIR:-/tmp}/tarvosen-wine-run.XXXXXXXX")"
  trap 'wine_prefix_stop; rm -rf -- "$folder"' EXIT
  wine_prefix_make "$folder/prefix" ||
    { echo "wine-prefix: the Wine prefix could not be made within 180 s" >&2; exit 2; }
  cd "$(dirname -- "$program")" || exit 2
  status=0
  "$wine_cmd" "$program" "$@" || status=$?
  exit "$status"
fi
