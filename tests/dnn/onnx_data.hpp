// Debian's ONNX test models: their paths, a reader for the float tensors stored beside them, and
// the conversions between such a tensor and the interface's planar images.
#pragma once

#include "test_support.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace orvo_test {

// A float tensor read from a serialized TensorProto file.
struct Tensor {
    std::vector<int64_t> dims;  // outermost first
    std::vector<float> values;  // row-major
};

// Reads dims and float values (raw_data or float_data); fails the test on anything else.
Tensor read_tensor(const std::string& file);

// <package data>/<name>/model.onnx and the input / expected output of its first data set.
std::string onnx_model(const std::string& name);
std::string onnx_input(const std::string& name);
std::string onnx_output(const std::string& name);

// Sample 0 of an N x C x H x W tensor as an H x W image with C planes, plane c holding channel c
// (forwarded with swap_rb set, which hands the network the planes in their interface order).
// depth is 5 (float32) or 6 (float64).
InputImage image_from_sample(const Tensor& t, int depth = 5);

// The first sample of a tensor (all values when the batch is 1) and its dims with batch 1.
std::vector<float> first_sample(const Tensor& t);
std::vector<int64_t> single_batch_dims(const Tensor& t);

}  // namespace orvo_test
