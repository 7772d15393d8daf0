// The builder's frame: values and their layouts, layer names, constants, graph inputs and
// outputs, and the dispatch to the operator families (tflite_ops_*.cpp).
#include "dnn/tflite_builder.hpp"
#include "dnn/tflite_layers.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace orvo::dnn::tflite {

const std::vector<int> to_nchw = {0, 3, 1, 2};
const std::vector<int> to_nhwc = {0, 2, 3, 1};

cv::dnn::DictValue ints(const std::vector<int>& v)
{
    return cv::dnn::DictValue::arrayInt(v.data(), static_cast<int>(v.size()));
}

Step step(const std::string& type, const std::string& role, cv::dnn::LayerParams params)
{
    return Step{type, std::move(params), role};
}

Step permute_step(const std::vector<int>& order, const std::string& role)
{
    cv::dnn::LayerParams p;
    p.set("order", ints(order));
    return step("Permute", role, p);
}

Step reshape_step(const std::vector<int>& shape, const std::string& role)
{
    cv::dnn::LayerParams p;
    p.set("dim", ints(shape));
    return step("Reshape", role, p);
}

[[noreturn]] void overflow(const char* what) { throw Error(std::string("corrupt TFLite file: ") + what); }

// The product of extents, overflow-checked. Tensor shapes keep it in the int range (the reader's
// rule); shapes built from operator options and constants are checked here.
uint64_t total_of(const std::vector<int>& shape)
{
    uint64_t n = 1;
    for (int d : shape) {
        if (d < 0 || __builtin_mul_overflow(n, static_cast<uint64_t>(d), &n)) overflow("tensor extents overflow");
    }
    return n;
}

namespace {

// Element offsets of a row-major array of `shape`.
std::vector<uint64_t> strides_of(const std::vector<int>& shape)
{
    std::vector<uint64_t> s(shape.size(), 1);
    for (size_t i = shape.size(); i-- > 1;) s[i - 1] = s[i] * static_cast<uint64_t>(shape[i]);
    return s;
}

// The integer range of a quantized element type; {0, -1} for the others.
std::pair<int, int> quantized_range(int type)
{
    switch (type) {
    case int8: return {-128, 127};
    case uint8: return {0, 255};
    case int16: return {-32768, 32767};
    default: return {0, -1};
    }
}

}  // namespace

cv::Mat permuted(const float* src, const std::vector<int>& shape, const std::vector<int>& order)
{
    std::vector<int> out_shape(order.size());
    for (size_t i = 0; i < order.size(); ++i) out_shape[i] = shape[static_cast<size_t>(order[i])];
    const std::vector<uint64_t> in_strides = strides_of(shape);
    cv::Mat out(static_cast<int>(out_shape.size()), out_shape.data(), CV_32F);
    float* dst = out.ptr<float>();
    const uint64_t n = total_of(out_shape);
    std::vector<int> index(out_shape.size(), 0);
    for (uint64_t k = 0; k < n; ++k) {
        uint64_t from = 0;
        for (size_t i = 0; i < order.size(); ++i)
            from += static_cast<uint64_t>(index[i]) * in_strides[static_cast<size_t>(order[i])];
        dst[k] = src[from];
        for (size_t i = out_shape.size(); i-- > 0;) {
            if (++index[i] < out_shape[i]) break;
            index[i] = 0;
        }
    }
    return out;
}

Builder::Builder(const Model& model)
    : model_(model), values_(model.tensors.size()), moved_(model.tensors.size()),
      is_output_(model.tensors.size(), false)
{
}

cv::dnn::Net Builder::run(std::string* first_output)
{
    register_layers();
    for (int o : model_.outputs) is_output_[static_cast<size_t>(o)] = true;
    // Output names are taken first, so that the output layers carry their tensors' names.
    for (int o : model_.outputs) output_names_.push_back(unique(tensor(o).name));
    op_index_ = model_.operators.size();
    add_inputs();
    for (size_t i = 0; i < model_.operators.size(); ++i) {
        op_index_ = i;
        build_operator(model_.operators[i]);
    }
    op_index_ = model_.operators.size();
    add_outputs();
    if (first_output) *first_output = output_names_.empty() ? std::string() : output_names_[0];
    return net_;
}

void Builder::refuse(const std::string& what) const
{
    // Inputs and outputs are built outside any operator.
    if (op_index_ >= model_.operators.size()) throw Error("TFLite graph: " + what);
    throw Error("TFLite operator " + std::to_string(op_index_) + " (" + operator_name(model_.operators[op_index_].code) +
                "): " + what);
}

// Indices were range-checked by the reader; -1 (an omitted optional input) is refused here
// wherever an operator needs the tensor.
const Tensor& Builder::tensor(int index) const
{
    if (index < 0) refuse("a required input is missing");
    return model_.tensors[static_cast<size_t>(index)];
}

