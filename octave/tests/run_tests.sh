#!/usr/bin/env bash
# Installs a built liborvo_core into a scratch prefix, makes the Octave package's tarball,
# installs it with `pkg install` (building its gateways against the installed library) and
# runs, with octave-cli: the %!test blocks of every function file, the gateway checks against
# Octave's own computations, and the cluster test (three octave-parallel servers on loopback).
#
#   bash run_tests.sh BUILD_DIR WORK_DIR SAMPLES_DIR MODELS_DIR [PART]
#
# PART is "functions", "gateways", "cluster" or "leaks" (leak_exercise.m under valgrind's
# memcheck) to run one part only (default: all four).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
top="$(cd "$here/../.." && pwd)"
build="${1:?usage: run_tests.sh BUILD_DIR WORK_DIR SAMPLES_DIR MODELS_DIR [PART]}"
work="${2:?work folder}"
samples="${3:?samples folder}"
models="${4:?models folder}"
part="${5:-all}"
build="$(cd "$build" && pwd)"
rm -rf "$work" && mkdir -p "$work/data"
cmake --install "$build" --prefix "$work/prefix" > "$work/install.log"
ORVO_LIBRARY_PREFIX="$work/prefix" bash "$top/scripts/octave-package.sh" "$work/dist" "$work/pkg" > "$work/package.log" 2>&1 \
  || { cat "$work/package.log"; exit 1; }
tail -n 1 "$work/package.log"
export ORVO_PKG_LIST="$work/pkg/octave_packages" ORVO_SAMPLES="$samples" ORVO_MODELS="$models" ORVO_WORK="$work/data"
cd "$work"
run() { octave-cli --norc --no-history --no-window-system "$@" < /dev/null; }
status=0
if [ "$part" = all ] || [ "$part" = functions ]; then
  run "$here/run_package_tests.m" || status=1
fi
if [ "$part" = all ] || [ "$part" = gateways ]; then
  run "$here/test_gateways.m" || status=1
fi
if [ "$part" = all ] || [ "$part" = leaks ]; then
  bash "$here/leak_check.sh" "$ORVO_PKG_LIST" "$models" "$work/valgrind.log" || status=1
fi
if [ "$part" = all ] || [ "$part" = cluster ]; then
  # The servers run as `nobody`: they get their own copy of the library, the package and the
  # example in a scratch folder every user can read, wherever this checkout lives.
  shared="$(mktemp -d /tmp/orvo-cluster.XXXXXX)"
  chmod 755 "$shared"
  trap 'bash "$here/cluster_servers.sh" stop "$shared/servers"; rm -rf "$shared"' EXIT
  cmake --install "$build" --prefix "$shared/prefix" > "$shared/install.log"
  ORVO_LIBRARY_PREFIX="$shared/prefix" bash "$top/scripts/octave-package.sh" "$shared/dist" "$shared/pkg" \
    > "$shared/package.log" 2>&1 || { cat "$shared/package.log"; exit 1; }
  cp -r "$top/examples/octave" "$shared/examples"
  chmod -R a+rX "$shared"
  hosts="$(bash "$here/cluster_servers.sh" start "$shared/servers")"
  echo "servers: $hosts"
  (cd "$shared" && ORVO_PKG_LIST="$shared/pkg/octave_packages" ORVO_CLUSTER_HOSTS="$hosts" \
     ORVO_EXAMPLES="$shared/examples" run "$here/test_cluster.m") || status=1
  bash "$here/cluster_servers.sh" stop "$shared/servers"
  rm -rf "$shared"
  trap - EXIT
fi
exit "$status"
