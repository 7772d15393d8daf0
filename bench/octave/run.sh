#!/usr/bin/env bash
# The Octave package benchmark: installs the benchmark build's library and the package into a
# scratch folder, builds the C peer against the installed library and runs the comparison.
#
#   bash bench/octave/run.sh BUILD_DIR [RUNS]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
top="$(cd "$here/../.." && pwd)"
build="${1:?usage: run.sh BUILD_DIR [RUNS]}"
runs="${2:-7}"
build="$(cd "$build" && pwd)"
work="$build/octave-bench"
rm -rf "$work" && mkdir -p "$work"
cmake --install "$build" --prefix "$work/prefix" > "$work/install.log"
ORVO_LIBRARY_PREFIX="$work/prefix" bash "$top/scripts/octave-package.sh" "$work/dist" "$work/pkg" > "$work/package.log" 2>&1 \
  || { cat "$work/package.log"; exit 1; }
libdir="$(dirname "$(ls "$work"/prefix/lib*/liborvo_core.so | head -n 1)")"
cc -std=c99 -O2 -Wall -Werror -o "$work/c_peer" "$here/c_peer.c" -I"$work/prefix/include" \
  -L"$libdir" -lorvo_core -Wl,-rpath,"$libdir"
export ORVO_PKG_LIST="$work/pkg/octave_packages" ORVO_C_PEER="$work/c_peer" ORVO_BENCH_DIR="$work" ORVO_RUNS="$runs"
cd "$work"
octave-cli --norc --no-history --no-window-system "$here/bench_first_call.m" < /dev/null 2>&1 | grep -v "ignoring const"
octave-cli --norc --no-history --no-window-system "$here/bench_package.m" < /dev/null 2>&1 | grep -v "ignoring const"
