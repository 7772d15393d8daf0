// The TFLite file format as the network builder sees it: the model's one subgraph with its
// tensors, constant buffers and operators (with the options of the operators we build), decoded
// from the FlatBuffers file by a bounds-checked reader; and the builder that turns it into an
// OpenCV network.
#pragma once

#include <opencv2/dnn.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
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
enum TensorType : int { float32 = 0, float16 = 1, int32 = 2, uint8 = 3, int64 = 4, int16 = 7, int8 = 9 };

// Operator codes built here (the file's BuiltinOperator numbers).
enum Op : int {
    op_add = 0,
    op_average_pool_2d = 1,
    op_concatenation = 2,
    op_conv_2d = 3,
    op_depthwise_conv_2d = 4,
    op_depth_to_space = 5,
    op_dequantize = 6,
    op_fully_connected = 9,
    op_logistic = 14,
    op_max_pool_2d = 17,
    op_mul = 18,
    op_relu = 19,
    op_relu_n1_to_1 = 20,
    op_relu6 = 21,
    op_reshape = 22,
    op_resize_bilinear = 23,
    op_softmax = 25,
    op_space_to_depth = 26,
    op_tanh = 28,
    op_custom = 32,
    op_pad = 34,
    op_transpose = 39,
    op_mean = 40,
    op_sub = 41,
    op_squeeze = 43,
    op_strided_slice = 45,
    op_prelu = 54,
    op_maximum = 55,
    op_minimum = 57,
    op_transpose_conv = 67,
    op_resize_nearest_neighbor = 97,
    op_leaky_relu = 98,
    op_quantize = 114,
    op_hard_swish = 117,
    op_densify = 124,
};

// The one custom operator built: a transposed convolution with a bias, its options a raw record
// of three little-endian int32 (padding 1 SAME / 2 VALID, stride width, stride height).
constexpr const char* transpose_conv_bias = "Convolution2DTransposeBias";

// Fused activations (ActivationFunctionType).
enum Activation : int { act_none = 0, act_relu = 1, act_relu_n1_to_1 = 2, act_relu6 = 3, act_tanh = 4 };

// One level of a sparse tensor's storage (the file's DimensionMetadata), in traversal order.
struct SparseLevel {
    bool sparse = false;             // SPARSE_CSR; DENSE otherwise
    int dense_size = 0;              // DENSE: the extent of the level
    std::vector<uint32_t> segments;  // SPARSE_CSR: where each parent position's indices start
    std::vector<uint32_t> indices;   // SPARSE_CSR: the index of each stored element in the level
};

struct Sparsity {
    std::vector<int> traversal_order;  // n + k levels: a permutation of the n dimensions, then the k block ones
    std::vector<int> block_map;        // block dimension i splits dimension block_map[i]
    std::vector<SparseLevel> levels;   // one per entry of traversal_order
};

struct Tensor {
    std::vector<int> shape;
    int type = 0;
    std::string name;
    // Linear quantization: real = scale * (q - zero_point), one pair per tensor or one per index of
    // dimension `quantized_dimension`. Empty scales: not quantized.
    std::vector<float> scales;
    std::vector<int64_t> zero_points;
    int quantized_dimension = 0;
    bool quantized() const { return !scales.empty(); }
    std::shared_ptr<const Sparsity> sparsity;  // sparse constants only
    const uint8_t* data = nullptr;  // constant contents (into the file's bytes or `owned`); NULL otherwise
    uint64_t bytes = 0;
    std::shared_ptr<const std::vector<uint8_t>> owned;  // contents made at load time (dense, float32)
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
    bool align_corners = false, half_pixel_centers = false;
    int block_size = 0;
    int begin_mask = 0, end_mask = 0, ellipsis_mask = 0, new_axis_mask = 0, shrink_axis_mask = 0;
    bool offset = false;
    std::vector<int> squeeze_dims;
    float alpha = 0.0f;
};

struct Operator {
    int code = 0;
    std::string custom_code;  // op_custom only; its options (padding, strides) are in `options`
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

// Decodes the file's bytes (which must outlive the model: constants point into them), then folds
// the constant-only operators (DENSIFY and DEQUANTIZE of a constant) into float32 constants.
// Throws Error for a corrupt file, several subgraphs, or an operator, tensor type or storage form
// that the builder does not take.
Model parse(const uint8_t* data, size_t size);

// Constants (tflite_constants.cpp).
// The values of a constant as float32: FLOAT32 as stored, FLOAT16 widened, a quantized integer
// constant dequantized (per tensor or per channel). Throws Error for any other constant.
std::vector<float> float_values(const Tensor& t);
// A sparse constant's dense contents (row-major, in its own element type), every index checked.
std::vector<uint8_t> densify(const Tensor& t);
// Replaces DENSIFY and DEQUANTIZE operators whose input is a constant by constant outputs.
void fold_constants(Model& model);
// Bytes of one element of a tensor type; 0 for types the builder does not take.
size_t element_bytes(int type);

// Builds the network: input blobs are N x C x H x W for 4-D input tensors (the tensor's NHWC
// axes moved), outputs come back in the tensors' own layout, as the network's unconnected outputs
// in the file's order. `first_output` (may be NULL) receives the name of the file's first output,
// the network's default one. Throws Error for what it cannot build.
cv::dnn::Net build(const Model& model, std::string* first_output = nullptr);

}  // namespace orvo::dnn::tflite
