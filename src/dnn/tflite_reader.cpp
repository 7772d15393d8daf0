// TFLite graphs. This build has no TFLite reader yet, so a TFLite file fails the way OpenCV's
// own readNet fails for a file none of its readers takes.
#include "dnn/readers.hpp"

namespace orvo::dnn {

cv::dnn::Net read_tflite_network(const std::string& model, const std::string& config)
{
    no_reader_for(model, config);
}

}  // namespace orvo::dnn
