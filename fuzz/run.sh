#!/usr/bin/env bash
# Builds the DICOM fuzz target with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)
# and runs it for a bounded time (seconds, default 60) from the seed corpus. Exits non-zero when
# the fuzzer finds a crash, a leak or undefined behaviour.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-60}"
build="${ORVO_FUZZ_BUILD:-$top/build-fuzz}"
mkdir -p "$build/corpus" "$build/seeds"
flags=(-std=c++17 -g -O1 -fno-omit-frame-pointer -I"$top/include" -I"$top/src" -isystem /usr/include/opencv4)
clang++ "${flags[@]}" -o "$build/make_seeds" "$top/fuzz/make_seeds.cpp"
"$build/make_seeds" "$build/seeds"
clang++ "${flags[@]}" -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -o "$build/dicom_fuzz" "$top/fuzz/dicom_fuzz.cpp" "$top/src/io/dicom.cpp" "$top"/src/frame/*.cpp \
  "$top/src/volume/volume.cpp" -lopencv_core
cd "$build"
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ASAN_OPTIONS=detect_leaks=1 \
  ./dicom_fuzz -max_total_time="$seconds" -max_len=8192 -rss_limit_mb=2048 -print_final_stats=1 \
  corpus seeds 2>&1 | tail -n 25
status="${PIPESTATUS[0]}"
exit "$status"
