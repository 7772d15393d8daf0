# The fuzz targets, sourced by fuzz/run.sh (the test command's bounded runs) and scripts/fuzz.sh
# (campaigns). Each target has a libFuzzer binary, a generated seed folder, its committed
# regression inputs in fuzz/corpus/<target>/ and a largest input length.
#
#   fuzz_build BUILD    builds every target and writes its seeds into BUILD/seeds/<target>/
#   fuzz_targets        the target names
#   fuzz_max_len NAME   the largest input libFuzzer makes for NAME
fuzz_top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

fuzz_targets() { echo dicom tflite; }

fuzz_max_len() {
  case "$1" in
    dicom) echo 8192 ;;
    tflite) echo 16384 ;;
  esac
}

fuzz_build() {
  local build="$1" top="$fuzz_top"
  local flags=(-std=c++17 -g -O1 -fno-omit-frame-pointer -I"$top/include" -I"$top/src" -isystem /usr/include/opencv4)
  local fuzz_flags=(-fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)
  mkdir -p "$build/seeds/dicom" "$build/seeds/tflite"

  # The DICOM readers with the codec libraries of compressed pixel data. The codecs' own
  # encodings of small images are committed regression inputs (fuzz/corpus/dicom/), since the
  # encoders write dates and UIDs of their own into what they make.
  clang++ "${flags[@]}" -o "$build/make_dicom_seeds" "$top/fuzz/make_seeds.cpp" -lz
  "$build/make_dicom_seeds" "$build/seeds/dicom"
  clang++ "${flags[@]}" "${fuzz_flags[@]}" -o "$build/dicom_fuzz" "$top/fuzz/dicom_fuzz.cpp" \
    "$top"/src/io/dicom*.cpp "$top"/src/frame/*.cpp "$top/src/volume/volume.cpp" -lopencv_core \
    -I/usr/include/openjpeg-2.5 -lopenjp2 -lcharls -lz -ldcmjpeg -ldcmdata -lofstd -loflog

  clang++ "${flags[@]}" -o "$build/make_tflite_seeds" "$top/fuzz/make_tflite_seeds.cpp" \
    "$top/tests/dnn/tflite_writer.cpp"
  "$build/make_tflite_seeds" "$build/seeds/tflite"
  clang++ "${flags[@]}" "${fuzz_flags[@]}" -o "$build/tflite_fuzz" "$top/fuzz/tflite_fuzz.cpp" \
    "$top"/src/dnn/tflite_{format,constants,builder,ops_conv,ops_shape,ops_math,layers,names}.cpp \
    -lopencv_dnn -lopencv_core
}

# What the sanitizers do on a finding: stop with a stack trace.
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export ASAN_OPTIONS=detect_leaks=1
