#!/usr/bin/env bash
# Runs leak_exercise.m under valgrind's memcheck against an installed package and fails when
# a block lost for good was allocated under liborvo_core or one of the package's gateways.
#
#   bash leak_check.sh PKG_LIST MODELS_DIR LOG_FILE
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
list="${1:?usage: leak_check.sh PKG_LIST MODELS_DIR LOG_FILE}"
models="${2:?models folder}"
log="${3:?log file}"
# Follow any child process (one log each) and keep the symbols of the gateways and the library,
# which Octave unloads before valgrind reports the leaks at exit.
rm -f "$log".[0-9]*
ORVO_PKG_LIST="$list" ORVO_MODELS="$models" valgrind --tool=memcheck --trace-children=yes --keep-debuginfo=yes --leak-check=full \
  --show-leak-kinds=definite,indirect --num-callers=40 --log-file="$log.%p" \
  octave-cli --norc --no-history --no-window-system "$here/leak_exercise.m" < /dev/null > "$log.out" 2>&1
cat "$log".[0-9]* > "$log"
if ! grep -q "exercise finished" "$log.out"; then
  cat "$log.out"
  echo "leak check: the exercise did not finish"
  echo "0 passed, 1 failed"
  exit 1
fi
# Loss records run from "... are definitely/indirectly lost" to the next blank line.
ours="$(awk '/are (definitely|indirectly) lost/ {record = $0; keep = 1; next}
             keep && /^==[0-9]+== *$/ {if (record ~ /liborvo_core|__orvo_|orvo_mex/) print record; keep = 0; next}
             keep {record = record "\n" $0}' "$log")"
grep -E "definitely lost:|indirectly lost:" "$log" | sed 's/^==[0-9]*== *//'
if [ -n "$ours" ]; then
  echo "$ours"
  echo "leak check: blocks lost under liborvo_core or the package's gateways"
  echo "0 passed, 1 failed"
  exit 1
fi
echo "leak check: no block lost under liborvo_core or the package's gateways"
echo "1 passed, 0 failed"
