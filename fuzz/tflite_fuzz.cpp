// libFuzzer target of the TFLite reader and network builder: any byte string as the content of
// a model file. Every input must end in a network or in a refusal with a text, and every constant
// the reader hands out must lie inside the input or in a block of its own made at load.
#include "dnn/tflite_model.hpp"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    namespace tflite = orvo::dnn::tflite;
    try {
        const tflite::Model model = tflite::parse(data, size);
        for (const tflite::Tensor& t : model.tensors) {
            if (!t.data) continue;
            if (t.owned) {
                // A constant made at load (a folded DEQUANTIZE or DENSIFY) is its own block.
                if (t.data != t.owned->data() || t.bytes != t.owned->size()) std::abort();
            } else if (t.data < data || t.bytes > size || t.data + t.bytes > data + size) {
                std::abort();
            }
            if (t.bytes == 0) continue;
            // Touch the first and last byte so that a wrong span shows under AddressSanitizer.
            volatile uint8_t sink = t.data[0];
            sink = t.data[t.bytes - 1];
            (void)sink;
        }
        cv::dnn::Net net = tflite::build(model);
        (void)net;
    } catch (const tflite::Error& e) {
        if (e.what()[0] == '\0') std::abort();
    } catch (const cv::Exception&) {
        // OpenCV refused a layer description built from the file's values.
    }
    return 0;
}
