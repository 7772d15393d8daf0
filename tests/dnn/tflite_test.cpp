// TFLite models through the network registry: the shared float model checked against its own
// weights, the shared int8 model run on its quantization grid, and small models written here
// (convolutions, pooling and the other operators) checked against a plain NHWC reference computed
// in the test.
#include "tflite_support.hpp"

#include "dnn/tflite_model.hpp"

#include <cmath>
#include <fstream>

using namespace orvo_test;


// ---------------------------------------------------------------------------------------------
// The shared models
// ---------------------------------------------------------------------------------------------

// Three dense layers (ReLU on the first two): the output at 0, pi/2, pi, 3pi/2 is the product of
// the file's own weights, computed here, and close to sin(x). Both model types reach the reader.
TEST_F(Tflite, HelloWorldMatchesItsWeights)
{
    ORVO_NEEDS_SHARED("models");
    const std::string file = shared_file("models/hello_world_float.tflite");
    const std::vector<uint8_t> bytes = file_bytes(file);
    const orvo::dnn::tflite::Model model = orvo::dnn::tflite::parse(bytes.data(), bytes.size());
    ASSERT_EQ(model.operators.size(), 3u);
    auto weights = [&](int tensor) {
        const auto& t = model.tensors[static_cast<size_t>(tensor)];
        std::vector<float> v(t.bytes / 4);
        std::memcpy(v.data(), t.data, t.bytes);
        return std::make_pair(t.shape, v);
    };
    auto reference = [&](double x) {
        std::vector<double> a{x};
        for (const auto& op : model.operators) {
            EXPECT_EQ(op.code, code::fully_connected);
            const auto [ws, w] = weights(op.inputs[1]);
            const auto [bs, b] = weights(op.inputs[2]);
            std::vector<double> next(static_cast<size_t>(ws[0]));
            for (int o = 0; o < ws[0]; ++o) {
                double s = b[static_cast<size_t>(o)];
                for (int i = 0; i < ws[1]; ++i) s += static_cast<double>(w[static_cast<size_t>(o) * ws[1] + i]) * a[static_cast<size_t>(i)];
                next[static_cast<size_t>(o)] = act(static_cast<float>(s), op.options.activation);
            }
            a = next;
        }
        return a.at(0);
    };
    for (int type : {ORVO_DNN_MODEL_TFLITE, ORVO_DNN_MODEL_AUTO}) {
        SCOPED_TRACE(type);
        std::string text;
        const int handle = load_network(file, type, &text);
        ASSERT_EQ(handle, 1) << text;
        for (double x : {0.0, M_PI / 2, M_PI, 3 * M_PI / 2}) {
            const double value = x;
            orvo_image image{};
            image.rows = image.cols = image.channels = 1;
            image.depth = 6;
            image.byte_count = 8;
            image.data = const_cast<double*>(&value);
            TensorResult out;
            ASSERT_EQ(orvo_dnn_forward(handle, &image, 0, 0, nullptr, 1.0, nullptr, nullptr, 0, 0, out.get()), 0)
                << out.message();
            EXPECT_EQ(out.sizes(), (std::vector<int>{1, 1}));
            ASSERT_EQ(out.rec.element_count, 1);
            EXPECT_NEAR(out.rec.data[0], reference(x), 1e-5);
            EXPECT_NEAR(out.rec.data[0], std::sin(x), 0.1) << "x = " << x;
        }
        ASSERT_EQ(orvo_dnn_unload(handle, nullptr, 0), 0);
    }
}

