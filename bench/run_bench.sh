#!/usr/bin/env bash
# Whole-run benchmarks against the I/O floor, run by hand; they print
# figures and ratios and never pass or fail on a time.
#
#   bench/run_bench.sh [small|folder|large|all] [options of against_floor.py]
#
#   small   a 1 KB file encoded and decoded: wall and CPU time and system
#           calls (with strace, where installed) of a run against the floor's
#   folder  1,000 files of 1-4 KB encoded and decoded one process a file, in a
#           shell loop and with xargs -P "$(nproc)", against the same loops
#           over the floor, and over age and ccrypt where they are installed
#   large   64 MiB and 256 MiB encoded, decoded and encoded in place against
#           the floor, with the peak resident memory of each run
#
# Each figure is the median of runs alternating with the floor's in this one
# invocation, so a load on the machine falls on both alike. The floor is
# bench/floor.c (FLOOR_C names another); the program is the Release build in
# build/bench-release. Nothing is installed: it needs cmake, ninja, cc,
# python3 and /usr/bin/time; strace, age and ccrypt add their rows.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
what="${1:-all}"
shift || true

floor_source="${FLOOR_C:-$here/bench/floor.c}"
if [ ! -f "$floor_source" ]; then
  echo "no floor.c at $floor_source (set FLOOR_C)" >&2
  exit 1
fi
for tool in cmake ninja cc python3 /usr/bin/time; do
  if ! command -v "$tool" >/dev/null; then
    echo "missing: $tool" >&2
    exit 1
  fi
done

build="$here/build/bench-release"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DTARVOSEN_TESTS=OFF >/dev/null
cmake --build "$build" -j 4 --target tarvosen >&2
cc -O2 "$floor_source" -o "$build/floor"

echo "$(nproc) processors; load $(cut -d ' ' -f 1-3 /proc/loadavg)"
case "$what" in
  all) kinds=(small folder large) ;;
  small | folder | large) kinds=("$what") ;;
  *)
    echo "usage: $0 [small|folder|large|all] [options]" >&2
    exit 2
    ;;
esac
for kind in "${kinds[@]}"; do
  python3 "$here/bench/against_floor.py" "$build/shell/tarvosen" \
    "$build/floor" "$kind" "$@"
done