// `name`, or `name_K` with the next K not yet taken (each base name keeps its own count, so a
// file repeating one name many times costs no more than distinct names).
std::string Builder::unique(const std::string& name)
{
    if (names_.insert(name).second) return name;
    int& k = suffixes_[name];
    std::string candidate;
    do {
        candidate = name + "_" + std::to_string(++k);
    } while (!names_.insert(candidate).second);
    return candidate;
}

int Builder::add(const std::string& name, Step& s, const std::vector<Value>& inputs)
{
    const int id = net_.addLayer(name, s.type, s.params);
    for (size_t k = 0; k < inputs.size(); ++k) net_.connect(inputs[k].layer, inputs[k].pin, id, static_cast<int>(k));
    return id;
}

// Adds the steps of the operator producing tensor `out` (then, for a quantized tensor, its
// quantization grid): the first takes `inputs`, each next one the previous output.
void Builder::produce(int out, const std::vector<Value>& inputs, std::vector<Step> steps, Layout layout)
{
    const Tensor& t = tensor(out);
    if (t.type != float32 && t.type != float16 && !t.quantized())
        refuse("tensor '" + t.name + "' is " + tensor_type_name(t.type) +
               "; only float32 and quantized int8, uint8 and int16 values can be computed");
    quantization_step(out, steps);
    if (steps.empty()) {
        values_[static_cast<size_t>(out)] = Value{inputs.at(0).layer, inputs.at(0).pin, layout};
        return;
    }
    std::vector<Value> in = inputs;
    for (size_t i = 0; i < steps.size(); ++i) {
        const bool last = i + 1 == steps.size();
        const std::string name = !last ? t.name + "/" + steps[i].role
                                 : is_output_[static_cast<size_t>(out)] ? t.name + "/value"
                                                                        : t.name;
        const int id = add(unique(name), steps[i], in);
        in = {Value{id, 0, layout}};
    }
    values_[static_cast<size_t>(out)] = in[0];
}

// A quantized int8, uint8 or int16 tensor (one scale and zero point) gets the step that puts it on
// its grid; float tensors ignore quantization parameters, as TFLite does.
void Builder::quantization_step(int index, std::vector<Step>& steps) const
{
    const Tensor& t = tensor(index);
    if (!t.quantized() || t.type == float32 || t.type == float16) return;
    const auto [qmin, qmax] = quantized_range(t.type);
    if (qmin > qmax) refuse("quantized " + tensor_type_name(t.type) + " tensor '" + t.name + "' cannot be computed");
    if (t.scales.size() != 1) refuse("per-channel quantization of computed tensor '" + t.name + "' is not supported");
    const double scale = t.scales[0];
    const int64_t zero = t.zero_points[0];
    if (!(scale > 0.0) || !std::isfinite(scale) || zero < qmin || zero > qmax)
        refuse("tensor '" + t.name + "' has invalid quantization parameters");
    cv::dnn::LayerParams p;
    p.set("scale", scale);
    p.set("zero_point", static_cast<int>(zero));
    p.set("qmin", qmin);
    p.set("qmax", qmax);
    steps.push_back(step(quantize_layer, "quantize", p));
}

// One network input carries the blob; every graph input is fed from it (a model with several
// inputs receives the same blob at each). A 4-D input takes the blob's N x C x H x W as its
// N x H x W x C; other inputs take its values in memory order.
void Builder::add_inputs()
{
    if (model_.inputs.empty()) return;
    net_.setInputsNames({tensor(model_.inputs[0]).name});
    const Value fed{0, 0, Layout::nchw};
    for (int t : model_.inputs) {
        const Tensor& in = tensor(t);
        const bool quantized_input = in.quantized() && quantized_range(in.type).first <= quantized_range(in.type).second;
        if (in.type != float32 && in.type != float16 && !quantized_input)
            throw Error("TFLite graph input '" + in.name + "' is " + tensor_type_name(in.type) +
                        "; only float32 and quantized int8, uint8 and int16 inputs are supported");
        if (rank(t) == 4) {
            produce(t, {fed}, {}, Layout::nchw);
        } else {
            // The blob is always 4-D: give it the tensor's own shape.
            if (in.shape.empty()) throw Error("TFLite graph input '" + in.name + "' is a scalar");
            produce(t, {fed}, {reshape_step(in.shape, "reshape")}, Layout::plain);
        }
    }
}

// The graph outputs in file order, each a layer of its own in TFLite's layout.
void Builder::add_outputs()
{
    for (size_t k = 0; k < model_.outputs.size(); ++k) {
        const int o = model_.outputs[k];
        if (!values_[static_cast<size_t>(o)].ready() && !is_constant(o))
            throw Error("TFLite graph output '" + tensor(o).name + "' is never computed");
        const Value v = variable(o);
        Step s = v.layout == Layout::nchw ? permute_step(to_nhwc, "nhwc") : step("Identity", "output");
        add(output_names_[k], s, {v});
    }
}