// Names, types, outputs, layer count and FLOPS are answered for a TFLite network like for any other.
TEST_F(Tflite, QueriesWorkOnTfliteNetworks)
{
    ORVO_NEEDS_SHARED("models");
    const int handle = load_network(shared_file("models/hello_world_float.tflite"), ORVO_DNN_MODEL_TFLITE);
    ASSERT_EQ(handle, 1);
    StringListResult names, types, outputs;
    ASSERT_EQ(orvo_dnn_get_layer_names(handle, names.get()), 0) << names.message();
    ASSERT_EQ(orvo_dnn_get_layer_types(handle, types.get()), 0) << types.message();
    ASSERT_EQ(orvo_dnn_get_unconnected_output_names(handle, outputs.get()), 0) << outputs.message();
    ASSERT_EQ(outputs.strings().size(), 1u);
    EXPECT_EQ(outputs.strings()[0], names.strings().back());
    EXPECT_NE(std::find(types.strings().begin(), types.strings().end(), "InnerProduct"), types.strings().end());
    int count = 0;
    ASSERT_EQ(orvo_dnn_get_layer_count(handle, &count, nullptr, 0), 0);
    EXPECT_EQ(count, static_cast<int>(names.strings().size()));
    double flops = 0.0;
    ASSERT_EQ(orvo_dnn_get_flops(handle, 1, 1, 1, &flops, nullptr, 0), 0);
    EXPECT_GT(flops, 0.0);
    // The output asked for by its tensor name is the network's output.
    const double value = 1.0;
    orvo_image image{};
    image.rows = image.cols = image.channels = 1;
    image.depth = 6;
    image.byte_count = 8;
    image.data = const_cast<double*>(&value);
    TensorResult by_name, by_default;
    ASSERT_EQ(orvo_dnn_forward(handle, &image, 0, 0, outputs.strings()[0].c_str(), 1.0, nullptr, nullptr, 0, 0,
                               by_name.get()), 0) << by_name.message();
    ASSERT_EQ(orvo_dnn_forward(handle, &image, 0, 0, nullptr, 1.0, nullptr, nullptr, 0, 0, by_default.get()), 0);
    EXPECT_EQ(by_name.values(), by_default.values());
}

// The int8 ADD model takes the one blob at both inputs: each is put on its input's grid, the sum
// on the output's grid, exactly as the integer kernel would, and the result is within a
// quantization step of the float sum.
TEST_F(Tflite, QuantizedAddRunsOnItsGrids)
{
    ORVO_NEEDS_SHARED("models");
    const std::string file = shared_file("models/simple_add_model.tflite");
    const std::vector<uint8_t> bytes = file_bytes(file);
    const orvo::dnn::tflite::Model model = orvo::dnn::tflite::parse(bytes.data(), bytes.size());
    ASSERT_EQ(model.inputs.size(), 2u);
    auto grid = [&](int tensor, double x) {
        const auto& t = model.tensors[static_cast<size_t>(tensor)];
        const double q = std::clamp(std::round(x / t.scales[0]) + static_cast<double>(t.zero_points[0]), -128.0, 127.0);
        return t.scales[0] * (q - static_cast<double>(t.zero_points[0]));
    };
    Arr x = random_arr({1, 128, 128, 1}, 130, -3.5f, 3.5f);
    x.v[0] = 40.0f;  // clamped at the input's largest value
    Arr want = x;
    for (float& v : want.v) {
        const double sum = grid(model.inputs[0], v) + grid(model.inputs[1], v);
        v = static_cast<float>(grid(model.outputs[0], sum));
    }
    for (int type : {ORVO_DNN_MODEL_TFLITE, ORVO_DNN_MODEL_AUTO}) {
        const int handle = load_network(file, type);
        ASSERT_GT(handle, 0);
        TensorResult out;
        const InputImage image = image_of(x);
        ASSERT_EQ(orvo_dnn_forward(handle, image.get(), 0, 0, nullptr, 1.0, nullptr, nullptr, 0, 0, out.get()), 0)
            << out.message();
        EXPECT_EQ(out.sizes(), (std::vector<int>{1, 128, 128, 1}));
        EXPECT_LT(max_diff(out.values(), want.v), 1e-5);
        const double step = model.tensors[static_cast<size_t>(model.outputs[0])].scales[0];
        const std::vector<double> got = out.values();
        for (size_t i = 1; i < got.size(); ++i) ASSERT_LE(std::abs(got[i] - 2.0 * x.v[i]), 1.5 * step) << i;
        EXPECT_EQ(orvo_dnn_unload(handle, nullptr, 0), 0);
    }
}

// ---------------------------------------------------------------------------------------------
// Convolutions and pooling, against the NHWC reference
// ---------------------------------------------------------------------------------------------

struct ConvCase {
    const char* name;
    int height, width, channels, outputs, kh, kw;
    Geometry geometry;
    bool depthwise, bias;
};

