#!/usr/bin/env bash
# Builds tarvosen and starts it with the given parameters.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/tools/install-deps.sh" >&2
cmake -S "$here" -B "$here/build/release" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$here/build/release" --target tarvosen >&2
exec "$here/build/release/shell/tarvosen" "$@"
