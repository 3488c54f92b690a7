#!/usr/bin/env bash
# The sources as clang-format writes them (.clang-format): lists every file
# it would change and fails when there is one. The layer-check fixtures in
# tests/layers are left as they are.
#
#   tools/check-format.sh [SOURCE_DIR]
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"
format=clang-format-14
command -v "$format" >/dev/null || format=clang-format
unformatted=()
while IFS= read -r file; do
  if ! "$format" --dry-run --Werror "$file" >/dev/null 2>&1; then
    unformatted+=("$file")
  fi
done < <(git ls-files '*.h' '*.cc' | grep -v '^tests/layers/')
if ((${#unformatted[@]})); then
  echo "format: clang-format would change ${#unformatted[@]} files:" >&2
  printf '  %s\n' "${unformatted[@]}" >&2
  echo "format: run $format -i on them" >&2
  exit 1
fi
echo "format: every source as clang-format writes it"