// Odd and even sizes under SAME give symmetric and one-sided paddings; strides, dilations, groups
// of one channel (depthwise, multiplier 2) and every fused activation appear once at least.
TEST_F(Tflite, ConvolutionsMatchTheReference)
{
    const ConvCase cases[] = {
        {"same_relu", 5, 6, 3, 4, 3, 3, {true, 1, 1, 1, 1, 1}, false, true},
        {"same_stride2_even", 6, 8, 3, 2, 3, 3, {true, 2, 2, 1, 1, 0}, false, true},
        {"same_k2_one_sided", 5, 5, 1, 3, 2, 2, {true, 1, 1, 1, 1, 3}, false, false},
        {"valid_dilated", 9, 8, 3, 2, 3, 2, {false, 1, 2, 2, 1, 4}, false, true},
        {"valid_1x1", 4, 3, 3, 5, 1, 1, {false, 1, 1, 1, 1, 2}, false, true},
        {"depthwise_same_relu6", 6, 7, 3, 6, 3, 3, {true, 1, 1, 1, 1, 3}, true, true},
        {"depthwise_valid_stride2", 7, 7, 3, 3, 3, 3, {false, 2, 2, 1, 1, 0}, true, false},
    };
    unsigned seed = 10;
    for (const ConvCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Arr x = random_arr({1, c.height, c.width, c.channels}, ++seed);
        const Arr f = c.depthwise ? random_arr({1, c.kh, c.kw, c.outputs}, ++seed)
                                  : random_arr({c.outputs, c.kh, c.kw, c.channels}, ++seed);
        const std::vector<float> bias = c.bias ? random_arr({c.outputs}, ++seed, -4.0f, 4.0f).v : std::vector<float>();
        const Arr want = conv_ref(x, f, bias, c.geometry, c.depthwise);
        Graph g;
        std::vector<int> inputs{g.input("image", x.shape), g.constant("filter", f)};
        if (c.bias) {
            Arr b({c.outputs});
            b.v = bias;
            inputs.push_back(g.constant("bias", b));
        }
        const int out = c.depthwise ? g.op(code::depthwise, inputs, "result", want.shape, 2,
                                           depthwise_options(c.geometry, c.outputs / c.channels))
                                    : g.op(code::conv, inputs, "result", want.shape, 1, conv_options(c.geometry));
        g.m.outputs = {out};
        expect_forward(g.write(std::string(c.name) + ".tflite"), x, want);
    }
}

TEST_F(Tflite, PoolingMatchesTheReference)
{
    struct Case {
        const char* name;
        int height, width, kh, kw;
        Geometry geometry;
        bool average;
    };
    const Case cases[] = {
        {"avg_same_stride2", 7, 6, 3, 3, {true, 2, 2, 1, 1, 0}, true},  // padded cells are not averaged
        {"avg_valid", 6, 6, 2, 3, {false, 2, 1, 1, 1, 1}, true},
        {"max_same_one_sided", 6, 6, 2, 2, {true, 1, 1, 1, 1, 0}, false},
        {"max_valid_stride2_tanh", 8, 5, 2, 2, {false, 2, 2, 1, 1, 4}, false},
    };
    unsigned seed = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Arr x = random_arr({1, c.height, c.width, 3}, ++seed);
        const Arr want = pool_ref(x, c.kh, c.kw, c.geometry, c.average);
        Graph g;
        const int in = g.input("image", x.shape);
        g.m.outputs = {g.op(c.average ? code::average_pool : code::max_pool, {in}, "pooled", want.shape, 5,
                            pool_options(c.geometry, c.kh, c.kw))};
        expect_forward(g.write(std::string(c.name) + ".tflite"), x, want);
    }
}

// ---------------------------------------------------------------------------------------------
// The other operators, in one small network
// ---------------------------------------------------------------------------------------------

