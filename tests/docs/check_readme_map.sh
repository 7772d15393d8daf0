#!/usr/bin/env bash
# The README's function map links each family to its header section by line number. The check
# passes on the checkout, and it must catch a drift: a copy whose header gains a line above
# "Features: matching" has to fail, naming that section.
set -euo pipefail
top="$1"
work="$2"
script="$top/scripts/update-readme-map.sh"

bash "$script" --check "$top"

rm -rf "$work"
mkdir -p "$work/include"
cp "$top/README.md" "$work/README.md"
line="$(grep -n '^/\* Features: matching ' "$top/include/orvo_core.h" | cut -d: -f1)"
awk -v at="$((line - 1))" 'NR == at { print "/* an added line */" } { print }' \
  "$top/include/orvo_core.h" > "$work/include/orvo_core.h"
if report="$(bash "$script" --check "$work" 2>&1)"; then
  echo "the check passed a header with an added line: $report" >&2
  exit 1
fi
grep -q '\[Features: matching\] points at line' <<< "$report" || {
  echo "the drift report does not name the moved section: $report" >&2
  exit 1
}
bash "$script" "$work" > /dev/null
bash "$script" --check "$work" > /dev/null
echo "drift in a copy is reported and rewritten"
