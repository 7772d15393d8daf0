#!/usr/bin/env bash
# Fails while the Octave package falls behind the library's header: every function the header
# declares must have a row in the package README's library-to-Octave table, every row must name
# a function the header declares, every library function of the table must be called by a
# gateway, and every Octave function a row names must be listed in INDEX and have its file.
# Only release functions (orvo_free_*, orvo_dnn_free_tensor) may say that the gateways release
# their blocks.
#
#   bash check_coverage.sh TOP_OF_SOURCE_TREE
set -euo pipefail
top="${1:?usage: check_coverage.sh TOP_OF_SOURCE_TREE}"
header="$top/include/orvo_core.h"
readme="$top/octave/README.md"
index="$top/octave/INDEX"
released="released by the gateways before they return or raise"

# The functions the header declares: the first name after ORVO_API followed by "(".
declared="$(tr '\n' ' ' < "$header" | grep -oE 'ORVO_API[^;(]*\(' | grep -oE 'orvo_[A-Za-z0-9_]+ *\($' |
            tr -d ' (' | sort -u)"
# The table's rows: | `library_function` | Octave functions or the release text |
rows="$(grep -E '^\| `orvo_[A-Za-z0-9_]+` \|' "$readme" || true)"
listed="$(printf '%s\n' "$rows" | sed -E 's/^\| `([^`]+)`.*/\1/' | sort -u)"
indexed="$(grep -oE '^ +orvo_[A-Za-z0-9_]+' "$index" | tr -d ' ' | sort -u)"
gateways="$(cat "$top"/octave/src/*.c)"

passed=0
failed=0
fail() { echo "coverage: $*"; failed=$((failed + 1)); }

[ -n "$declared" ] || fail "no function found in $header"
for name in $declared; do
  if ! grep -qxF "$name" <<< "$listed"; then
    fail "$name is declared in the header but has no row in octave/README.md"
  else
    passed=$((passed + 1))
  fi
done
for name in $listed; do
  grep -qxF "$name" <<< "$declared" || fail "octave/README.md lists $name, which the header does not declare"
done
while IFS= read -r row; do
  [ -n "$row" ] || continue
  name="$(sed -E 's/^\| `([^`]+)`.*/\1/' <<< "$row")"
  octave_side="$(sed -E 's/^\| `[^`]+` \| (.*) \|$/\1/' <<< "$row")"
  if [ "$octave_side" = "$released" ]; then
    [[ "$name" == *_free_* ]] || fail "$name is not a release function, yet its row names no Octave function"
    continue
  fi
  grep -qwF "$name" <<< "$gateways" || fail "$name has a row but no gateway calls it"
  functions="$(grep -oE '`orvo_[A-Za-z0-9_]+`' <<< "$octave_side" | tr -d '`' || true)"
  [ -n "$functions" ] || fail "the row of $name names no Octave function"
  for f in $functions; do
    grep -qxF "$f" <<< "$indexed" || fail "$f (for $name) is not listed in INDEX"
    [ -f "$top/octave/inst/$f.m" ] || fail "$f (for $name) has no file octave/inst/$f.m"
  done
done <<< "$rows"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
