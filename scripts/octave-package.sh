#!/usr/bin/env bash
# Makes the release tarball of the Octave package (octave/) and, given a prefix, installs it
# there with Octave's `pkg install`, which builds the MEX gateways against the installed
# liborvo_core found through pkg-config.
#
#   bash scripts/octave-package.sh OUT_DIR [PKG_PREFIX]
#
# OUT_DIR receives orvo-VERSION.tar.gz. With PKG_PREFIX the package is installed under it and
# listed in PKG_PREFIX/octave_packages; load it with
#   octave --eval 'pkg local_list PKG_PREFIX/octave_packages; pkg load orvo'
# Without PKG_PREFIX install the tarball yourself: pkg install orvo-VERSION.tar.gz.
#
# ORVO_LIBRARY_PREFIX, when set, is where liborvo_core was installed
# (cmake --install BUILD --prefix ORVO_LIBRARY_PREFIX): its pkg-config file is used.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="${1:?usage: octave-package.sh OUT_DIR [PKG_PREFIX]}"
pkg_prefix="${2:-}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"

version="$(sed -n 's/^Version: *//p' "$top/octave/DESCRIPTION")"
stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
mkdir "$stage/orvo"
cp "$top/octave/DESCRIPTION" "$top/octave/COPYING" "$top/octave/INDEX" "$top/octave/NEWS" "$stage/orvo/"
cp -r "$top/octave/inst" "$stage/orvo/inst"
mkdir "$stage/orvo/src"
cp "$top"/octave/src/Makefile "$top"/octave/src/*.c "$top"/octave/src/*.h "$stage/orvo/src/"
tarball="$out/orvo-$version.tar.gz"
tar -C "$stage" -czf "$tarball" orvo
echo "package: $tarball"

[ -n "$pkg_prefix" ] || exit 0

if [ -n "${ORVO_LIBRARY_PREFIX:-}" ]; then
  ORVO_LIBRARY_PREFIX="$(cd "$ORVO_LIBRARY_PREFIX" && pwd)"
  pc_dir="$(ls -d "$ORVO_LIBRARY_PREFIX"/lib*/pkgconfig 2>/dev/null | head -n 1)"
  export PKG_CONFIG_PATH="${pc_dir}${PKG_CONFIG_PATH:+:$PKG_CONFIG_PATH}"
fi
mkdir -p "$pkg_prefix"
pkg_prefix="$(cd "$pkg_prefix" && pwd)"
ORVO_PKG_PREFIX="$pkg_prefix" ORVO_TARBALL="$tarball" octave-cli --norc --no-history --no-window-system --eval '
  prefix = getenv ("ORVO_PKG_PREFIX");
  pkg ("prefix", prefix, prefix);
  pkg ("local_list", fullfile (prefix, "octave_packages"));
  pkg ("install", "-nodeps", getenv ("ORVO_TARBALL"));
  pkg ("load", "orvo");
  printf ("installed: orvo %s in %s\n", pkg ("describe", "orvo"){1}.version, fileparts (which ("orvo_imread")));
' < /dev/null
