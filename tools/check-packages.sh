#!/usr/bin/env bash
# Checks the packages tools/package.sh wrote: each is unpacked the way a user
# would, and the program in it runs: its version line, the help pages with a
# sealed self-check, and a batch encoding and decoding that gives the file
# back. The Debian package must also satisfy lintian (where installed) with
# no hardening tag, and every package carries the licence. The executables
# are checked for their hardening (readelf and objdump; hardening-check where
# installed). The Windows program runs under Wine from the unzipped folder
# and must need no DLL of the compiler's, and LEEME.txt must be the Windows
# guide in Windows-1252 with CR LF, at most 80 columns wide.
#
#   tools/check-packages.sh [DIST]      (DIST defaults to dist/)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
dist="$(realpath -- "${1:-$here/dist}")"

failures=0
fail() { echo "check-packages: FAILED: $*"; failures=$((failures + 1)); }

shopt -s nullglob
debs=("$dist"/tarvosen_*_amd64.deb)
shopt -u nullglob
((${#debs[@]} == 1)) || { echo "check-packages: expected one .deb in $dist" >&2; exit 2; }
deb="${debs[0]}"
version="$(basename "$deb" | sed 's/^tarvosen_\(.*\)_amd64\.deb$/\1/')"
tarball="$dist/tarvosen-$version-linux-x86_64.tar.gz"
zipfile="$dist/tarvosen-$version-windows-x86_64.zip"
for f in "$tarball" "$zipfile"; do
  [[ -f "$f" ]] || { echo "check-packages: $f is missing" >&2; exit 2; }
done
cmake_version="$(sed -n 's/^project(tarvosen VERSION \([0-9.]*\).*/\1/p' "$here/CMakeLists.txt")"
[[ "$version" == "$cmake_version" ]] ||
  fail "the packages carry version $version, the project $cmake_version"

work="$(mktemp -d "${TMPDIR:-/tmp}/tarvosen-check-packages.XXXXXXXX")"
wineserver_cmd=""
cleanup() {
  if [[ -n "$wineserver_cmd" ]]; then "$wineserver_cmd" -k >/dev/null 2>&1 || true; fi
  rm -rf -- "$work"
}
trap cleanup EXIT

# The key book of the round trips: one master key added through the key menu.
key_script=$'A\n1\nllave\nuno\ndos\ntres\ncuatro\ncinco\nseis\nsiete\nocho\nnueve\ndiez\n56789.12345\n3.14\nS\n'

# check_program NAME RUNNER... : runs the program (the last words of RUNNER
# name it) in a fresh folder and checks its outputs and exit codes.
check_program() {
  local name="$1"
  shift
  local run=("$@")
  local dir="$work/run-$name"
  mkdir -p "$dir"
  local out code
  out="$(cd "$dir" && "${run[@]}" --version </dev/null 2>/dev/null | tr -d '\r')" || true
  [[ "$out" == "tarvosen $version" ]] || fail "$name: --version wrote [$out]"
  code=0
  out="$(cd "$dir" && printf '\n\n' | "${run[@]}" -h 2>/dev/null | tr -d '\r')" || code=$?
  ((code == 0)) || fail "$name: -h ended with $code"
  [[ "$(head -n 1 <<<"$out")" == "Comprobacion de integridad: ejecutable correcto" ]] ||
    fail "$name: the self-check does not find the program sealed: $(head -n 1 <<<"$out")"
  grep -qx "ARGUMENTOS:" <<<"$out" || fail "$name: -h shows no help page"
  [[ -z "$(ls -A "$dir")" ]] || fail "$name: --version or -h made files: $(ls -A "$dir")"

  code=0
  (cd "$dir" && printf '%s' "$key_script" | "${run[@]}" libro.key >/dev/null 2>&1) || code=$?
  ((code == 6)) || fail "$name: the key menu ended with $code"
  head -c 300000 /dev/urandom >"$dir/origen.bin"
  code=0
  (cd "$dir" && "${run[@]}" libro.key 1 c origen.bin cifrado.bin </dev/null >cifrado.log 2>&1) || code=$?
  ((code == 4)) || fail "$name: batch encoding ended with $code"
  code=0
  (cd "$dir" && "${run[@]}" libro.key 1 d cifrado.bin vuelta.bin </dev/null >vuelta.log 2>&1) || code=$?
  ((code == 3)) || fail "$name: batch decoding ended with $code"
  cmp -s "$dir/origen.bin" "$dir/vuelta.bin" || fail "$name: the round trip did not give the file back"
  if cmp -s "$dir/origen.bin" "$dir/cifrado.bin"; then fail "$name: the encoded file equals the source"; fi
  echo "check-packages: $name: version, sealed help and batch round trip checked"
}

# check_linux_hardening FILE: a position-independent executable, bound at
# start with a read-only relocation table, no executable stack, stack
# canaries and the checked forms of the string and memory functions.
check_linux_hardening() {
  local exe="$1" what="$2"
  [[ "$(readelf -hW "$exe" | sed -n 's/^ *Type: *\([A-Z]*\).*/\1/p')" == DYN ]] ||
    fail "$what is not a position-independent executable"
  readelf -dW "$exe" | grep -Eq '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW' ||
    fail "$what is not bound at start (-z now)"
  readelf -lW "$exe" | grep -q 'GNU_RELRO' || fail "$what has no read-only relocations (-z relro)"
  local stack
  stack="$(readelf -lW "$exe" | grep 'GNU_STACK' || true)"
  [[ -n "$stack" && "$stack" != *E* ]] || fail "$what has an executable stack: [$stack]"
  local symbols
  symbols="$(readelf -sW --dyn-syms "$exe")"
  grep -q '__stack_chk_fail' <<<"$symbols" || fail "$what has no stack protector"
  grep -Eq '__[a-z]+_chk' <<<"$symbols" || fail "$what calls no checked (fortified) function"
  if command -v hardening-check >/dev/null; then
    hardening-check --quiet "$exe" >/dev/null || fail "hardening-check refuses $what"
  fi
}

# --- Debian package ----------------------------------------------------------
if command -v lintian >/dev/null; then
  lintian --fail-on error,warning "$deb" 2>/dev/null || fail "lintian finds errors or warnings in $deb"
  tags="$(lintian -I --pedantic "$deb" 2>/dev/null || true)"
  if grep -q 'hardening' <<<"$tags"; then
    fail "lintian finds hardening tags: $(grep 'hardening' <<<"$tags" | tr '\n' ' ')"
  fi
else
  echo "check-packages: lintian is not installed; the Debian package is not linted"
fi
depends="$(dpkg-deb -f "$deb" Depends)"
grep -q 'libc6 (>= ' <<<"$depends" || fail "the Debian package has no libc6 dependency: [$depends]"
mkdir -p "$work/deb"
dpkg -x "$deb" "$work/deb"
for f in usr/bin/tarvosen usr/share/man/man1/tarvosen.1.gz usr/share/man/es/man1/tarvosen.1.gz \
  usr/share/doc/tarvosen/README.md usr/share/doc/tarvosen/copyright \
  usr/share/doc/tarvosen/changelog.gz; do
  [[ -f "$work/deb/$f" ]] || fail "the Debian package lacks /$f"
done
zcat "$work/deb/usr/share/man/es/man1/tarvosen.1.gz" | grep -q '^\.SH PAR' ||
  fail "the Spanish manual page is not the Spanish one"
copyright="$work/deb/usr/share/doc/tarvosen/copyright"
if [[ -f "$copyright" ]]; then
  head -n 1 "$copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' ||
    fail "the copyright file is not in the machine-readable format"
  grep -q '^License: Expat$' "$copyright" && grep -q 'MIT' "$copyright" ||
    fail "the copyright file does not name the MIT (Expat) licence"
fi
[[ ! -e "$work/deb/usr/share/lintian" ]] || fail "the Debian package still carries a lintian override"
check_linux_hardening "$work/deb/usr/bin/tarvosen" "the Debian program"
check_program deb "$work/deb/usr/bin/tarvosen"

# --- tar.gz --------------------------------------------------------------------
mkdir -p "$work/tar"
tar -xzf "$tarball" -C "$work/tar"
top="$work/tar/tarvosen-$version-linux-x86_64"
for f in bin/tarvosen share/man/man1/tarvosen.1.gz share/man/es/man1/tarvosen.1.gz README.md LICENSE; do
  [[ -f "$top/$f" ]] || fail "the tar.gz lacks $f"
done
[[ ! -f "$top/LICENSE" ]] || cmp -s "$top/LICENSE" "$here/LICENSE" || fail "the tar.gz's LICENSE is not the licence"
check_program tar.gz "$top/bin/tarvosen"

# --- Windows zip -----------------------------------------------------------------
mkdir -p "$work/zip"
unzip -q "$zipfile" -d "$work/zip"
top="$work/zip/tarvosen-$version-windows-x86_64"
[[ -f "$top/tarvosen.exe" && -f "$top/LEEME.txt" && -f "$top/LICENSE.txt" ]] ||
  fail "the zip lacks tarvosen.exe, LEEME.txt or LICENSE.txt"
if [[ -f "$top/LICENSE.txt" ]]; then
  tr -d '\r' <"$top/LICENSE.txt" | cmp -s - "$here/LICENSE" || fail "the zip's LICENSE.txt is not the licence"
fi
leeme="$top/LEEME.txt"
if [[ -f "$leeme" ]]; then
  # Every line ends in CR LF; the text is Windows-1252 (the n with tilde is
  # 0xF1) and holds no UTF-8 sequence.
  [[ "$(tr -cd '\n' <"$leeme" | wc -c)" == "$(grep -c $'\r$' "$leeme")" ]] ||
    fail "LEEME.txt has lines without CR LF"
  LC_ALL=C grep -q $'espa\xf1ol' "$leeme" || fail "LEEME.txt has no n with tilde as 0xF1"
  if LC_ALL=C grep -q $'\xc3[\x80-\xbf]' "$leeme"; then fail "LEEME.txt holds UTF-8 sequences"; fi
  iconv -f WINDOWS-1252 -t UTF-8 "$leeme" | grep -q "PARÁMETROS" || fail "LEEME.txt lacks its parameters"
  # A guide for Windows: at most 80 columns (one byte is one column in
  # Windows-1252), no manual-page leftovers, and what a new user needs.
  wide="$(tr -d '\r' <"$leeme" | LC_ALL=C awk 'length($0) > 80 { print NR": "length($0) }')"
  [[ -z "$wide" ]] || fail "LEEME.txt has lines over 80 columns: $(tr '\n' ' ' <<<"$wide")"
  if LC_ALL=C grep -Eq '\<man\>|TARVOSEN\(1\)' "$leeme"; then fail "LEEME.txt speaks of manual pages"; fi
  for topic in 'Extraer todo' 'cmd' 'tarvosen.exe /?' 'DOBLE CLIC' 'DESINSTALAR' 'CÓDIGOS DE SALIDA' \
    'página de códigos 1252' 'qvt01.qvt'; do
    iconv -f WINDOWS-1252 -t UTF-8 "$leeme" | grep -qF -- "$topic" || fail "LEEME.txt lacks [$topic]"
  done
fi
if command -v x86_64-w64-mingw32-objdump >/dev/null; then
  # Address randomisation (also above 4 GiB) and a non-executable data section.
  characteristics="$(x86_64-w64-mingw32-objdump -p "$top/tarvosen.exe" | sed -n '/^DllCharacteristics/,/^[A-Z]/p')"
  for flag in HIGH_ENTROPY_VA DYNAMIC_BASE NX_COMPAT; do
    grep -q "$flag" <<<"$characteristics" || fail "tarvosen.exe lacks $flag"
  done
  dlls="$(x86_64-w64-mingw32-objdump -p "$top/tarvosen.exe" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z')"
  if grep -qvE '^(kernel32|msvcrt|advapi32|user32|shell32|ws2_32)\.dll$' <<<"$dlls"; then
    fail "tarvosen.exe needs DLLs that Windows does not have: $(tr '\n' ' ' <<<"$dlls")"
  fi
fi
wine_cmd="$(command -v wine || true)"
[[ -n "$wine_cmd" ]] || { [[ -x /usr/lib/wine/wine64 ]] && wine_cmd=/usr/lib/wine/wine64; }
if [[ -n "$wine_cmd" ]]; then
  export WINEPREFIX="$work/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  wineserver_cmd="$(command -v wineserver || echo /usr/lib/wine/wineserver64)"
  timeout 180 wineboot -i >/dev/null 2>&1 || fail "the Wine prefix could not be made"
  "$wineserver_cmd" -p >/dev/null 2>&1 || true
  check_program zip "$wine_cmd" "$top/tarvosen.exe"
else
  fail "Wine is not installed; the Windows program cannot be run"
fi

if ((failures)); then
  echo "check-packages: $failures failures"
  exit 1
fi
echo "check-packages: the .deb, the tar.gz and the zip of tarvosen $version hold"
