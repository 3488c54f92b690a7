#!/usr/bin/env bash
# Builds tarvosen and runs every test: the release build, the address and
# undefined-behaviour sanitizer build, and the Windows cross build.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
cd "$here"
tools/install-deps.sh
jobs=$(nproc)

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/release
ctest --test-dir build/release --output-on-failure -j "$jobs"

cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTARVOSEN_SANITIZE=ON
cmake --build build/sanitize
ctest --test-dir build/sanitize --output-on-failure -j "$jobs"

cmake -S . -B build/windows -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DTARVOSEN_TESTS=OFF \
  -DTARVOSEN_SEAL_TOOL="$here/build/release/tools/tarvosen_seal"
cmake --build build/windows

# The same end-to-end cases against the Windows executable under Wine.
tools/wine-e2e.sh build/windows/shell/tarvosen.exe tests/e2e/cases build/release/tests/e2e/tarvosen_e2e
# Key books and encoded files made by one build serve the other.
tools/cross-platform-e2e.sh build/release/shell/tarvosen build/windows/shell/tarvosen.exe

# libFuzzer targets in a separate clang build, each run for a bounded time
# from its seed corpus; any crash, leak or timeout fails the test command.
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++-14 -DTARVOSEN_FUZZ=ON -DTARVOSEN_TESTS=OFF \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
cmake --build build/fuzz --target fuzzers
fuzz/run-fuzzers.sh build/fuzz "${TARVOSEN_FUZZ_SECONDS:-25}"
