#!/usr/bin/env bash
# The documents' layout, checked in the quick loop rather than only when the
# packages are made: the Windows guide within 80 columns in the code page it
# ships in, and the manual pages free of groff's warnings at 80 columns and at
# widths around it (the 120 lintian renders them with among them: where a
# table lands on a page depends on the width), and within 80 columns at 80.
#
#   docs/check-layout.sh SOURCES
set -uo pipefail
src="$1"
status=0
fail() { echo "check-layout: $*" >&2; status=1; }

wide="$(iconv -f UTF-8 -t WINDOWS-1252 "$src/docs/leeme.txt" | LC_ALL=C awk 'length($0) > 80 { print NR }')"
[[ -z "$wide" ]] || fail "leeme.txt: lines over 80 columns: $(tr '\n' ' ' <<<"$wide")"

if command -v man >/dev/null; then
  for page in "$src/docs/tarvosen.1" "$src/docs/tarvosen.es.1"; do
    for width in 60 80 100 120 160 200; do
      warnings="$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=$width man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)"
      [[ -z "$warnings" ]] || fail "${page##*/} at $width columns: $warnings"
    done
    over="$(LC_ALL=C.UTF-8 MANWIDTH=80 man -E UTF-8 -l "$page" 2>/dev/null | sed "s/.\x08//g" |
      LC_ALL=C.UTF-8 bash -c 'n=0; while IFS= read -r l; do n=$((n + 1)); ((${#l} > 80)) && echo $n; done')"
    [[ -z "$over" ]] || fail "${page##*/}: rendered lines over 80 columns: $(tr '\n' ' ' <<<"$over")"
  done
else
  echo "check-layout: no man on this machine; the manual pages are left unchecked"
fi
exit "$status"
