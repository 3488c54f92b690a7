#!/usr/bin/env bash
# The benchmarks' own floor (bench/floor.c) does the same I/O as the floor
# of the shared benchmark notes (../shared/bench/floor.c beside the
# sources): both are built alike and run on the same sources under
# strace, and their file and descriptor calls, with their arguments and
# results, must match call for call.
#
#   floor_matches_test.sh SOURCE_DIR [CC]
#
# Exit status 0 when they match, 1 when they do not, 77 (skipped) when the
# shared floor, strace or a C compiler is not there.
set -uo pipefail
if (($# < 1)); then
  echo "usage: $0 SOURCE_DIR [CC]" >&2
  exit 2
fi
sources="$(realpath -- "$1")"
cc="${2:-cc}"
ours="$sources/bench/floor.c"
shared="${FLOOR_C:-$sources/../shared/bench/floor.c}"
if [[ ! -f "$shared" ]]; then
  echo "SKIPPED: no shared floor at $shared to compare with"
  exit 77
fi
for tool in strace "$cc"; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIPPED: $tool is not installed"
    exit 77
  fi
done
work="$(mktemp -d "${TMPDIR:-/tmp}/tarvosen-floor.XXXXXXXX")"
trap 'rm -rf -- "$work"' EXIT
"$cc" -O2 "$ours" -o "$work/ours" || { echo "FAILED: bench/floor.c does not build"; exit 1; }
"$cc" -O2 "$shared" -o "$work/shared" || { echo "FAILED: $shared does not build"; exit 1; }
if ! strace -o /dev/null true 2>/dev/null; then
  echo "SKIPPED: strace may not trace here"
  exit 77
fi

# The calls without what differs between two processes: the process id,
# addresses, and the program's own start.
normalised() {
  sed -E -e 's/^[0-9]+ +//' -e 's/0x[0-9a-f]+/0x?/g' -e '/^execve\(/d' "$1"
}

failures=0
# Empty, one read, and more than one buffer of 1 MiB with a short last one.
for size in 0 1024 $((2 * 1024 * 1024 + 4321)); do
  head -c "$size" /dev/urandom >"$work/source.bin"
  for floor in ours shared; do
    mkdir "$work/$floor.$size"
    (cd "$work/$floor.$size" &&
      strace -f -e trace=file,desc -o "$work/$floor.$size.trace" \
        "$work/$floor" "$work/source.bin") ||
      { echo "FAILED: the $floor floor ended with an error on $size bytes"; failures=$((failures + 1)); }
    # It leaves the destination alone, holding the source.
    left="$(ls -A "$work/$floor.$size")"
    [[ "$left" == floor_dst ]] ||
      { echo "FAILED: the $floor floor left '$left' for $size bytes"; failures=$((failures + 1)); }
    cmp -s "$work/source.bin" "$work/$floor.$size/floor_dst" ||
      { echo "FAILED: the $floor floor's destination differs for $size bytes"; failures=$((failures + 1)); }
  done
  if ! diff <(normalised "$work/ours.$size.trace") \
    <(normalised "$work/shared.$size.trace") >"$work/diff.txt"; then
    echo "FAILED: the calls differ for $size bytes (bench/floor.c <, shared >):"
    head -n 20 "$work/diff.txt"
    failures=$((failures + 1))
  fi
  grep -q '^fsync' <(normalised "$work/ours.$size.trace") ||
    { echo "FAILED: no sync traced for $size bytes"; failures=$((failures + 1)); }
done
((failures == 0)) || exit 1
echo "the floors make the same calls"
