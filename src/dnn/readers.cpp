// Model type -> reader. Only ONNX and TFLite graphs are taken, whatever other readers the OpenCV
// build carries: a TensorFlow or Caffe file is refused even under the automatic type.
#include "dnn/readers.hpp"

namespace orvo::dnn {

namespace {

// The text after the last '.', compared as OpenCV compares it (case-sensitive).
std::string extension_of(const std::string& file)
{
    const size_t dot = file.rfind('.');
    return dot == std::string::npos ? std::string() : file.substr(dot + 1);
}

}  // namespace

void no_reader_for(const std::string& model, const std::string& config)
{
    throw cv::Exception(cv::Error::StsError,
                        "Cannot determine an origin framework of files: " + model +
                            (config.empty() ? std::string() : ", " + config),
                        "readNet", "dnn/readers.cpp", __LINE__);
}

cv::dnn::Net read_network(const std::string& model, const std::string& config, int model_type,
                          std::string& default_output)
{
    default_output.clear();
    if (model_type == 4) return cv::dnn::readNetFromONNX(model);
    if (model_type == 6) return read_tflite_network(model, config, default_output);
    const std::string ext = extension_of(model);
    if (ext == "onnx") return cv::dnn::readNetFromONNX(model);
    if (ext == "tflite") return read_tflite_network(model, config, default_output);
    no_reader_for(model, config);
}

}  // namespace orvo::dnn
