#!/usr/bin/env bash
# Every function the public header declares has a comment of its own: the line right above each
# ORVO_API declaration closes a comment, so a reader who jumps to a declaration finds its rules.
set -euo pipefail
header="$1"
missing="$(awk '/^ORVO_API/ && prev !~ /\*\/[ \t]*$/ { print FILENAME ":" NR ": " $0 } { prev = $0 }' "$header")"
count="$(grep -c '^ORVO_API' "$header")"
if [[ -n "$missing" ]]; then
  echo "declarations without a comment of their own:" >&2
  echo "$missing" >&2
  exit 1
fi
echo "all $count declarations have a comment of their own"
