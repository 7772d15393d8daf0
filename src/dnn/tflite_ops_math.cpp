// Element-wise arithmetic (ADD, MUL, SUB, MAXIMUM, MINIMUM, PRELU with numpy broadcasting),
// activations, and QUANTIZE / DEQUANTIZE of computed values.
#include "dnn/tflite_builder.hpp"
#include "dnn/tflite_layers.hpp"

#include <algorithm>
#include <climits>
#include <cstring>

namespace orvo::dnn::tflite {

// ADD and MUL of two same-shaped values or of a value and a scalar or per-channel constant map to
// OpenCV's own layers; everything else (other shapes, the other operations) to the broadcasting
// binary layer.
void Builder::elementwise(const Operator& op, const char* operation)
{
    check_arity(op, 2, 2);
    const int a = op.inputs[0], b = op.inputs[1], out = op.outputs[0];
    if (a < 0 || b < 0) refuse("a required input is missing");
    const bool ca = is_constant(a), cb = is_constant(b);
    if (ca && cb) refuse("operations on two constants are not supported");
    const std::string name = operation;
    const bool add = name == "add";
    const int act = name == "add" || name == "mul" || name == "sub" ? op.options.activation : act_none;
    if (!add && name != "mul") return broadcast_binary(op, operation, act);
    std::vector<Step> steps;
    if (!ca && !cb) {
        if (tensor(a).shape != tensor(b).shape) return broadcast_binary(op, operation, act);
        const Value va = variable(a), vb = variable(b);
        const Layout layout = va.layout == Layout::nchw || vb.layout == Layout::nchw ? Layout::nchw : Layout::plain;
        cv::dnn::LayerParams p;
        p.set("operation", add ? "sum" : "prod");
        steps.push_back(step("Eltwise", operation, p));
        activation(steps, act);
        produce(out, {in_layout(va, a, layout), in_layout(vb, b, layout)}, std::move(steps), layout);
        return;
    }
    const int x = ca ? b : a, c = ca ? a : b;
    const std::vector<int>& cs = tensor(c).shape;
    const std::vector<int>& xs = tensor(x).shape;
    const bool scalar = total_of(cs) == 1 && cs.size() <= xs.size();
    bool per_channel = !cs.empty() && !xs.empty() && cs.size() <= xs.size() && cs.back() == xs.back();
    for (size_t i = 0; per_channel && i + 1 < cs.size(); ++i) per_channel = cs[i] == 1;
    const bool keeps_shape = tensor(out).shape.empty() || tensor(out).shape == xs;
    if (!(scalar || per_channel) || !keeps_shape) return broadcast_binary(op, operation, act);
    const Value vx = variable(x);
    steps.push_back(with_constant(c, x, vx.layout, add));
    activation(steps, act);
    produce(out, {vx}, std::move(steps), vx.layout);
}

// Both inputs at the output's rank (leading axes of 1), then one TFLite binary layer. 4-D values
// stay N x C x H x W when one of them is held so.
void Builder::broadcast_binary(const Operator& op, const char* operation, int activation_code)
{
    const int a = op.inputs[0], b = op.inputs[1], out = op.outputs[0];
    if (is_constant(a) && is_constant(b)) refuse("operations on two constants are not supported");
    const size_t r = std::max<size_t>({tensor(a).shape.size(), tensor(b).shape.size(), 2});
    auto aligned = [&](int t) {
        std::vector<int> s(r - tensor(t).shape.size(), 1);
        s.insert(s.end(), tensor(t).shape.begin(), tensor(t).shape.end());
        return s;
    };
    const std::vector<int> sa = aligned(a), sb = aligned(b);
    std::vector<int> shape(r);
    for (size_t i = 0; i < r; ++i) {
        if (sa[i] != sb[i] && sa[i] != 1 && sb[i] != 1) refuse("the inputs do not broadcast");
        shape[i] = sa[i] == 1 ? sb[i] : sa[i];
    }
    if (total_of(shape) > INT_MAX) refuse("the result is too large");
    const std::vector<int>& wanted = tensor(out).shape;
    if (!wanted.empty() && (wanted.size() > r || std::vector<int>(shape.end() - static_cast<long>(wanted.size()), shape.end()) != wanted ||
                            total_of(wanted) != total_of(shape)))
        refuse("the output shape does not match the inputs");
    bool nchw = false;
    for (int t : {a, b}) {
        if (!is_constant(t) || values_[static_cast<size_t>(t)].ready())
            nchw = nchw || (r == 4 && variable(t).layout == Layout::nchw);
    }
    const Layout layout = nchw ? Layout::nchw : Layout::plain;
    std::vector<Value> inputs;
    for (int t : {a, b}) {
        if (is_constant(t) && !values_[static_cast<size_t>(t)].ready()) {
            inputs.push_back(constant_for(t, r, layout));
            continue;
        }
        Value v = variable(t);
        if (tensor(t).shape.size() == r) {
            inputs.push_back(in_layout(v, t, layout));
            continue;
        }
        // A lower-rank value: its own order with leading axes of 1, then moved like a 4-D one.
        v = in_layout(v, t, Layout::plain);
        Step s = reshape_step(aligned(t), "aligned");
        v = Value{add(unique(tensor(out).name + "/aligned"), s, {v}), 0, Layout::plain};
        if (layout == Layout::nchw) {
            Step m = permute_step(to_nchw, "nchw");
            v = Value{add(unique(tensor(out).name + "/nchw"), m, {v}), 0, Layout::nchw};
        }
        inputs.push_back(v);
    }
    cv::dnn::LayerParams p;
    p.set("operation", operation);
    std::vector<Step> steps{step(binary_layer, operation, p)};
    if (!wanted.empty() && wanted.size() != r) steps.push_back(reshape_step(wanted, "reshape"));
    activation(steps, activation_code);
    produce(out, inputs, std::move(steps), !wanted.empty() && wanted.size() != r ? Layout::plain : layout);
}

// x + c or x * c for a scalar constant or one per channel (the last axis).
Step Builder::with_constant(int c, int x, Layout layout, bool add)
{
    const cv::Mat values = constant(c);
    if (values.total() == 1) {
        cv::dnn::LayerParams p;
        p.set(add ? "shift" : "scale", static_cast<double>(values.ptr<float>()[0]));
        return step("Power", add ? "add" : "mul", p);
    }
    cv::dnn::LayerParams p;
    p.set("bias_term", add);
    p.set("axis", layout == Layout::nchw ? 1 : rank(x) - 1);
    p.blobs.push_back(values.reshape(1, 1).clone());
    return step("Scale", add ? "add" : "mul", p);
}

void Builder::unary(const Operator& op, const char* type, const char* role, cv::dnn::LayerParams params)
{
    check_arity(op, 1, 1);
    const Value in = variable(op.inputs[0]);
    produce(op.outputs[0], {in}, {step(type, role, std::move(params))}, in.layout);
}

// QUANTIZE and DEQUANTIZE of a computed value: the value is already float; a quantized output
// gets its grid from produce().
void Builder::pass_through(const Operator& op)
{
    check_arity(op, 1, 1);
    const Value in = variable(op.inputs[0]);
    produce(op.outputs[0], {in}, {}, in.layout);
}

}  // namespace orvo::dnn::tflite
