// Writes the seed corpus of the TFLite fuzz target: small float models with every operator the
// builder takes, written with the tests' FlatBuffers writer.
#include "../tests/dnn/tflite_writer.hpp"

#include <fstream>
#include <string>
#include <vector>

using namespace orvo_test::tfl;

namespace {

NodePtr options(std::vector<std::pair<int, int>> int_fields)
{
    auto t = make_table();
    for (auto [index, value] : int_fields) t->set<int32_t>(index, value);
    return t;
}

Tensor weights(const std::string& name, std::vector<int> shape)
{
    size_t n = 1;
    for (int d : shape) n *= static_cast<size_t>(d);
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<float>((i * 7) % 11) / 11.0f - 0.4f;
    return floats(name, std::move(shape), v);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) return 2;
    const std::string folder = argv[1];
    int n = 0;
    auto save = [&](const Model& m) {
        const std::vector<uint8_t> bytes = write_model(m);
        std::ofstream(folder + "/seed_" + std::to_string(n++) + ".tflite", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };

    // conv (SAME, stride 2) -> depthwise -> max pool -> mean -> dense -> softmax
    Model a;
    a.inputs = {a.tensor_index(activation("image", {1, 8, 8, 3}))};
    const int f = a.tensor_index(weights("filter", {4, 3, 3, 3}));
    const int b = a.tensor_index(weights("bias", {4}));
    const int c = a.tensor_index(activation("conv", {1, 4, 4, 4}));
    a.operators.push_back({3, {a.inputs[0], f, b}, {c}, 1, options({{1, 2}, {2, 2}, {3, 1}})});
    const int dw = a.tensor_index(weights("dw", {1, 3, 3, 4}));
    const int d = a.tensor_index(activation("depthwise", {1, 4, 4, 4}));
    a.operators.push_back({4, {c, dw, -1}, {d}, 2, options({{1, 1}, {2, 1}, {3, 1}, {4, 3}})});
    const int p = a.tensor_index(activation("pool", {1, 2, 2, 4}));
    a.operators.push_back({17, {d}, {p}, 5, options({{0, 1}, {1, 2}, {2, 2}, {3, 2}, {4, 2}})});
    const int axes = a.tensor_index(int32s("axes", {2}, {1, 2}));
    const int m = a.tensor_index(activation("mean", {1, 4}));
    a.operators.push_back({40, {p, axes}, {m}, 27, make_table()});
    const int w = a.tensor_index(weights("dense", {2, 4}));
    const int fc = a.tensor_index(activation("logits", {1, 2}));
    a.operators.push_back({9, {m, w, -1}, {fc}, 8, make_table()});
    const int sm = a.tensor_index(activation("probabilities", {1, 2}));
    auto beta = make_table();
    beta->set<float>(0, 1.0f);
    a.operators.push_back({25, {fc}, {sm}, 9, beta});
    a.outputs = {sm};
    save(a);

    // pad -> average pool -> add/mul with constants -> concat -> reshape, with activations
    Model e;
    e.inputs = {e.tensor_index(activation("image", {1, 4, 4, 1}))};
    const int pads = e.tensor_index(int32s("paddings", {4, 2}, {0, 0, 1, 1, 1, 1, 0, 0}));
    const int pd = e.tensor_index(activation("padded", {1, 6, 6, 1}));
    e.operators.push_back({34, {e.inputs[0], pads}, {pd}, 22, make_table()});
    const int av = e.tensor_index(activation("avg", {1, 3, 3, 1}));
    e.operators.push_back({1, {pd}, {av}, 5, options({{0, 0}, {1, 2}, {2, 2}, {3, 3}, {4, 3}})});
    const int k = e.tensor_index(weights("shift", {1}));
    const int ad = e.tensor_index(activation("shifted", {1, 3, 3, 1}));
    e.operators.push_back({0, {av, k}, {ad}, 11, options({})});
    const int s = e.tensor_index(weights("scale", {1, 3, 3, 1}));
    const int ml = e.tensor_index(activation("scaled", {1, 3, 3, 1}));
    e.operators.push_back({18, {s, ad}, {ml}, 21, options({})});
    const int lg = e.tensor_index(activation("gate", {1, 3, 3, 1}));
    e.operators.push_back({14, {ml}, {lg}, 0, nullptr});
    const int th = e.tensor_index(activation("tanh", {1, 3, 3, 1}));
    e.operators.push_back({28, {ad}, {th}, 0, nullptr});
    const int cc = e.tensor_index(activation("joined", {1, 3, 3, 2}));
    e.operators.push_back({2, {lg, th}, {cc}, 10, options({{0, 3}})});
    const int r6 = e.tensor_index(activation("clipped", {1, 3, 3, 2}));
    e.operators.push_back({21, {cc}, {r6}, 0, nullptr});
    const int rs = e.tensor_index(activation("flat", {1, 18}));
    e.operators.push_back({22, {r6}, {rs}, 17, nullptr});
    const int rl = e.tensor_index(activation("relu", {1, 18}));
    e.operators.push_back({19, {rs}, {rl}, 0, nullptr});
    e.outputs = {rl};
    save(e);
    return 0;
}
