#!/usr/bin/env bash
# Builds tarvosen and runs every test, warnings treated as errors throughout:
# the Release build (-O3, the system GCC) with its CTest suite, the address
# and undefined-behaviour sanitizer build with its suite, the Windows cross
# build with the end-to-end cases and the console test under Wine, the
# cross-platform checks, the release packages and their checks, and the fuzz
# targets for a bounded time. Stops at the first failure.
#
#   ./test.sh           everything
#   ./test.sh quick     the format check, the Release build and its CTest
#                       suite only (the inner loop; one test:
#                       ctest --test-dir build/release -R NAME)
#
# TARVOSEN_JOBS sets the parallel build and test jobs (default: every CPU).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
cd "$here"
mode="${1:-all}"
case "$mode" in
  all | quick) ;;
  *) echo "usage: $0 [quick]" >&2; exit 2 ;;
esac
if [[ "$mode" == quick ]]; then tools/install-deps.sh quick; else tools/install-deps.sh test; fi
jobs="${TARVOSEN_JOBS:-$(nproc)}"
werror=-DTARVOSEN_WERROR=ON
section() { echo; echo "=== $*"; }

section "Format"
# Every source as clang-format writes it (.clang-format).
tools/check-format.sh "$here"

section "Release build and its suite"
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release "$werror"
cmake --build build/release -j "$jobs"
ctest --test-dir build/release --output-on-failure -j "$jobs" | tee build/release/ctest.log
if [[ "$mode" == quick ]]; then
  section "Summary"
  skipped=$(grep -c '(Skipped)$' build/release/ctest.log || true)
  total=$(sed -n 's/.*tests failed out of \([0-9]*\).*/\1/p' build/release/ctest.log | tail -n 1)
  echo "release suite: $((total - skipped)) passed, 0 failed, $skipped skipped"
  exit 0
fi

section "Sanitizer build and its suite"
cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTARVOSEN_SANITIZE=ON "$werror"
cmake --build build/sanitize -j "$jobs"
ctest --test-dir build/sanitize --output-on-failure -j "$jobs" | tee build/sanitize/ctest.log

section "Windows build under Wine"
cmake -S . -B build/windows -G Ninja -DCMAKE_BUILD_TYPE=Release "$werror" \
  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DTARVOSEN_TESTS=OFF \
  -DTARVOSEN_SEAL_TOOL="$here/build/release/tools/tarvosen_seal"
cmake --build build/windows -j "$jobs"
# The same end-to-end cases against the Windows executable under Wine.
tools/wine-e2e.sh build/windows/shell/tarvosen.exe tests/e2e/cases build/release/tests/e2e/tarvosen_e2e
# The cases only Windows has (its device names and the characters its names lack).
tools/wine-e2e.sh build/windows/shell/tarvosen.exe tests/e2e/windows_cases build/release/tests/e2e/tarvosen_e2e
# The kinds the Windows file layer gives entries (links, junctions, devices).
tools/wine-prefix.sh build/windows/platform/entry_kinds_windows_check.exe
# Long names given to the system in their extended-length form.
tools/wine-prefix.sh build/windows/platform/long_names_windows_check.exe
# The Windows console itself: clearing, code pages, typed Windows-1252.
tests/terminal/wine_console_test.sh build/windows/shell/tarvosen.exe
# Ctrl-C in a Wine console in stage 5 and in the last stage leaves no file.
tests/terminal/wine_interrupt_test.sh build/windows/shell/tarvosen.exe

section "Cross-platform files"
# Key books and encoded files made by one build serve the other.
tools/cross-platform-e2e.sh build/release/shell/tarvosen build/windows/shell/tarvosen.exe

section "Release packages"
# Made from the two builds above, then unpacked and run as a user would.
tools/package.sh build/release build/windows
tools/check-packages.sh dist

section "Fuzz targets"
# libFuzzer targets in a separate clang build, each run for a bounded time
# from its seed corpus; any crash, leak or timeout fails the test command.
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$werror" \
  -DCMAKE_CXX_COMPILER=clang++-14 -DTARVOSEN_FUZZ=ON -DTARVOSEN_TESTS=OFF \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
cmake --build build/fuzz --target fuzzers -j "$jobs"
fuzz/run-fuzzers.sh build/fuzz "${TARVOSEN_FUZZ_SECONDS:-25}"

section "Summary"
# One closing line for both CTest suites (any failure has stopped the script).
total=0
skipped=0
for log in build/release/ctest.log build/sanitize/ctest.log; do
  total=$((total + $(sed -n 's/.*tests failed out of \([0-9]*\).*/\1/p' "$log" | tail -n 1)))
  skipped=$((skipped + $(grep -c '(Skipped)$' "$log" || true)))
done
echo "tests: $((total - skipped)) passed, 0 failed, $skipped skipped"
