#!/usr/bin/env bash
# Installs what is needed, then:
#  1. a release build of the library with its packaging checks (install, find_package,
#     pkg-config, exported symbols, the C example) and the Octave package (its tarball built
#     and installed with `pkg install` against the installed library, its function tests, the
#     checks against Octave's own computations, the three-server cluster run, a leak check
#     under valgrind),
#  2. the test configuration (AddressSanitizer and UndefinedBehaviorSanitizer) with every test,
#     after the fuzz targets' deterministic runs and the concurrency test under ThreadSanitizer,
# all run through CTest.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$top/scripts/install-deps.sh"
jobs="$(nproc)"

release="${ORVO_RELEASE_BUILD:-$top/build-release}"
cmake -S "$top" -B "$release" -DCMAKE_BUILD_TYPE=Release -DORVO_BUILD_TESTS=ON -DORVO_TEST_PROGRAMS=OFF
cmake --build "$release" -j "$jobs"
(cd "$release" && ctest --output-on-failure)

build="${ORVO_TEST_BUILD:-$top/build-test}"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DORVO_SANITIZE=ON -DORVO_BUILD_TESTS=ON \
  -DORVO_TEST_PROGRAMS=ON -DCMAKE_CXX_FLAGS="-O1" -DCMAKE_C_FLAGS="-O1"
cmake --build "$build" -j "$jobs"
# The fuzz targets over their committed regression inputs, then a fixed number of runs from a
# fixed seed (the same verdict on every machine; campaigns are scripts/fuzz.sh). Before CTest,
# whose summary closes the run.
bash "$top/fuzz/run.sh" "${ORVO_FUZZ_RUNS:-500000}"
# The concurrency test under ThreadSanitizer (only that program is built in this configuration).
tsan="${ORVO_TSAN_BUILD:-$top/build-tsan}"
cmake -S "$top" -B "$tsan" -DCMAKE_BUILD_TYPE=Debug -DORVO_TSAN=ON -DORVO_BUILD_EXAMPLES=OFF \
  -DCMAKE_CXX_FLAGS="-O1" -DCMAKE_C_FLAGS="-O1"
cmake --build "$tsan" -j "$jobs" --target test_concurrency
(cd "$tsan" && ctest --output-on-failure -R '^Concurrency\.' --timeout 600)
cd "$build"
ctest --output-on-failure -j "$jobs" --timeout 900
