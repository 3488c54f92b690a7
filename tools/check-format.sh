#!/usr/bin/env bash
# The sources as clang-format writes them (.clang-format): lists every file
# it would change and fails when there is one. The layer-check fixtures in
# tests/layers are left as they are.
#
#   tools/check-format.sh [SOURCE_DIR]
#
# The files are checked in batches, several at a time (TARVOSEN_JOBS, default
# every CPU); only a batch that fails is gone through file by file, to name
# the files it would change.
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"
format=clang-format-14
command -v "$format" >/dev/null || format=clang-format
jobs="${TARVOSEN_JOBS:-$(nproc)}"
# One batch: the files clang-format would change (or cannot read), one name
# a line. Each name is one short write, so lines of batches run side by side
# never mix.
check_batch() {
  "$format" --dry-run --Werror "$@" >/dev/null 2>&1 && return 0
  local file
  for file; do
    "$format" --dry-run --Werror "$file" >/dev/null 2>&1 || echo "$file"
  done
  return 0
}
export -f check_batch
export format
# Into a file, so that a batch that could not run at all fails the check.
found="$(mktemp)"
trap 'rm -f "$found"' EXIT
git ls-files -z '*.h' '*.cc' | grep -zv '^tests/layers/' |
  xargs -0 -r -n 24 -P "$jobs" bash -c 'check_batch "$@"' check_batch >"$found"
mapfile -t unformatted < <(sort "$found")
if ((${#unformatted[@]})); then
  echo "format: clang-format would change ${#unformatted[@]} files:" >&2
  printf '  %s\n' "${unformatted[@]}" >&2
  echo "format: run $format -i on them" >&2
  exit 1
fi
echo "format: every source as clang-format writes it"
