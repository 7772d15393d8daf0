#!/usr/bin/env bash
# Installs what is needed, builds the library in release form and runs the C example.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$top/scripts/install-deps.sh"
build="${ORVO_BUILD:-$top/build}"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DORVO_BUILD_TESTS=OFF
cmake --build "$build" -j "$(nproc)"
"$build/examples/orvo_example"