// conv -> ADD per-channel constant -> MUL full constant -> PAD -> RELU6 -> MEAN over H, W ->
// FULLY_CONNECTED -> SOFTMAX, and beside it CONCATENATION of two branches (LOGISTIC, TANH)
// reshaped; both outputs checked.
TEST_F(Tflite, OperatorChainMatchesTheReference)
{
    const Arr x = random_arr({1, 4, 5, 3}, 70);
    const Arr f = random_arr({2, 3, 3, 3}, 71);
    const Geometry same{true, 1, 1, 1, 1, 0};
    const Arr conv = conv_ref(x, f, {}, same, false);  // [1, 4, 5, 2]
    const Arr shift = random_arr({2}, 72);
    const Arr scale = random_arr({1, 4, 5, 2}, 73, 0.5f, 3.0f);
    // PAD one row on top, two columns on the right.
    Arr padded({1, 5, 7, 2});
    for (int y = 0; y < 4; ++y)
        for (int i = 0; i < 5; ++i)
            for (int c = 0; c < 2; ++c) {
                const size_t k = (static_cast<size_t>(y) * 5 + i) * 2 + c;
                padded.at(y + 1, i, c) = act((conv.v[k] + shift.v[c]) * scale.v[k], 0);
            }
    for (float& v : padded.v) v = act(v, 3);
    std::vector<float> mean(2, 0.0f);
    for (int y = 0; y < 5; ++y)
        for (int i = 0; i < 7; ++i)
            for (int c = 0; c < 2; ++c) mean[c] += padded.at(y, i, c) / 35.0f;
    const Arr dense = random_arr({3, 2}, 74);
    const Arr dense_bias = random_arr({3}, 75);
    Arr probabilities({1, 3});
    double z = 0.0;
    for (int o = 0; o < 3; ++o) {
        probabilities.v[o] = std::exp(dense.v[o * 2] * mean[0] + dense.v[o * 2 + 1] * mean[1] + dense_bias.v[o]);
        z += probabilities.v[o];
    }
    for (float& p : probabilities.v) p = static_cast<float>(p / z);

    // Second output: concat(logistic(conv), tanh(x)) on channels, reshaped to [1, 20, 5].
    Arr joined({1, 4, 5, 5});
    for (int y = 0; y < 4; ++y)
        for (int i = 0; i < 5; ++i) {
            for (int c = 0; c < 2; ++c) joined.at(y, i, c) = 1.0f / (1.0f + std::exp(-conv.at(y, i, c)));
            for (int c = 0; c < 3; ++c) joined.at(y, i, 2 + c) = std::tanh(x.at(y, i, c));
        }
    Arr flat = joined;
    flat.shape = {1, 20, 5};

    Graph g;
    const int in = g.input("image", x.shape);
    const int c1 = g.op(code::conv, {in, g.constant("filter", f), -1}, "conv", conv.shape, 1, conv_options(same));
    const int a1 = g.op(code::add, {c1, g.constant("shift", shift)}, "shifted", conv.shape, 11, activation_options(0));
    const int m1 = g.op(code::mul, {g.constant("scale", scale), a1}, "scaled", conv.shape, 21, activation_options(0));
    const int p1 = g.op(code::pad, {m1, g.ints("paddings", {4, 2}, {0, 0, 1, 0, 0, 2, 0, 0})}, "padded", padded.shape, 22,
                        tfl::make_table());
    const int r6 = g.op(code::relu6, {p1}, "clipped", padded.shape);
    auto no_keep = tfl::make_table();
    no_keep->set<uint8_t>(0, 0);
    const int mn = g.op(code::mean, {r6, g.ints("axes", {2}, {1, 2})}, "mean", {1, 2}, 27, no_keep);
    Arr bias_arr({3});
    bias_arr.v = dense_bias.v;
    const int fc = g.op(code::fully_connected, {mn, g.constant("dense", dense), g.constant("dense_bias", bias_arr)},
                        "logits", {1, 3}, 8, activation_options(0));
    auto beta = tfl::make_table();
    beta->set<float>(0, 1.0f);
    const int sm = g.op(code::softmax, {fc}, "probabilities", {1, 3}, 9, beta);
    const int lg = g.op(code::logistic, {c1}, "gate", conv.shape);
    const int th = g.op(code::tanh, {in}, "squashed", x.shape);
    auto axis = tfl::make_table();
    axis->set<int32_t>(0, -1);
    const int cc = g.op(code::concatenation, {lg, th}, "joined", joined.shape, 10, axis);
    const int rs = g.op(code::reshape, {cc}, "flat", flat.shape);
    g.m.outputs = {sm, rs};
    const std::string file = g.write("chain.tflite");

    const int handle = load_network(file, ORVO_DNN_MODEL_AUTO);
    ASSERT_GT(handle, 0);
    StringListResult outputs;
    ASSERT_EQ(orvo_dnn_get_unconnected_output_names(handle, outputs.get()), 0);
    EXPECT_EQ(outputs.strings(), (std::vector<std::string>{"probabilities", "flat"}));
    const InputImage image = image_of(x);
    expect_output(handle, image, "probabilities", probabilities);
    expect_output(handle, image, "flat", flat);
    expect_output(handle, image, nullptr, probabilities);  // the file's first output
}

