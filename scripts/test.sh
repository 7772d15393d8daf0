#!/usr/bin/env bash
# Installs what is needed, builds the test configuration (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs every test through CTest.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$top/scripts/install-deps.sh"
build="${ORVO_TEST_BUILD:-$top/build-test}"
jobs="$(nproc)"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DORVO_SANITIZE=ON -DORVO_BUILD_TESTS=ON \
  -DCMAKE_CXX_FLAGS="-O1" -DCMAKE_C_FLAGS="-O1"
cmake --build "$build" -j "$jobs"
# The DICOM reader's fuzz target, for a bounded time (before CTest, whose summary closes the run).
bash "$top/fuzz/run.sh" "${ORVO_FUZZ_SECONDS:-60}"
cd "$build"
ctest --output-on-failure -j "$jobs" --timeout 900
