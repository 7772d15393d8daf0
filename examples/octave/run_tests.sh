#!/usr/bin/env bash
# Installs a built liborvo_core into a scratch prefix, builds the Octave gateways against the
# installed files (build.sh) and runs test_gateways.m with octave-cli.
#
#   bash run_tests.sh BUILD_DIR WORK_DIR SAMPLES_DIR [REQUIRED_GATEWAYS...]
#
# SAMPLES_DIR holds OpenCV's sample images (Debian's opencv-doc). Gateways named after it must
# have been built; the tests of any other gateway that could not be built are reported as skipped.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="${1:?usage: run_tests.sh BUILD_DIR WORK_DIR SAMPLES_DIR [REQUIRED_GATEWAYS...]}"
work="${2:?work folder}"
samples="${3:?samples folder}"
shift 3
rm -rf "$work" && mkdir -p "$work/data"
cmake --install "$build" --prefix "$work/prefix" > "$work/install.log"
bash "$here/build.sh" "$work/mex" "$work/prefix"
cd "$work"
ORVO_MEX_DIR="$work/mex" ORVO_SAMPLES="$samples" ORVO_WORK="$work/data" ORVO_REQUIRED_GATEWAYS="$*" \
  octave-cli --norc --no-history --no-window-system "$here/test_gateways.m" < /dev/null