// A 4-D graph output comes back in TFLite's NHWC layout; RELU and the spatial MEAN with kept
// dimensions stay 4-D.
TEST_F(Tflite, FourDimensionalOutputsKeepTfliteLayout)
{
    const Arr x = random_arr({1, 3, 4, 3}, 90);
    Arr relu = x;
    for (float& v : relu.v) v = act(v, 1);
    Arr mean({1, 1, 1, 3});
    for (int y = 0; y < 3; ++y)
        for (int i = 0; i < 4; ++i)
            for (int c = 0; c < 3; ++c) mean.v[c] += relu.at(y, i, c) / 12.0f;
    Graph g;
    const int in = g.input("image", x.shape);
    const int r = g.op(code::relu, {in}, "relu", x.shape);
    auto keep = tfl::make_table();
    keep->set<uint8_t>(0, 1);
    g.m.outputs = {g.op(code::mean, {r, g.ints("axes", {2}, {2, 1})}, "mean", mean.shape, 27, keep)};
    expect_forward(g.write("mean_keep.tflite"), x, mean);

    Graph h;
    const int in2 = h.input("image", x.shape);
    h.m.outputs = {h.op(code::relu, {in2}, "relu", x.shape)};
    expect_forward(h.write("relu.tflite"), x, relu);
}

// Channel SOFTMAX with beta on a 4-D tensor, MEAN over the rows then a SOFTMAX on the 3-D result,
// CONCATENATION with a
// constant, a scalar ADD with a fused RELU_N1_TO_1, and FULLY_CONNECTED reading a 4-D input as
// rows followed by a per-channel MUL: five outputs, each asked for by name.
TEST_F(Tflite, MoreOperatorsMatchTheReference)
{
    const Arr x = random_arr({1, 3, 4, 3}, 100, -2.0f, 2.0f);
    Arr soft = x, row_mean({1, 4, 3}), joined({1, 3, 4, 5});
    const Arr extra = random_arr({1, 3, 4, 2}, 101);
    for (int y = 0; y < 3; ++y)
        for (int i = 0; i < 4; ++i) {
            double z = 0.0;
            for (int c = 0; c < 3; ++c) z += std::exp(2.0 * x.at(y, i, c));
            for (int c = 0; c < 3; ++c) soft.at(y, i, c) = static_cast<float>(std::exp(2.0 * x.at(y, i, c)) / z);
            for (int c = 0; c < 3; ++c) row_mean.v[static_cast<size_t>(i) * 3 + c] += x.at(y, i, c) / 3.0f;
            for (int c = 0; c < 5; ++c)
                joined.at(y, i, c) = act((c < 3 ? x.at(y, i, c) : extra.at(y, i, c - 3)) + 0.5f, 2);
        }
    Arr mean_soft = row_mean;
    for (int i = 0; i < 4; ++i) {
        double z = 0.0;
        for (int c = 0; c < 3; ++c) z += std::exp(static_cast<double>(row_mean.v[static_cast<size_t>(i) * 3 + c]));
        for (int c = 0; c < 3; ++c)
            mean_soft.v[static_cast<size_t>(i) * 3 + c] =
                static_cast<float>(std::exp(static_cast<double>(row_mean.v[static_cast<size_t>(i) * 3 + c])) / z);
    }
    const Arr weights = random_arr({2, 36}, 102);
    const Arr factors = random_arr({2}, 103);
    Arr dense({1, 2});
    for (int o = 0; o < 2; ++o) {
        double sum = 0.0;
        for (int k = 0; k < 36; ++k) sum += static_cast<double>(weights.v[static_cast<size_t>(o) * 36 + k]) * x.v[k];
        dense.v[o] = static_cast<float>(sum) * factors.v[o];
    }

    Graph g;
    const int in = g.input("image", x.shape);
    auto beta = tfl::make_table();
    beta->set<float>(0, 2.0f);
    const int sm = g.op(code::softmax, {in}, "soft", soft.shape, 9, beta);
    const int mn = g.op(code::mean, {in, g.ints("axis", {1}, {1})}, "row_mean", row_mean.shape, 27, tfl::make_table());
    auto one = tfl::make_table();
    one->set<float>(0, 1.0f);
    const int ms = g.op(code::softmax, {mn}, "mean_soft", mean_soft.shape, 9, one);
    auto axis = tfl::make_table();
    axis->set<int32_t>(0, 3);
    const int cc = g.op(code::concatenation, {in, g.constant("extra", extra)}, "joined_raw", joined.shape, 10, axis);
    Arr half({1});
    half.v = {0.5f};
    const int ad = g.op(code::add, {cc, g.constant("half", half)}, "joined", joined.shape, 11, activation_options(2));
    const int fc = g.op(code::fully_connected, {in, g.constant("weights", weights), -1}, "dense_raw", {1, 2}, 8,
                        activation_options(0));
    const int ml = g.op(code::mul, {fc, g.constant("factors", factors)}, "dense", {1, 2}, 21, activation_options(0));
    g.m.outputs = {sm, mn, ms, ad, ml};  // row_mean is also read by mean_soft
    const int handle = load_network(g.write("more.tflite"), ORVO_DNN_MODEL_TFLITE);
    ASSERT_GT(handle, 0);
    const InputImage image = image_of(x);
    const std::pair<const char*, Arr> expected[] = {
        {"soft", soft}, {"row_mean", row_mean}, {"mean_soft", mean_soft}, {"joined", joined}, {"dense", dense}};
    for (const auto& [name, want] : expected) expect_output(handle, image, name, want);
}

