#!/usr/bin/env bash
# Installs what a fresh machine lacks for tarvosen. Debian packages only;
# does nothing when everything is present.
#
#   tools/install-deps.sh build   a compiler, CMake and Ninja: enough to build
#                                 and run the program (./run.sh)
#   tools/install-deps.sh package as build, and mingw-w64, the Debian packaging
#                                 tools and zip (tools/package.sh)
#   tools/install-deps.sh quick   as build, and what ./test.sh quick needs:
#                                 GoogleTest, tmux, clang-format, the tools of
#                                 the permission, access-list and disk-image
#                                 tests (setpriv, setfacl, mkfs.ext4, losetup)
#   tools/install-deps.sh test    everything the test command needs besides:
#                                 GoogleTest, Google Benchmark, tmux, mingw-w64,
#                                 Wine, clang with libFuzzer, the packaging
#                                 tools, lintian and GNU time (./test.sh)
set -euo pipefail
what="${1:-test}"
missing=()
command -v cmake >/dev/null || missing+=(cmake)
command -v ninja >/dev/null || missing+=(ninja-build)
command -v g++ >/dev/null || missing+=(g++)
quick_needs() {
  [ -f /usr/include/gtest/gtest.h ] || missing+=(libgtest-dev libgmock-dev)
  command -v tmux >/dev/null || missing+=(tmux)
  command -v clang-format-14 >/dev/null || missing+=(clang-format-14)
  command -v setpriv >/dev/null || missing+=(util-linux)
  command -v losetup >/dev/null || missing+=(mount)
  command -v setfacl >/dev/null || missing+=(acl)
  command -v mkfs.ext4 >/dev/null || missing+=(e2fsprogs)
}
case "$what" in
  build) ;;
  quick) quick_needs ;;
  package)
    command -v x86_64-w64-mingw32-g++-posix >/dev/null || missing+=(g++-mingw-w64-x86-64-posix)
    command -v dpkg-shlibdeps >/dev/null || missing+=(dpkg-dev)
    command -v zip >/dev/null || missing+=(zip)
    command -v groff >/dev/null || missing+=(groff-base)
    ;;
  test)
    quick_needs
    [ -f /usr/include/benchmark/benchmark.h ] || missing+=(libbenchmark-dev)
    command -v x86_64-w64-mingw32-g++-posix >/dev/null || missing+=(g++-mingw-w64-x86-64-posix)
    command -v wine >/dev/null || [ -x /usr/lib/wine/wine64 ] || missing+=(wine wine64)
    command -v clang++-14 >/dev/null || missing+=(clang-14)
    ls /usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 ||
      missing+=(libclang-rt-14-dev)
    command -v dpkg-shlibdeps >/dev/null || missing+=(dpkg-dev)
    command -v zip >/dev/null || missing+=(zip)
    command -v groff >/dev/null || missing+=(groff-base)
    command -v unzip >/dev/null || missing+=(unzip)
    command -v lintian >/dev/null || missing+=(lintian)
    [ -x /usr/bin/time ] || missing+=(time)
    ;;
  *)
    echo "usage: $0 [build|package|quick|test]" >&2
    exit 2
    ;;
esac
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}"
fi
