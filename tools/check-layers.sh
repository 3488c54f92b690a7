#!/usr/bin/env bash
# Fails when a file includes a folder above its own layer. The layers, low
# to high: platform < console < keybook < stages < pipeline < eraser < shell.
# A file may include its own folder and the folders below it, always by a
# path from the source root ("stages/stage_frame.h"); a quoted include of
# any other form ("../x.h", "frame.h", a folder that is no layer) fails too.
#   tools/check-layers.sh [SOURCE_ROOT]   (default: the folder above tools/)
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"
layers=(platform console keybook stages pipeline eraser shell)
rank() {
  local i
  for i in "${!layers[@]}"; do
    [[ ${layers[$i]} == "$1" ]] && { echo "$i"; return; }
  done
  echo -1
}
bad=0
checked=0
for folder in "${layers[@]}"; do
  [[ -d $folder ]] || continue
  own=$(rank "$folder")
  while IFS=: read -r file line text; do
    checked=$((checked + 1))
    used=${text#*\"}
    used=${used%%\"*}
    if [[ $used != */* ]]; then
      echo "$file:$line: $folder/ includes \"$used\" (not a path from the source root)"
      bad=1
      continue
    fi
    top=${used%%/*}
    up=$(rank "$top")
    if [[ $top == . || $top == .. ]]; then
      echo "$file:$line: $folder/ includes \"$used\" (a relative path)"
      bad=1
    elif (( up < 0 )); then
      echo "$file:$line: $folder/ includes \"$used\" (not in a layer folder)"
      bad=1
    elif (( up > own )); then
      echo "$file:$line: $folder/ includes $top/ (a higher layer)"
      bad=1
    fi
  done < <(grep -rn --include='*.h' --include='*.cc' \
             '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$folder" || true)
done
if (( bad )); then
  echo "layers: includes run up a layer" >&2
  exit 1
fi
if (( checked == 0 )); then
  echo "layers: no includes found under $(pwd)" >&2
  exit 1
fi
echo "layers: every include runs down ($checked includes)"