// Layers carry the file's tensor names; a repeated or empty name still gives distinct layers.
TEST_F(Tflite, LayerNamesFollowTheTensors)
{
    const Arr x = random_arr({1, 2, 3}, 110);
    Arr want = x;
    for (float& v : want.v) v = std::tanh(act(v, 1));
    Graph g;
    const int in = g.input("x", {1, 6});
    const int r = g.op(code::relu, {in}, "same", {1, 6});
    const int t = g.op(code::tanh, {r}, "same", {1, 6});
    const int s = g.op(code::reshape, {t}, "", {1, 2, 3});
    g.m.outputs = {s};
    const int handle = load_network(g.write("names.tflite"), ORVO_DNN_MODEL_TFLITE);
    ASSERT_GT(handle, 0);
    StringListResult names, outputs;
    ASSERT_EQ(orvo_dnn_get_layer_names(handle, names.get()), 0);
    ASSERT_EQ(orvo_dnn_get_unconnected_output_names(handle, outputs.get()), 0);
    EXPECT_EQ(names.strings(), (std::vector<std::string>{"x", "same", "same_1", "tensor_3/value", "tensor_3"}));
    EXPECT_EQ(outputs.strings(), (std::vector<std::string>{"tensor_3"}));
    // A 2-D input takes the blob's values in memory order: a 1 x 6 one-plane image.
    Arr row({1, 1, 6, 1});
    row.v = x.v;
    expect_output(handle, image_of(row), "tensor_3", want);
}

// ---------------------------------------------------------------------------------------------
// Refusals and corrupt files
// ---------------------------------------------------------------------------------------------

