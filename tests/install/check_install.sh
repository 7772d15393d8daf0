#!/usr/bin/env bash
# Installs the built library into a scratch prefix, then builds and runs the C example twice
# against the installed files only: through find_package in a separate CMake project and, after
# the prefix has been moved, through pkg-config from a Makefile.
set -euo pipefail
build="$1"; source_dir="$2"; work="$3"
rm -rf "$work" && mkdir -p "$work"
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" > "$work/install.log"
lib="$(ls -d "$prefix"/lib*/ | head -n 1)"
test -L "$lib/liborvo_core.so" && test -L "$lib/liborvo_core.so.0"
readelf -d "$lib/liborvo_core.so" | grep -q 'SONAME.*liborvo_core.so.0'
test -f "$prefix/include/orvo_core.h"

cmake -S "$source_dir/tests/install" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$prefix" \
  -DEXAMPLE_SOURCE="$source_dir/examples/blur_example.c" -DCMAKE_BUILD_TYPE=Release > "$work/consumer.log"
cmake --build "$work/consumer" >> "$work/consumer.log"
LD_LIBRARY_PATH="$lib" "$work/consumer/consumer_example"

# pkg-config, as a Makefile consumer uses it: the installed file alone must lead to this prefix,
# which is not the configure-time one, and still does once the whole tree has been moved.
moved="$work/moved"
mv "$prefix" "$moved"
lib="$moved/${lib#"$prefix"/}"
export PKG_CONFIG_PATH="$lib/pkgconfig"
includedir="$(realpath "$(pkg-config --variable=includedir orvo_core)")"
libdir="$(realpath "$(pkg-config --variable=libdir orvo_core)")"
if [[ "$includedir" != "$moved/include" || "$libdir" != "$(realpath "$lib")" ]]; then
  echo "pkg-config leads to $includedir and $libdir, not into the installed prefix $moved" >&2
  exit 1
fi
mkdir -p "$work/makefile"
make -s -C "$work/makefile" -f "$source_dir/tests/install/Makefile" EXAMPLE_SOURCE="$source_dir/examples/blur_example.c"
LD_LIBRARY_PATH="$libdir" "$work/makefile/pc_example"
