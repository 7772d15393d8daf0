#!/usr/bin/env bash
# Builds the benchmarks in release form and runs them.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$top/scripts/install-deps.sh"
build="${ORVO_BENCH_BUILD:-$top/build-bench}"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DORVO_BUILD_TESTS=OFF -DORVO_BUILD_BENCH=ON
cmake --build "$build" -j "$(nproc)"
for b in "$build"/bench/bench_*; do
  [ -x "$b" ] && "$b" "$@"
done
# Side-by-side comparisons with Python peers, driving the shared library through ctypes.
for p in "$top"/bench/*_peers.py; do
  if [ -f "$p" ]; then /usr/bin/python3 "$p" "$build/liborvo_core.so"; fi
done
# The Octave package against the library from C on the same data, beside octave-image.
bash "$top/bench/octave/run.sh" "$build"
