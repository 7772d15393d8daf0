// The network builder's shared state and helpers: from a decoded TFLite subgraph to an OpenCV
// network, one operator at a time in execution order. The operators are built by families in
// tflite_ops_*.cpp; tflite_builder.cpp holds the frame (values, layouts, names, inputs, outputs).
//
// Layout: TFLite's 4-D tensors are N x H x W x C; OpenCV's convolution and pooling layers work on
// N x C x H x W. A 4-D value is therefore held in one of two layouts: `nchw` (the tensor with its
// axes moved to N, C, H, W, as the input blob arrives and as convolutions produce it) or `plain`
// (the tensor exactly as the file describes it). Operators that depend on the axis order move
// their input to the layout they need with a Permute layer (made once per value and layout);
// graph outputs held as `nchw` are moved back so that callers see TFLite's own layout.
//
// Naming: the last layer of an operator carries the name of the tensor it produces; helper layers
// before it get "<tensor>/<role>". Graph outputs are layers of their own, added last in the file's
// output order and named after their tensors, so that they are the network's unconnected outputs
// in that order.
//
// Quantized tensors: the network computes in float32. A quantized (int8, uint8, int16) tensor's
// value is put on its quantization grid after the operator that makes it, so that each value is
// what an integer kernel would hold, dequantized.
#pragma once

#include "dnn/tflite_model.hpp"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace orvo::dnn::tflite {

enum class Layout { plain, nchw };

struct Value {
    int layer = -1;
    int pin = 0;
    Layout layout = Layout::plain;
    bool ready() const { return layer >= 0; }
};

// Internal axis i of an `nchw` value holds tensor axis to_nchw[i].
extern const std::vector<int> to_nchw;
extern const std::vector<int> to_nhwc;

struct Step {
    std::string type;
    cv::dnn::LayerParams params;
    std::string role;  // suffix of the layer name unless the step is the operator's last
};

cv::dnn::DictValue ints(const std::vector<int>& v);
Step step(const std::string& type, const std::string& role, cv::dnn::LayerParams params = {});
Step permute_step(const std::vector<int>& order, const std::string& role);
Step reshape_step(const std::vector<int>& shape, const std::string& role);
// The product of extents; a product past 64 bits or a negative extent is refused as corrupt.
uint64_t total_of(const std::vector<int>& shape);
[[noreturn]] void overflow(const char* what);  // "corrupt TFLite file: <what>"
// `src` (row-major, `shape`) with its axes rearranged: output axis i is input axis order[i].
cv::Mat permuted(const float* src, const std::vector<int>& shape, const std::vector<int>& order);

// Paddings of one spatial axis under SAME or VALID padding.
struct Pads {
    int begin = 0, end = 0;
};

class Builder {
public:
    explicit Builder(const Model& model);
    cv::dnn::Net run(std::string* first_output);

private:
    const Model& model_;
    cv::dnn::Net net_;
    std::vector<Value> values_;
    std::vector<Value> moved_;  // per tensor: its value moved to the other layout, once made
    std::vector<bool> is_output_;
    std::set<std::string> names_;
    std::map<std::string, int> suffixes_;
    std::vector<std::string> output_names_;  // per graph output, reserved before building
    size_t op_index_ = 0;  // the operator being built; past the end while inputs and outputs are

    // ---- the frame (tflite_builder.cpp)
    [[noreturn]] void refuse(const std::string& what) const;
    const Tensor& tensor(int index) const;
    int rank(int index) const { return static_cast<int>(tensor(index).shape.size()); }
    bool is_constant(int index) const { return tensor(index).data != nullptr; }
    std::string unique(const std::string& name);
    int add(const std::string& name, Step& s, const std::vector<Value>& inputs);
    void produce(int out, const std::vector<Value>& inputs, std::vector<Step> steps, Layout layout);
    void add_inputs();
    void add_outputs();
    void quantization_step(int index, std::vector<Step>& steps) const;
    cv::Mat constant(int index) const;
    std::vector<int64_t> int_constant(int index) const;
    Value variable(int index, Layout layout = Layout::plain);
    Value in_layout(Value v, int index, Layout layout);
    Value constant_for(int c, size_t rank, Layout layout);
    void check_arity(const Operator& op, size_t least, size_t most) const;
    void activation(std::vector<Step>& steps, int code) const;
    Pads pads(int extent, int kernel, int stride, int dilation, int padding) const;
    std::pair<int, int> spatial(int index) const;
    void build_operator(const Operator& op);

    // ---- convolutions, pooling, dense layers (tflite_ops_conv.cpp)
    void convolution(const Operator& op, bool depthwise);
    void transpose_convolution(const Operator& op, bool custom);
    void pooling(const Operator& op, bool average);
    void fully_connected(const Operator& op);

    // ---- shapes and layouts (tflite_ops_shape.cpp)
    void reshape(const Operator& op);
    void squeeze(const Operator& op);
    void transpose(const Operator& op);
    void strided_slice(const Operator& op);
    void concatenation(const Operator& op);
    void pad(const Operator& op);
    void depth_space(const Operator& op, bool to_space);
    void resize(const Operator& op, bool nearest);
    void mean(const Operator& op);
    void softmax(const Operator& op);

    // ---- arithmetic and activations (tflite_ops_math.cpp)
    void elementwise(const Operator& op, const char* operation);
    void broadcast_binary(const Operator& op, const char* operation, int activation_code);
    Step with_constant(int c, int x, Layout layout, bool add);
    void unary(const Operator& op, const char* type, const char* role, cv::dnn::LayerParams params = {});
    void pass_through(const Operator& op);
};

}  // namespace orvo::dnn::tflite
