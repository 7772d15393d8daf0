// TFLite graphs: the file is read whole, decoded by the library's own bounds-checked reader and
// built into an OpenCV network layer by layer.
#include "dnn/readers.hpp"
#include "dnn/tflite_model.hpp"

#include <cstdint>
#include <fstream>
#include <vector>

namespace orvo::dnn {

namespace {

// FlatBuffers offsets are 32-bit: no valid file is larger.
constexpr std::streamoff largest_file = std::streamoff(1) << 31;

std::vector<uint8_t> read_file(const std::string& name)
{
    std::ifstream file(name, std::ios::binary | std::ios::ate);
    if (!file) throw tflite::Error("could not open TFLite file: " + name);
    const std::streamoff size = file.tellg();
    if (size < 0) throw tflite::Error("could not read TFLite file: " + name);
    if (size > largest_file) throw tflite::Error("TFLite file is too large: " + name);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    file.seekg(0);
    if (size > 0 && !file.read(reinterpret_cast<char*>(bytes.data()), size))
        throw tflite::Error("could not read TFLite file: " + name);
    return bytes;
}

}  // namespace

cv::dnn::Net read_tflite_network(const std::string& model, const std::string& config, std::string& default_output)
{
    // A TFLite model is one file; a configuration file has no meaning for it and is not read.
    (void)config;
    const std::vector<uint8_t> bytes = read_file(model);
    return tflite::build(tflite::parse(bytes.data(), bytes.size()), &default_output);
}

}  // namespace orvo::dnn
