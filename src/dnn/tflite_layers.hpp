// The library's own OpenCV layers for TFLite operators whose exact semantics OpenCV's layers do
// not give: resizes with TFLite's sampling rules, depth/space rearrangements, transposed
// convolutions with TFLite's padding, strided slices, broadcasting binary operations and the
// quantization grid of int8/uint8/int16 tensors. Each works on float32 blobs in whatever axis
// order the builder hands it; the builder sets each layer's geometry from the file.
#pragma once

#include <string>

namespace orvo::dnn::tflite {

// Layer type names, registered with OpenCV's layer factory by register_layers().
constexpr const char* resize_layer = "TFLiteResize";
constexpr const char* depth_to_space_layer = "TFLiteDepthToSpace";
constexpr const char* space_to_depth_layer = "TFLiteSpaceToDepth";
constexpr const char* transpose_conv_layer = "TFLiteTransposeConv";
constexpr const char* strided_slice_layer = "TFLiteStridedSlice";
constexpr const char* binary_layer = "TFLiteBinary";
constexpr const char* quantize_layer = "TFLiteQuantize";

// Registers the layers once per process (later calls do nothing). Called before a network that
// uses them is built.
void register_layers();

}  // namespace orvo::dnn::tflite
