#!/usr/bin/env bash
# Installs the built library into a scratch prefix, then builds and runs the C example twice
# against the installed files only: through find_package in a separate CMake project and
# through pkg-config.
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

export PKG_CONFIG_PATH="$lib/pkgconfig"
cc -std=c99 -o "$work/pc_example" "$source_dir/examples/blur_example.c" $(pkg-config --define-variable=prefix="$prefix" --cflags --libs orvo_core)
LD_LIBRARY_PATH="$lib" "$work/pc_example"
