#!/usr/bin/env bash
# Runs every fuzz target for a bounded time from a copy of its checked-in
# seed corpus and prints the executions of each. Exits non-zero when any
# target found a crash, a leak or a timeout (the input is left in the
# artifact directory shown).
#   fuzz/run-fuzzers.sh [build-dir] [seconds-per-target]
# Environment: FUZZ_TARGETS (names, blank-separated) to run only some.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../build/fuzz}" && pwd)"
seconds="${2:-25}"
targets="${FUZZ_TARGETS:-key_record_fuzz stage_round_trip_fuzz console_dialogue_fuzz}"
work="$(mktemp -d "${TMPDIR:-/tmp}/tarvosen-fuzz.XXXXXX")"
failed=0
for target in $targets; do
  binary="$build/fuzz/$target"
  if [ ! -x "$binary" ]; then
    echo "fuzz: $target: $binary is missing" >&2
    failed=1
    continue
  fi
  corpus="$work/$target/corpus"
  artifacts="$work/$target/artifacts"
  mkdir -p "$corpus" "$artifacts"
  cp "$here/corpus/$target/"* "$corpus/" 2>/dev/null || true
  log="$work/$target/log"
  # The targets chdir into a directory of their own under TMPDIR: every
  # path given is absolute, and whatever a run leaves stays under $work.
  mkdir -p "$work/$target/tmp"
  TMPDIR="$work/$target/tmp" "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len=8192 -print_final_stats=1 -artifact_prefix="$artifacts/" \
    "$corpus" >"$log" 2>&1
  status=$?
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)"
  if [ "$status" -ne 0 ] || ls "$artifacts"/* >/dev/null 2>&1; then
    echo "fuzz: $target: FAILED (status $status) after ${runs:-?} executions"
    grep -E "ERROR|SUMMARY|round trip failed|runtime error" "$log" | head -n 20
    echo "fuzz: $target: log $log, inputs in $artifacts"
    failed=1
  else
    echo "fuzz: $target: ${runs:-?} executions in ${seconds} s, no failure"
  fi
done
if [ "$failed" -eq 0 ]; then
  rm -rf "$work"
fi
exit "$failed"