cv::Mat Builder::constant(int index) const
{
    const Tensor& t = tensor(index);
    if (!t.data) refuse("tensor '" + t.name + "' must be a constant");
    if ((t.type == int32 || t.type == int64) && !t.quantized())
        refuse("tensor '" + t.name + "' is " + tensor_type_name(t.type) + " where float32 is needed");
    std::vector<float> values;
    try {
        values = float_values(t);
    } catch (const Error& e) {
        refuse(e.what());
    }
    std::vector<int> shape = t.shape;
    if (shape.empty()) shape = {1};
    if (shape.size() == 1) shape.insert(shape.begin(), 1);  // OpenCV matrices have two dimensions or more
    cv::Mat m(static_cast<int>(shape.size()), shape.data(), CV_32F);
    if (!values.empty()) std::memcpy(m.ptr(), values.data(), values.size() * sizeof(float));
    return m;
}

std::vector<int64_t> Builder::int_constant(int index) const
{
    const Tensor& t = tensor(index);
    if (!t.data) refuse("tensor '" + t.name + "' must be a constant");
    if (t.sparsity) refuse("tensor '" + t.name + "' must be a dense constant");
    std::vector<int64_t> values(total_of(t.shape));
    for (size_t i = 0; i < values.size(); ++i) {
        if (t.type == int32) {
            int32_t v;
            std::memcpy(&v, t.data + 4 * i, 4);
            values[i] = v;
        } else if (t.type == int64) {
            std::memcpy(&values[i], t.data + 8 * i, 8);
        } else {
            refuse("tensor '" + t.name + "' must hold integers");
        }
    }
    return values;
}

// The value of a tensor: produced by an earlier operator or fed, or a constant as a layer.
Value Builder::variable(int index, Layout layout)
{
    if (index < 0) refuse("a required input is missing");
    if (values_[static_cast<size_t>(index)].ready()) return values_[static_cast<size_t>(index)];
    if (!is_constant(index)) refuse("tensor '" + tensor(index).name + "' is read before it is computed");
    cv::Mat blob = constant(index);
    if (layout == Layout::nchw) {
        if (rank(index) != 4) refuse("constant '" + tensor(index).name + "' is not 4-D");
        blob = permuted(blob.ptr<float>(), tensor(index).shape, to_nchw);
    }
    Step s = step("Const", "const");
    s.params.blobs.push_back(blob);
    const int id = add(unique(tensor(index).name), s, {});
    const Value v{id, 0, layout};
    if (layout == Layout::plain) values_[static_cast<size_t>(index)] = v;
    return v;
}

// `v`, the value of tensor `index`, in `layout`: a Permute layer made once per tensor and kept
// for every later reader.
Value Builder::in_layout(Value v, int index, Layout layout)
{
    if (v.layout == layout) return v;
    Value& moved = moved_[static_cast<size_t>(index)];
    if (moved.ready() && moved.layout == layout) return moved;
    if (rank(index) != 4) refuse("tensor '" + tensor(index).name + "' must be 4-D");
    Step s = permute_step(layout == Layout::nchw ? to_nchw : to_nhwc, layout == Layout::nchw ? "nchw" : "nhwc");
    const int id = add(unique(tensor(index).name + "/" + s.role), s, {v});
    moved = Value{id, 0, layout};
    return moved;
}

// Constant `c` as a layer of rank `r` (leading axes of 1 added), in `layout`.
Value Builder::constant_for(int c, size_t r, Layout layout)
{
    const std::vector<int>& cs = tensor(c).shape;
    if (cs.size() > r) refuse("the constant has more axes than the tensor");
    std::vector<int> aligned(r - cs.size(), 1);
    aligned.insert(aligned.end(), cs.begin(), cs.end());
    cv::Mat blob = constant(c);
    if (aligned.size() >= 2) blob = blob.reshape(1, static_cast<int>(aligned.size()), aligned.data());
    if (layout == Layout::nchw) blob = permuted(blob.ptr<float>(), aligned, to_nchw);
    Step s = step("Const", "const");
    s.params.blobs.push_back(blob.clone());
    const int id = add(unique(tensor(c).name), s, {});
    return Value{id, 0, layout};
}

void Builder::check_arity(const Operator& op, size_t least, size_t most) const
{
    if (op.inputs.size() < least || op.inputs.size() > most) refuse("wrong number of inputs");
    if (op.outputs.size() != 1) refuse("wrong number of outputs");
}

