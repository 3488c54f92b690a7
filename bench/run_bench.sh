#!/usr/bin/env bash
# Whole-run benchmark: encodes and decodes a large file in batch mode and
# times both runs against the I/O floor of the same work, measured in the
# same invocation: 23 chained buffered copies between two work files (the
# last, the destination, synced to the device), plus
# the overwrites with which the runs clear their work files (each synced to
# the device: two when encoding, three when decoding). Also reports the
# peak resident memory of each run.
#
#   bench/run_bench.sh [size in MiB, default 256] [repetitions, default 3]
#
# Targets: each run within 1.20 times its floor, under 32 MiB resident.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
size_mib="${1:-256}"
repeats="${2:-3}"

"$here/tools/install-deps.sh" >&2
if [ ! -x /usr/bin/time ]; then
  echo "installing: time" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq time
fi

build="$here/build/bench-release"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DTARVOSEN_TESTS=OFF >/dev/null
cmake --build "$build" --target tarvosen >&2
program="$build/shell/tarvosen"

work="$(mktemp -d "${TMPDIR:-/tmp}/tarvosen_bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
cd "$work"

# A key book with one record, typed into the secondary key menu.
printf '%s\n' A 1 banco "clave uno" "clave dos" tres cuatro cinco seis \
  siete ocho nueve diez 56789.12345 3.14 S | "$program" libro.key >/dev/null ||
  book_code=$?
if [ "${book_code:-0}" -ne 6 ] || [ "$(stat -c %s libro.key)" -ne 705 ]; then
  echo "the key book could not be made" >&2
  exit 1
fi

echo "making a ${size_mib} MiB source..." >&2
head -c "$((size_mib * 1024 * 1024))" /dev/urandom >source.bin
sync

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f\n", b - a }'; }

# The floor: 23 buffered copies source -> W1 -> W2 -> ... -> destination,
# then the given number of overwrites of a work file, each synced.
floor_run() {
  local overwrites="$1" from=source.bin to i
  local start end
  start="$(now)"
  for ((i = 1; i <= 23; i++)); do
    if ((i == 23)); then
      to=floor.out
    elif ((i % 2)); then
      to=floor.w1
    else
      to=floor.w2
    fi
    if ((i == 23)); then
      # The destination is flushed to the device before it takes the
      # earlier destination's place.
      dd if="$from" of="$to" bs=1M conv=fsync status=none
    else
      dd if="$from" of="$to" bs=1M status=none
    fi
    from="$to"
  done
  for ((i = 1; i <= overwrites; i++)); do
    if ((i % 2)); then to=floor.w1; else to=floor.w2; fi
    [ -e "$to" ] || cp floor.out "$to"
    dd if=/dev/zero of="$to" bs=1M count="$size_mib" conv=notrunc,fsync \
      status=none
    printf 0 >"$to"
    rm -f "$to"
  done
  end="$(now)"
  rm -f floor.w1 floor.w2 floor.out
  elapsed "$start" "$end"
}

# One batch run under /usr/bin/time; prints "seconds kilobytes".
program_run() {
  local code=0
  /usr/bin/time -f '%e %M' -o time.txt "$program" libro.key 1 "$@" \
    >run.out || code=$?
  # Batch mode ends with 4 (encoding) or 3 (decoding).
  if [ "$code" -ne 4 ] && [ "$code" -ne 3 ]; then
    echo "the run ended with $code" >&2
    exit 1
  fi
  tail -n 1 time.txt
}

best() { printf '%s\n' "$@" | sort -g | head -n 1; }

enc_times=() dec_times=() enc_floors=() dec_floors=()
enc_memory=0 dec_memory=0
for ((r = 1; r <= repeats; r++)); do
  enc_floors+=("$(floor_run 2)")
  read -r seconds kilobytes < <(program_run c source.bin encoded.bin)
  enc_times+=("$seconds")
  ((kilobytes > enc_memory)) && enc_memory="$kilobytes"

  dec_floors+=("$(floor_run 3)")
  read -r seconds kilobytes < <(program_run d encoded.bin decoded.bin)
  dec_times+=("$seconds")
  ((kilobytes > dec_memory)) && dec_memory="$kilobytes"

  if ! cmp -s source.bin decoded.bin; then
    echo "decoding did not restore the source" >&2
    exit 1
  fi
  if ls | grep -q qvt0; then
    echo "work files were left behind" >&2
    exit 1
  fi
  rm -f encoded.bin decoded.bin
  echo "repetition $r done" >&2
done

report() {
  local name="$1" time="$2" floor="$3" memory="$4"
  awk -v n="$name" -v t="$time" -v f="$floor" -v m="$memory" 'BEGIN {
    printf "%-9s %8.2f s   floor %8.2f s   ratio %5.2f   peak %6.1f MiB\n",
      n, t, f, t / f, m / 1024 }'
}

echo "${size_mib} MiB, best of ${repeats}:"
report encoding "$(best "${enc_times[@]}")" "$(best "${enc_floors[@]}")" \
  "$enc_memory"
report decoding "$(best "${dec_times[@]}")" "$(best "${dec_floors[@]}")" \
  "$dec_memory"
