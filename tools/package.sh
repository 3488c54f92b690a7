#!/usr/bin/env bash
# Builds the release packages of tarvosen into dist/:
#
#   tarvosen_<version>_amd64.deb             Debian package
#   tarvosen-<version>-linux-x86_64.tar.gz   bin/, share/man/, README.md, LICENSE
#   tarvosen-<version>-windows-x86_64.zip    tarvosen.exe, LEEME.txt, LICENSE.txt
#
#   tools/package.sh [LINUX_BUILD WINDOWS_BUILD]
#
# Without arguments both programs are built here in Release (build/package/).
# With arguments the two build folders given are used as they are (the test
# command passes its own). Every executable is stripped and then sealed again,
# so that its self-check still says "ejecutable correcto".
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"

if (($# == 0)); then
  tools/install-deps.sh package
  linux_build=build/package/linux
  windows_build=build/package/windows
  cmake -S . -B "$linux_build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVOSEN_TESTS=OFF
  cmake --build "$linux_build"
  cmake -S . -B "$windows_build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DTARVOSEN_TESTS=OFF \
    -DTARVOSEN_SEAL_TOOL="$here/$linux_build/tools/tarvosen_seal"
  cmake --build "$windows_build"
elif (($# == 2)); then
  linux_build="$1"
  windows_build="$2"
else
  echo "usage: $0 [LINUX_BUILD WINDOWS_BUILD]" >&2
  exit 2
fi

linux_exe="$linux_build/shell/tarvosen"
windows_exe="$windows_build/shell/tarvosen.exe"
seal="$linux_build/tools/tarvosen_seal"
for f in "$linux_exe" "$windows_exe" "$seal"; do
  [[ -f "$f" ]] || { echo "package: $f is missing; build it first" >&2; exit 2; }
done
for tool in dpkg-deb dpkg-shlibdeps zip iconv gzip strip x86_64-w64-mingw32-strip; do
  command -v "$tool" >/dev/null || { echo "package: $tool is missing" >&2; exit 2; }
done

# The version: the one the program reports, which CMake's project() gives it.
version="$("$linux_exe" --version | sed -n 's/^tarvosen \([0-9][0-9.]*\)$/\1/p')"
[[ -n "$version" ]] || { echo "package: no version from $linux_exe --version" >&2; exit 2; }
grep -q "^\.TH TARVOSEN 1 .*\"tarvosen $version\"" docs/tarvosen.1 ||
  { echo "package: docs/tarvosen.1 does not name version $version" >&2; exit 2; }
grep -q "^\.TH TARVOSEN 1 .*\"tarvosen $version\"" docs/tarvosen.es.1 ||
  { echo "package: docs/tarvosen.es.1 does not name version $version" >&2; exit 2; }
grep -q "^TARVOSEN $version PARA WINDOWS\$" docs/leeme.txt ||
  { echo "package: docs/leeme.txt does not name version $version" >&2; exit 2; }

# Fixed dates and modes, so the same sources give the same packages.
export SOURCE_DATE_EPOCH="${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}"
umask 022
maintainer="tarvosen maintainers <maintainers@users.noreply.c-seed-a7f41d37.example>"

stage="$(mktemp -d "${TMPDIR:-/tmp}/tarvosen-package.XXXXXXXX")"
trap 'rm -rf -- "$stage"' EXIT
mkdir -p dist

# A stripped copy of an executable, sealed again (stripping changes the file,
# so it comes before the seal).
stripped_and_sealed() { # strip-tool source destination
  cp -- "$2" "$3"
  "$1" --remove-section=.comment --remove-section=.note "$3"
  "$seal" "$3" >/dev/null
  chmod 0755 "$3"
}

gz() { gzip -9n <"$1" >"$2"; chmod 0644 "$2"; }
stamp() { find "$1" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +; }

# --- Debian package ----------------------------------------------------------
deb_root="$stage/deb"
mkdir -p "$deb_root/DEBIAN" "$deb_root/usr/bin" "$deb_root/usr/share/man/man1" \
  "$deb_root/usr/share/man/es/man1" "$deb_root/usr/share/doc/tarvosen"
stripped_and_sealed strip "$linux_exe" "$deb_root/usr/bin/tarvosen"
gz docs/tarvosen.1 "$deb_root/usr/share/man/man1/tarvosen.1.gz"
gz docs/tarvosen.es.1 "$deb_root/usr/share/man/es/man1/tarvosen.1.gz"
install -m 0644 README.md "$deb_root/usr/share/doc/tarvosen/README.md"
# The licence, in the machine-readable copyright format.
install -m 0644 docs/copyright "$deb_root/usr/share/doc/tarvosen/copyright"
{
  echo "tarvosen ($version) unstable; urgency=medium"
  echo
  echo "  * Release $version."
  echo
  echo " -- $maintainer  $(date -u -R -d "@$SOURCE_DATE_EPOCH")"
} >"$stage/changelog"
gz "$stage/changelog" "$deb_root/usr/share/doc/tarvosen/changelog.gz"

# The dependencies as dpkg-shlibdeps finds them from the linked libraries.
mkdir -p "$stage/shlibdeps/debian"
printf 'Source: tarvosen\n\nPackage: tarvosen\nArchitecture: amd64\n' \
  >"$stage/shlibdeps/debian/control"
depends="$(cd "$stage/shlibdeps" &&
  dpkg-shlibdeps -O "$deb_root/usr/bin/tarvosen" 2>/dev/null |
  sed -n 's/^shlibs:Depends=//p')"
[[ -n "$depends" ]] || { echo "package: dpkg-shlibdeps found no dependencies" >&2; exit 1; }

installed_size="$(du -k -s --apparent-size --exclude=DEBIAN "$deb_root" | cut -f1)"
cat >"$deb_root/DEBIAN/control" <<EOF
Package: tarvosen
Version: $version
Architecture: amd64
Maintainer: $maintainer
Installed-Size: $installed_size
Depends: $depends
Section: utils
Priority: optional
Description: file encryption with master keys kept in key books
 tarvosen encodes and decodes files with personal master keys kept in
 key books. Keys are chosen from a book and files are encoded or decoded
 through Spanish menus at the console, or without dialogue from the
 command line.
EOF
(cd "$deb_root" && find usr -type f -print0 | sort -z | xargs -0 md5sum) \
  >"$deb_root/DEBIAN/md5sums"
chmod 0644 "$deb_root/DEBIAN/control" "$deb_root/DEBIAN/md5sums"
find "$deb_root" -type d -exec chmod 0755 {} +
stamp "$deb_root"
deb="dist/tarvosen_${version}_amd64.deb"
dpkg-deb --root-owner-group -Zxz --build "$deb_root" "$deb" >/dev/null
echo "package: $deb"

# --- tar.gz --------------------------------------------------------------------
tar_name="tarvosen-$version-linux-x86_64"
tar_root="$stage/$tar_name"
mkdir -p "$tar_root/bin" "$tar_root/share/man/man1" "$tar_root/share/man/es/man1"
cp -p "$deb_root/usr/bin/tarvosen" "$tar_root/bin/tarvosen"
cp -p "$deb_root/usr/share/man/man1/tarvosen.1.gz" "$tar_root/share/man/man1/"
cp -p "$deb_root/usr/share/man/es/man1/tarvosen.1.gz" "$tar_root/share/man/es/man1/"
install -m 0644 README.md "$tar_root/README.md"
install -m 0644 LICENSE "$tar_root/LICENSE"
stamp "$tar_root"
tar --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$SOURCE_DATE_EPOCH" \
  -C "$stage" -cf - "$tar_name" | gzip -9n >"dist/$tar_name.tar.gz"
echo "package: dist/$tar_name.tar.gz"

# --- Windows zip -----------------------------------------------------------------
zip_name="tarvosen-$version-windows-x86_64"
zip_root="$stage/$zip_name"
mkdir -p "$zip_root"
stripped_and_sealed x86_64-w64-mingw32-strip "$windows_exe" "$zip_root/tarvosen.exe"
# LEEME.txt, the Windows guide, and LICENSE.txt in Windows-1252 with CR LF
# line ends, so that Notepad on any Windows shows them right.
for text in "docs/leeme.txt LEEME.txt" "LICENSE LICENSE.txt"; do
  set -- $text
  iconv -f UTF-8 -t WINDOWS-1252 "$1" | sed -e 's/$/\r/' >"$zip_root/$2"
  chmod 0644 "$zip_root/$2"
done
stamp "$zip_root"
rm -f "dist/$zip_name.zip"
(cd "$stage" && TZ=UTC zip -X -q -r "$here/dist/$zip_name.zip" "$zip_name")
echo "package: dist/$zip_name.zip"