TEST_F(Tflite, UnsupportedModelsAreRefusedByName)
{
    auto one_op = [](int op_code, int subgraphs, bool quantized) {
        Graph g;
        const int in = g.input("x", {1, 4});
        if (quantized) g.m.tensors.back().quantized = true;
        g.m.outputs = {g.op(op_code, {in}, "y", {1, 4})};
        g.m.subgraph_count = subgraphs;
        return g;
    };
    struct Case {
        const char* file;
        Graph graph;
        const char* text;
    };
    const Case cases[] = {
        {"exp.tflite", one_op(47, 1, false), "unsupported TFLite operator EXP"},
        {"two_graphs.tflite", one_op(code::relu, 2, false),
         "TFLite models with several subgraphs are not supported (2 subgraphs)"},
    };
    for (const Case& c : cases) {
        Graph g = c.graph;
        const std::string text = load_text(g.write(c.file));
        EXPECT_EQ(text, c.text);
    }
    // A string tensor, an int8 input without quantization parameters, other custom operators.
    Graph text = one_op(code::relu, 1, false);
    text.m.tensors[0].type = 5;
    EXPECT_EQ(load_text(text.write("string.tflite")), "unsupported TFLite tensor type STRING (tensor 'x')");
    Graph raw = one_op(code::relu, 1, false);
    raw.m.tensors[0].type = tfl::INT8;
    EXPECT_EQ(load_text(raw.write("raw_int8.tflite")),
              "TFLite graph input 'x' is INT8; only float32 and quantized int8, uint8 and int16 inputs are supported");
    // A per-channel quantized input (found by the fuzz target: a refusal outside any operator
    // named an operator that does not exist).
    Graph channels = one_op(code::relu, 1, false);
    channels.m.tensors[0].type = tfl::INT8;
    channels.m.tensors[0].scales = {0.5f, 0.25f};
    channels.m.tensors[0].zero_points = {0, 0};
    channels.m.tensors[0].quantized_dimension = 1;
    EXPECT_EQ(load_text(channels.write("channel_input.tflite")),
              "TFLite graph: per-channel quantization of computed tensor 'x' is not supported");
    Graph custom = one_op(32, 1, false);
    custom.m.operators[0].custom_code = "MaxPoolingWithArgmax2D";
    EXPECT_EQ(load_text(custom.write("custom.tflite")), "unsupported TFLite custom operator 'MaxPoolingWithArgmax2D'");
    // An input without channels (found by the fuzz target: a division by a zero group count).
    Graph empty;
    const int image = empty.input("image", {1, 4, 4, 0});
    const int filter = empty.constant("filter", random_arr({2, 3, 3, 1}, 120));
    empty.m.outputs = {empty.op(code::conv, {image, filter, -1}, "conv", {1, 4, 4, 2}, 1,
                                conv_options({true, 1, 1, 1, 1, 0}))};
    EXPECT_EQ(load_text(empty.write("no_channels.tflite")),
              "TFLite operator 0 (CONV_2D): the input and the filter must not be empty");
    // A required input given as omitted (-1; found by the fuzz target: an index before the tensors).
    Graph omitted;
    const int x = omitted.input("x", {1, 4});
    omitted.m.outputs = {omitted.op(code::fully_connected, {x, -1, -1}, "y", {1, 2}, 8, activation_options(0))};
    EXPECT_EQ(load_text(omitted.write("omitted.tflite")),
              "TFLite operator 0 (FULLY_CONNECTED): a required input is missing");
}

