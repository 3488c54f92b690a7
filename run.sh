#!/usr/bin/env bash
# Builds tarvosen (Release) and starts it with the given parameters. Needs
# only a compiler, CMake and Ninja; installs them when they are missing.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/tools/install-deps.sh" build >&2
cmake -S "$here" -B "$here/build/run" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DTARVOSEN_TESTS=OFF >/dev/null
cmake --build "$here/build/run" --target tarvosen >&2
exec "$here/build/run/shell/tarvosen" "$@"
