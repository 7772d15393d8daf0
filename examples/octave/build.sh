#!/usr/bin/env bash
# Builds the Octave gateways of this folder with `mkoctfile --mex` against an installed
# liborvo_core, which it finds through pkg-config (orvo_core.pc).
#
#   bash build.sh OUT_DIR [PREFIX]
#
# OUT_DIR receives one .mex file per gateway; add it to Octave's path with addpath(OUT_DIR).
# PREFIX, when given, is where the library was installed (cmake --install ... --prefix PREFIX):
# its pkg-config file is used and the gateways find the library there at run time. Without it,
# pkg-config searches its usual places (set PKG_CONFIG_PATH for others).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
out="${1:?usage: build.sh OUT_DIR [PREFIX]}"
prefix="${2:-}"
mkdir -p "$out"

pc=(pkg-config)
if [ -n "$prefix" ]; then
  libdir_guess="$(ls -d "$prefix"/lib*/pkgconfig 2>/dev/null | head -n 1)"
  export PKG_CONFIG_PATH="${libdir_guess}${PKG_CONFIG_PATH:+:$PKG_CONFIG_PATH}"
  pc+=(--define-variable=prefix="$prefix")
fi
read -r -a cflags <<< "$("${pc[@]}" --cflags orvo_core)"
read -r -a libs <<< "$("${pc[@]}" --libs orvo_core)"
libdir="$("${pc[@]}" --variable=libdir orvo_core)"

header="$("${pc[@]}" --variable=includedir orvo_core)/orvo_core.h"

# Each gateway and the library function it calls. A gateway whose function the installed
# header does not declare (a library built without it) is left out and reported.
gateways=(orvo_imread:orvo_decode_image orvo_gaussblur:orvo_gaussian_blur_image
          orvo_conncomp:orvo_connected_components orvo_labelvol:orvo_label_volume
          orvo_dicomread:orvo_read_dicom)

# The gateways are plain C99 that sees only the library's public header and Octave's mex.h.
export CFLAGS="-std=c99 -O2 -Wall -Wextra -Wno-unused-parameter -Werror"
objects="$(mktemp -d)"
trap 'rm -rf "$objects"' EXIT
built=()
for entry in "${gateways[@]}"; do
  gateway="${entry%%:*}"; function="${entry#*:}"
  if ! grep -q "ORVO_API int $function(" "$header"; then
    echo "not built: $gateway ($function is not declared in $header)"
    continue
  fi
  (cd "$objects" && mkoctfile --mex "${cflags[@]}" -o "$out/$gateway.mex" "$here/$gateway.c" "$here/orvo_mex.c" \
     "${libs[@]}" "-Wl,-rpath,$libdir")
  built+=("$gateway")
done
echo "built into $out: ${built[*]}"