// Extent arithmetic that would overflow is refused before anything is allocated: an empty
// tensor whose other extents multiply past the int range (the fuzz finding: a MEAN over such a
// tensor overflowed 64 bits), paddings that push an extent or the padded tensor past it, and a
// reshape to a target shape past it.
TEST_F(Tflite, ExtentOverflowIsRefused)
{
    auto table_with = [](uint8_t value) {
        auto t = tfl::make_table();
        t->set<uint8_t>(0, value);
        return t;
    };
    struct Case {
        const char* file;
        std::function<void(Graph&)> build;
        const char* text;
    };
    const Case cases[] = {
        {"empty_mean.tflite",
         [&](Graph& g) {
             const int x = g.input("x", {1, 0, 1 << 20, 1 << 20});
             g.m.outputs = {g.op(code::mean, {x, g.ints("axes", {1}, {3})}, "mean", {1, 0, 1 << 20}, 27,
                                 table_with(0))};
         },
         "TFLite tensor 'x' is too large"},
        {"pad_extent.tflite",
         [](Graph& g) {
             const int x = g.input("x", {1, 4});
             g.m.outputs = {g.op(code::pad, {x, g.ints("paddings", {2, 2}, {0, 0, 2147483647, 1})}, "padded", {1, 4},
                                 22, tfl::make_table())};
         },
         "corrupt TFLite file: padded extent overflows"},
        {"pad_total.tflite",
         [](Graph& g) {
             const int x = g.input("x", {1, 4, 4, 1});
             g.m.outputs = {g.op(code::pad, {x, g.ints("paddings", {4, 2}, {0, 0, 1 << 29, 0, 0, 0, 0, 0})}, "padded",
                                 {1, 4, 4, 1}, 22, tfl::make_table())};
         },
         "TFLite operator 0 (PAD): the padded tensor is too large"},
        {"reshape_target.tflite",
         [](Graph& g) {
             const int x = g.input("x", {1, 4});
             g.m.outputs = {g.op(code::reshape, {x, g.ints("shape", {2}, {65536, 65536})}, "flat", {})};
         },
         "TFLite operator 0 (RESHAPE): the target shape is too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Graph g;
        c.build(g);
        EXPECT_EQ(load_text(g.write(c.file)), c.text);
    }
}

// The fuzz target's committed regression inputs end in a network or a refusal with a text,
// through the interface as in the target; the MEAN overflow is refused by its tensor's size.
TEST_F(Tflite, FuzzRegressionInputsAreRefusedCleanly)
{
    const std::string folder = std::string(ORVO_SOURCE_DIR) + "/fuzz/corpus/tflite/";
    EXPECT_EQ(load_text(folder + "mean-size-overflow.tflite"), "TFLite tensor 'pool' is too large");
    EXPECT_EQ(load_text(folder + "zero-point-overflow.tflite"),
              "corrupt TFLite file: tensor 'filter8' has a zero point out of range");
    std::vector<cv::String> files;
    cv::glob(folder, files, false);
    ASSERT_FALSE(files.empty());
    for (const cv::String& file : files) {
        int handle = 0;
        char text[512] = "";
        const int status = orvo_dnn_load(file.c_str(), nullptr, ORVO_DNN_MODEL_TFLITE, &handle, text, sizeof text);
        EXPECT_TRUE(status == 0 || text[0] != '\0') << file;
        if (status == 0) orvo_dnn_unload(handle, nullptr, 0);
    }
}

// Every truncation of the shared model, and every single-byte change of its first kilobyte, ends
// in a load or a clear refusal; the registry stays consistent.
TEST_F(Tflite, CorruptFilesFailCleanly)
{
    ORVO_NEEDS_SHARED("models");
    const std::vector<uint8_t> bytes = file_bytes(shared_file("models/hello_world_float.tflite"));
    ASSERT_GT(bytes.size(), 1000u);
    size_t refused = 0;
    auto attempt = [&](const std::vector<uint8_t>& data) {
        try {
            const orvo::dnn::tflite::Model model = orvo::dnn::tflite::parse(data.data(), data.size());
            orvo::dnn::tflite::build(model);
        } catch (const orvo::dnn::tflite::Error& e) {
            EXPECT_NE(std::string(e.what()), "");
            ++refused;
        } catch (const cv::Exception&) {
            ++refused;  // OpenCV refused a layer built from damaged values
        }
    };
    for (size_t n = 0; n < bytes.size(); ++n) attempt(std::vector<uint8_t>(bytes.begin(), bytes.begin() + n));
    EXPECT_EQ(refused, bytes.size());
    for (size_t at = 0; at < 1024; ++at) {
        for (uint8_t flip : {0x01, 0x80, 0xff}) {
            std::vector<uint8_t> changed = bytes;
            changed[at] ^= flip;
            attempt(changed);
        }
    }

    // Through the interface: texts for a truncated file, an empty one and a missing one.
    const std::string truncated = temp_file("truncated.tflite");
    std::ofstream(truncated, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), 600);
    EXPECT_EQ(load_text(truncated).rfind("corrupt TFLite file: ", 0), 0u);
    const std::string empty = temp_file("empty.tflite");
    std::ofstream(empty, std::ios::binary).flush();
    EXPECT_EQ(load_text(empty), "corrupt TFLite file: data past the end of the file");
    EXPECT_EQ(load_text(temp_file("missing.tflite")), "could not open TFLite file: " + temp_file("missing.tflite"));
    std::vector<uint8_t> renamed = bytes;
    std::memcpy(renamed.data() + 4, "XXXX", 4);
    const std::string foreign = temp_file("foreign.tflite");
    std::ofstream(foreign, std::ios::binary).write(reinterpret_cast<const char*>(renamed.data()),
                                                   static_cast<std::streamsize>(renamed.size()));
    EXPECT_EQ(load_text(foreign), "corrupt TFLite file: missing file identifier");
    int count = -1;
    orvo_dnn_list(nullptr, 0, &count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(load_network(shared_file("models/hello_world_float.tflite"), ORVO_DNN_MODEL_TFLITE), 1);
}