void Builder::activation(std::vector<Step>& steps, int code) const
{
    cv::dnn::LayerParams p;
    switch (code) {
    case act_none:
        return;
    case act_relu:
        steps.push_back(step("ReLU", "relu"));
        return;
    case act_relu_n1_to_1:
        p.set("min_value", -1.0);
        p.set("max_value", 1.0);
        steps.push_back(step("ReLU6", "relu_n1_to_1", p));
        return;
    case act_relu6:
        p.set("min_value", 0.0);
        p.set("max_value", 6.0);
        steps.push_back(step("ReLU6", "relu6", p));
        return;
    case act_tanh:
        steps.push_back(step("TanH", "tanh"));
        return;
    case 5:
        refuse("unsupported fused activation SIGN_BIT");
    default:
        refuse("unknown fused activation " + std::to_string(code));
    }
}

Pads Builder::pads(int extent, int kernel, int stride, int dilation, int padding) const
{
    if (stride < 1 || dilation < 1 || kernel < 1) refuse("strides, dilations and window sizes must be positive");
    // (kernel - 1) * dilation + 1 and (out - 1) * stride + effective, each factor below 2^31.
    int64_t effective = 0, span = 0;
    if (__builtin_mul_overflow(static_cast<int64_t>(kernel) - 1, static_cast<int64_t>(dilation), &effective))
        overflow("window extent overflows");
    ++effective;
    if (padding == 1) {  // VALID
        if (effective > extent) refuse("the window is larger than the input");
        return Pads{};
    }
    if (padding != 0) refuse("unknown padding " + std::to_string(padding));
    const int64_t out = (static_cast<int64_t>(extent) + stride - 1) / stride;
    if (__builtin_mul_overflow(out - 1, static_cast<int64_t>(stride), &span) ||
        __builtin_add_overflow(span, effective, &span))
        overflow("window extent overflows");
    const int64_t total = std::max<int64_t>(span - extent, 0);
    if (total > INT_MAX) refuse("padding too large");
    return Pads{static_cast<int>(total / 2), static_cast<int>(total - total / 2)};
}

// A 4-D NHWC tensor's H and W extents; refuses any other tensor.
std::pair<int, int> Builder::spatial(int index) const
{
    if (rank(index) != 4) refuse("tensor '" + tensor(index).name + "' must be 4-D (NHWC)");
    return {tensor(index).shape[1], tensor(index).shape[2]};
}

void Builder::build_operator(const Operator& op)
{
    cv::dnn::LayerParams p;
    switch (op.code) {
    case op_conv_2d: return convolution(op, false);
    case op_depthwise_conv_2d: return convolution(op, true);
    case op_transpose_conv: return transpose_convolution(op, false);
    case op_custom: return transpose_convolution(op, true);  // the reader admits only this one
    case op_average_pool_2d: return pooling(op, true);
    case op_max_pool_2d: return pooling(op, false);
    case op_fully_connected: return fully_connected(op);
    case op_add: return elementwise(op, "add");
    case op_mul: return elementwise(op, "mul");
    case op_sub: return elementwise(op, "sub");
    case op_maximum: return elementwise(op, "maximum");
    case op_minimum: return elementwise(op, "minimum");
    case op_prelu: return elementwise(op, "prelu");
    case op_reshape: return reshape(op);
    case op_squeeze: return squeeze(op);
    case op_transpose: return transpose(op);
    case op_strided_slice: return strided_slice(op);
    case op_softmax: return softmax(op);
    case op_concatenation: return concatenation(op);
    case op_pad: return pad(op);
    case op_mean: return mean(op);
    case op_depth_to_space: return depth_space(op, true);
    case op_space_to_depth: return depth_space(op, false);
    case op_resize_bilinear: return resize(op, false);
    case op_resize_nearest_neighbor: return resize(op, true);
    case op_dequantize:
    case op_quantize: return pass_through(op);
    case op_densify: refuse("only constant tensors can be made dense");
    case op_relu: return unary(op, "ReLU", "relu");
    case op_relu6:
        p.set("min_value", 0.0);
        p.set("max_value", 6.0);
        return unary(op, "ReLU6", "relu6", p);
    case op_relu_n1_to_1:
        p.set("min_value", -1.0);
        p.set("max_value", 1.0);
        return unary(op, "ReLU6", "relu_n1_to_1", p);
    case op_leaky_relu:
        p.set("negative_slope", static_cast<double>(op.options.alpha));
        return unary(op, "ReLU", "leaky_relu", p);
    case op_hard_swish: return unary(op, "HardSwish", "hard_swish");
    case op_logistic: return unary(op, "Sigmoid", "logistic");
    case op_tanh: return unary(op, "TanH", "tanh");
    default: refuse("not supported");
    }
}

cv::dnn::Net build(const Model& model, std::string* first_output)
{
    return Builder(model).run(first_output);
}

}  // namespace orvo::dnn::tflite
