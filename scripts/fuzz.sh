#!/usr/bin/env bash
# A fuzz campaign, apart from the test command: every target at once for SECONDS (default 600),
# each with JOBS parallel workers (default 4), in libFuzzer's fork mode so that a finding does not
# stop the search.
#
#   bash scripts/fuzz.sh [seconds] [jobs]
#
# The grown corpus stays in build-fuzz/campaign/<target>/ (outside the repository; the next
# campaign goes on from it). Findings (crashes, leaks, undefined behaviour, out-of-memory inputs,
# timeouts) are written to build-fuzz/findings/<target>/ and listed at the end; the script then
# exits non-zero. Minimise a finding, fix the fault, and commit the minimised input to
# fuzz/corpus/<target>/ with the fix, where the test command runs it from then on:
#
#   build-fuzz/<target>_fuzz -minimize_crash=1 -runs=20000 \
#       -exact_artifact_path=fuzz/corpus/<target>/<what-it-shows> build-fuzz/findings/<target>/<file>
set -euo pipefail
source "$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/fuzz/targets.sh"
seconds="${1:-600}"
jobs="${2:-4}"
build="${ORVO_FUZZ_BUILD:-$fuzz_top/build-fuzz}"
mkdir -p "$build"
fuzz_build "$build"

# The shared model files, when they are beside the clone, seed the TFLite target too.
mkdir -p "$build/seeds/tflite-models"
for model in "$fuzz_top"/../shared/models/*.tflite "$fuzz_top"/../shared/models/mediapipe/*.tflite; do
  if [ -f "$model" ]; then cp "$model" "$build/seeds/tflite-models/"; fi
done

pids=()
for target in $(fuzz_targets); do
  corpus="$build/campaign/$target"
  findings="$build/findings/$target"
  # A target may have no committed regression input yet (git keeps no empty folder).
  mkdir -p "$corpus" "$findings" "$fuzz_top/fuzz/corpus/$target"
  extra=("$fuzz_top/fuzz/corpus/$target" "$build/seeds/$target")
  [ "$target" = tflite ] && extra+=("$build/seeds/tflite-models")
  echo "== $target: $seconds s, $jobs jobs; corpus $corpus, findings $findings"
  (cd "$findings" && "$build/${target}_fuzz" -fork="$jobs" -ignore_crashes=1 -ignore_ooms=1 -ignore_timeouts=1 \
      -max_total_time="$seconds" -max_len="$(fuzz_max_len "$target")" -malloc_limit_mb=2048 \
      -rss_limit_mb=4096 -timeout=60 -artifact_prefix="$findings/" "$corpus" "${extra[@]}" \
      >"$build/campaign-$target.log" 2>&1) &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid" || true; done

status=0
for target in $(fuzz_targets); do
  log="$build/campaign-$target.log"
  # Fork mode's progress lines: "#<executions>: cov: ... corp: ... crash: <n> ..."
  last="$(grep -E '^#[0-9]+: cov:' "$log" | tail -n 1 || true)"
  echo "== $target: ${last:-no progress line; see $log}"
  mapfile -t found < <(find "$build/findings/$target" -maxdepth 1 -type f \
    \( -name 'crash-*' -o -name 'leak-*' -o -name 'oom-*' -o -name 'timeout-*' \) | sort)
  if [ "${#found[@]}" -gt 0 ]; then
    status=1
    echo "   ${#found[@]} finding(s):"
    printf '   %s\n' "${found[@]}"
  else
    echo "   no findings"
  fi
  # Inputs that ran over libFuzzer's slow-unit time: worth a look, but on a loaded machine the
  # time may be the machine's.
  slow="$(find "$build/findings/$target" -maxdepth 1 -type f -name 'slow-unit-*' | wc -l)"
  if [ "$slow" -gt 0 ]; then echo "   $slow slow input(s) (slow-unit-*) in $build/findings/$target"; fi
done
echo "logs: $build/campaign-<target>.log"
exit "$status"
