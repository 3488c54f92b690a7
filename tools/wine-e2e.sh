#!/usr/bin/env bash
# Runs the end-to-end transcripts against the Windows build under Wine.
#
#   tools/wine-e2e.sh TARVOSEN_EXE CASE_DIR [E2E_RUNNER]
#
# TARVOSEN_EXE  the cross-built tarvosen.exe
# CASE_DIR      the folder of *.case transcripts (tests/e2e/cases)
# E2E_RUNNER    the native transcript runner; default $TARVOSEN_E2E_RUNNER,
#               else build/release/tests/e2e/tarvosen_e2e beside this script
#
# Every call uses a fresh Wine prefix in a temporary folder, removed at the
# end, so no earlier Wine state can change a result. The output is compared
# modulo the CR LF line ends of the Windows console; file names and
# parameters are given in UTF-8, as a UTF-8 shell gives them. Installs wine with
# apt-get when it is missing. Exit status: the runner's (0 = every case held).
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"

if (($# < 2 || $# > 3)); then
  echo "usage: $0 TARVOSEN_EXE CASE_DIR [E2E_RUNNER]" >&2
  exit 2
fi
exe="$(realpath -- "$1")"
case_dir="$(realpath -- "$2")"
runner="${3:-${TARVOSEN_E2E_RUNNER:-$here/build/release/tests/e2e/tarvosen_e2e}}"

[[ -f "$exe" ]] || { echo "wine-e2e: no executable at $exe" >&2; exit 2; }
[[ -d "$case_dir" ]] || { echo "wine-e2e: no case folder at $case_dir" >&2; exit 2; }
[[ -x "$runner" ]] || { echo "wine-e2e: no transcript runner at $runner" >&2; exit 2; }
runner="$(realpath -- "$runner")"

shopt -s nullglob
cases=("$case_dir"/*.case)
shopt -u nullglob
if ((${#cases[@]} == 0)); then
  echo "wine-e2e: no *.case files in $case_dir" >&2
  exit 2
fi

source "$here/tools/wine-prefix.sh"
if ! wine_find; then
  echo "wine-e2e: installing wine"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq wine wine64
  wine_find || { echo "wine-e2e: wine could not be installed" >&2; exit 2; }
fi

prefix="$(mktemp -d "${TMPDIR:-/tmp}/tarvosen-wine.XXXXXXXX")"
cleanup() {
  wine_prefix_stop
  rm -rf -- "$prefix"
}
trap cleanup EXIT

start=$(date +%s%N)
if ! wine_prefix_make "$prefix"; then
  echo "wine-e2e: the Wine prefix could not be made within 180 s" >&2
  exit 2
fi
end=$(date +%s%N)
echo "wine-e2e: prefix ready in $(((end - start) / 1000000)) ms ($WINEPREFIX)"

# A Windows program run for the first time in a prefix may print Wine
# notices; a first dummy run keeps them out of the first case.
timeout 60 "$wine_cmd" "$exe" "?" </dev/null >/dev/null 2>&1 || true

export TARVOSEN_EXE="$exe"
export TARVOSEN_RUNNER="$wine_cmd"
export TARVOSEN_CRLF=1
# Names with letters such as the n with tilde reach Wine as a UTF-8 shell
# gives them: Wine reads parameters and file names in the locale's charset.
export TARVOSEN_UTF8_NAMES=1
export LC_ALL=C.UTF-8
# The first start under Wine is slower than a native one.
export TARVOSEN_E2E_TIMEOUT="${TARVOSEN_E2E_TIMEOUT:-120}"

status=0
"$runner" --exe "$exe" --runner "$wine_cmd" --crlf --utf8-names "${cases[@]}" || status=$?
echo "wine-e2e: ${#cases[@]} transcripts under Wine, runner status $status"
exit "$status"
