// The network readers, chosen by model type. A new file format plugs in here and nowhere else.
#pragma once

#include <opencv2/dnn.hpp>

#include <string>

namespace orvo::dnn {

// Builds a network from `model` (and `config`, which may be empty) for model type 0 (reader
// chosen from the file name), 4 (ONNX) or 6 (TFLite). `default_output` receives the name of the
// output a forward pass without a name returns (empty: OpenCV's default). Throws cv::Exception
// when no reader applies or the reader fails. The caller has already refused every other type.
cv::dnn::Net read_network(const std::string& model, const std::string& config, int model_type,
                          std::string& default_output);

// The TFLite reader (tflite_reader.cpp): the default output is the file's first output.
cv::dnn::Net read_tflite_network(const std::string& model, const std::string& config, std::string& default_output);

// OpenCV's own failure for a file no reader takes: "Cannot determine an origin framework of
// files: MODEL[, CONFIG]".
[[noreturn]] void no_reader_for(const std::string& model, const std::string& config);

}  // namespace orvo::dnn
