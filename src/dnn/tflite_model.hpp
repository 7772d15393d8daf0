// The TFLite file format as the network builder sees it: the model's one subgraph with its
// tensors, constant buffers and operators (with the options of the operators we build), decoded
// from the FlatBuffers file by a bounds-checked reader; and the builder that turns it into an
// OpenCV network.
#pragma once

#include <opencv2/dnn.hpp>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvo::dnn::tflite {

// Every failure of the reader and the builder: a corrupt file or something not supported. The
// text says which.
struct Error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Tensor element types used by the builder (the file's TensorType numbers).
enum TensorType : int { float32 = 0, int32 = 2, int64 = 4 };

// Operator codes built here (the file's BuiltinOperator numbers).
enum Op : int {
    op_add = 0,
    op_average_pool_2d = 1,
    op_concatenation = 2,
    op_conv_2d = 3,
    op_depthwise_conv_2d = 4,
    op_fully_connected = 9,
    op_logistic = 14,
    op_max_pool_2d = 17,
    op_mul = 18,
    op_relu = 19,
    op_relu_n1_to_1 = 20,
    op_relu6 = 21,
    op_reshape = 22,
    op_softmax = 25,
    op_tanh = 28,
    op_custom = 32,
    op_pad = 34,
    op_mean = 40,
};

// Fused activations (ActivationFunctionType).
enum Activation : int { act_none = 0, act_relu = 1, act_relu_n1_to_1 = 2, act_relu6 = 3, act_tanh = 4 };

struct Tensor {
    std::vector<int> shape;
    int type = 0;
    std::string name;
    bool quantized = false;       // scales or zero points present
    const uint8_t* data = nullptr;  // constant contents (into the file's bytes); NULL otherwise
    uint64_t bytes = 0;
};

// The options of the operators built here, with the file format's defaults.
struct Options {
    int padding = 0;  // 0 SAME, 1 VALID
    int stride_w = 0, stride_h = 0;
    int dilation_w = 1, dilation_h = 1;
    int filter_w = 0, filter_h = 0;
    int activation = act_none;
    int axis = 0;
    float beta = 0.0f;
    bool keep_dims = false;
    bool keep_num_dims = false;
    int weights_format = 0;
    std::vector<int> new_shape;
};

struct Operator {
    int code = 0;
    std::string custom_code;
    std::vector<int> inputs;  // tensor indices; -1 for an omitted optional input
    std::vector<int> outputs;
    Options options;
};

struct Model {
    std::vector<Tensor> tensors;
    std::vector<Operator> operators;
    std::vector<int> inputs, outputs;
};

// Name of a BuiltinOperator or TensorType number ("operator 250" / "type 40" when unknown).
std::string operator_name(int code);
std::string tensor_type_name(int type);

// Decodes the file's bytes (which must outlive the model: constants point into them). Throws
// Error for a corrupt file, several subgraphs, or an operator, tensor type or storage form that
// the builder does not take.
Model parse(const uint8_t* data, size_t size);

// Builds the network: input blobs are N x C x H x W for 4-D input tensors (the tensor's NHWC
// axes moved), outputs come back in the tensors' own layout. Throws Error for what it cannot
// build.
cv::dnn::Net build(const Model& model);

}  // namespace orvo::dnn::tflite
