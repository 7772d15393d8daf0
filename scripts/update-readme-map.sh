#!/usr/bin/env bash
# Rewrites the line anchors of the README's function map from the header's section headings.
#
# A header section opens with a banner of three lines:
#     /* ====...==== */
#     /* Heading text          */
#     /* ====...==== */
# and a README link [Heading text](include/orvo_core.h#L<n>) points at the banner's first line.
# The link text names the section, so only the number is rewritten.
#
#   bash scripts/update-readme-map.sh            rewrite README.md in place
#   bash scripts/update-readme-map.sh --check    change nothing; exit 1 and list what is out of
#                                                date when an anchor has drifted, a link names no
#                                                section, or a section has no link
# A second argument names another checkout (default: the one holding this script).
set -euo pipefail

mode=write
if [[ "${1:-}" == "--check" ]]; then
  mode=check
  shift
fi
top="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
header="$top/include/orvo_core.h"
readme="$top/README.md"
for file in "$header" "$readme"; do
  [[ -r "$file" ]] || { echo "update-readme-map: cannot read $file" >&2; exit 2; }
done

generated="$(mktemp)"
problems="$(mktemp)"
drift="$(mktemp)"
trap 'rm -f "$generated" "$problems" "$drift"' EXIT

# First file: the header, whose banners give heading -> line of the banner's first rule.
# Second file: the README, copied with every map anchor set from that table.
awk -v problems="$problems" -v drift="$drift" '
  function is_rule(line) { return line ~ /^\/\* =+ \*\/$/ }
  function heading_of(line,    text) {
    text = line
    sub(/^\/\* */, "", text)
    sub(/ *\*\/$/, "", text)
    return text
  }
  FNR == NR {
    lines[FNR] = $0
    if (FNR >= 3 && is_rule(lines[FNR]) && is_rule(lines[FNR - 2]) && !is_rule(lines[FNR - 1])) {
      name = heading_of(lines[FNR - 1])
      if (name in anchor)
        printf "header: the heading \"%s\" is used twice (lines %d and %d)\n", name, anchor[name] + 1, FNR - 1 > problems
      anchor[name] = FNR - 2
      order[++sections] = name
    }
    next
  }
  {
    out = ""
    rest = $0
    while (match(rest, /\[[^]]*\]\(include\/orvo_core\.h#L[0-9]+\)/)) {
      link = substr(rest, RSTART, RLENGTH)
      out = out substr(rest, 1, RSTART - 1)
      rest = substr(rest, RSTART + RLENGTH)
      name = link
      sub(/^\[/, "", name)
      sub(/\]\(.*$/, "", name)
      if (name in anchor) {
        linked[name] = 1
        old = link
        sub(/^.*#L/, "", old)
        sub(/\)$/, "", old)
        if (old + 0 != anchor[name])
          printf "README line %d: [%s] points at line %d, the section starts at line %d\n", FNR, name, old, anchor[name] > drift
        link = "[" name "](include/orvo_core.h#L" anchor[name] ")"
      } else {
        printf "README line %d: the link [%s] names no header section\n", FNR, name > problems
      }
      out = out link
    }
    print out rest
  }
  END {
    for (i = 1; i <= sections; i++)
      if (!(order[i] in linked))
        printf "README: the header section \"%s\" (line %d) has no row in the function map\n", order[i], anchor[order[i]] > problems
  }
' "$header" "$readme" > "$generated"

status=0
if [[ -s "$problems" ]]; then
  cat "$problems" >&2
  status=1
fi

if [[ "$mode" == check ]]; then
  if [[ -s "$drift" ]]; then
    echo "README.md: function map anchors out of date (run bash scripts/update-readme-map.sh):" >&2
    cat "$drift" >&2
    status=1
  fi
  if [[ $status -eq 0 ]]; then
    echo "README function map: every anchor matches its header section"
  fi
  exit $status
fi

if ! cmp -s "$readme" "$generated"; then
  cat "$generated" > "$readme"
  echo "README.md: function map anchors rewritten"
else
  echo "README.md: function map anchors already up to date"
fi
exit $status
