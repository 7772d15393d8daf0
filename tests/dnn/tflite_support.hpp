// Helpers of the TFLite tests: a plain NHWC array with reference operators, and small models
// built with the tests' own writer and run through the interface.
#pragma once

#include "dnn_support.hpp"
#include "onnx_data.hpp"
#include "tflite_writer.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <numeric>

namespace orvo_test {

// ---------------------------------------------------------------------------------------------
// A plain NHWC array and reference operators
// ---------------------------------------------------------------------------------------------

struct Arr {
    // Any rank is allowed, but at() and the reference operators expect [1, H, W, C] images. Arrays
    // of other ranks are indexed through v.
    std::vector<int> shape;
    // Row-major values with the last axis running fastest. The length is the product of the shape.
    std::vector<float> v;
    Arr() = default;
    // v is sized from the member shape, not from s, which has been moved from by then. This relies
    // on shape being declared before v.
    explicit Arr(std::vector<int> s) : shape(std::move(s)), v(count(shape), 0.0f) {}
    // An empty shape counts as one element, the product of no factors.
    static size_t count(const std::vector<int>& s)
    {
        return std::accumulate(s.begin(), s.end(), size_t{1}, [](size_t a, int b) { return a * static_cast<size_t>(b); });
    }
    // The batch axis is left out, so only batch 0 can be reached. For shape [1, 5, 6, 4], at(2, 3,
    // 1) is element (2 * 6 + 3) * 4 + 1 = 61. Indices are not checked.
    float& at(int y, int x, int c) { return v[(static_cast<size_t>(y) * shape[2] + x) * shape[3] + c]; }
    float at(int y, int x, int c) const { return v[(static_cast<size_t>(y) * shape[2] + x) * shape[3] + c]; }
};

// The generator is seeded on each call, so equal arguments give equal values and a failing case
// can be repeated.
inline Arr random_arr(std::vector<int> shape, unsigned seed, float lo = -1.0f, float hi = 1.0f)
{
    Arr a(std::move(shape));
    cv::RNG rng(seed);
    for (float& x : a.v) x = rng.uniform(lo, hi);
    return a;
}

// Applies a fused activation by its TFLite code, the same number the options builders write into
// the model. Code 0 and codes not listed leave x unchanged.
inline float act(float x, int code)
{
    switch (code) {
    case 1: return std::max(x, 0.0f);
    case 2: return std::min(std::max(x, -1.0f), 1.0f);
    case 3: return std::min(std::max(x, 0.0f), 6.0f);
    case 4: return std::tanh(x);
    default: return x;
    }
}

// TensorFlow's SAME / VALID rule: output extent and the padding in front.
inline void window(int in, int k, int stride, int dilation, bool same, int* out, int* before)
{
    // Span of the dilated kernel: 3 taps with dilation 2 cover 5 cells. For SAME with 5 cells,
    // kernel 3 and stride 2 the output is 3 and the front padding (2 * 2 + 3 - 5) / 2 = 1. With 6
    // cells the total is 1 and the front gets 0, so an odd cell goes behind.
    const int eff = (k - 1) * dilation + 1;
    if (same) {
        *out = (in + stride - 1) / stride;
        *before = std::max((*out - 1) * stride + eff - in, 0) / 2;
    } else {
        *out = (in - eff) / stride + 1;
        *before = 0;
    }
}

// Filled by position in the tests, height before width, so the order of the fields matters.
// pool_ref doesn't use the dilations.
struct Geometry {
    bool same;
    int stride_h, stride_w, dilation_h, dilation_w, activation;
};

// filter [O, KH, KW, I] (regular) or [1, KH, KW, C * m] (depthwise).
inline Arr conv_ref(const Arr& x, const Arr& f, const std::vector<float>& bias, const Geometry& s, bool depthwise)
{
    const int H = x.shape[1], W = x.shape[2], C = x.shape[3];
    const int KH = f.shape[1], KW = f.shape[2];
    const int O = depthwise ? f.shape[3] : f.shape[0];
    int OH, OW, top, left;
    window(H, KH, s.stride_h, s.dilation_h, s.same, &OH, &top);
    window(W, KW, s.stride_w, s.dilation_w, s.same, &OW, &left);
    Arr y({1, OH, OW, O});
    const int I = depthwise ? 1 : f.shape[3];
    for (int oy = 0; oy < OH; ++oy)
        for (int ox = 0; ox < OW; ++ox)
            for (int o = 0; o < O; ++o) {
                // The sum is kept in double so that the reference adds little rounding of its own
                // to the comparison.
                double sum = bias.empty() ? 0.0 : bias[o];
                for (int ky = 0; ky < KH; ++ky)
                    for (int kx = 0; kx < KW; ++kx) {
                        const int iy = oy * s.stride_h + ky * s.dilation_h - top;
                        const int ix = ox * s.stride_w + kx * s.dilation_w - left;
                        // Cells in the padding are skipped, which equals padding with zeros.
                        if (iy < 0 || iy >= H || ix < 0 || ix >= W) continue;
                        for (int i = 0; i < I; ++i) {
                            const int c = depthwise ? o / (O / C) : (o / (O / (C / I))) * I + i;
                            const float w = depthwise ? f.v[(static_cast<size_t>(ky) * KW + kx) * O + o]
                                                      : f.v[((static_cast<size_t>(o) * KH + ky) * KW + kx) * I + i];
                            sum += static_cast<double>(w) * x.at(iy, ix, c);
                        }
                    }
                y.at(oy, ox, o) = act(static_cast<float>(sum), s.activation);
            }
    return y;
}

inline Arr pool_ref(const Arr& x, int kh, int kw, const Geometry& s, bool average)
{
    const int H = x.shape[1], W = x.shape[2], C = x.shape[3];
    int OH, OW, top, left;
    window(H, kh, s.stride_h, 1, s.same, &OH, &top);
    window(W, kw, s.stride_w, 1, s.same, &OW, &left);
    Arr y({1, OH, OW, C});
    for (int oy = 0; oy < OH; ++oy)
        for (int ox = 0; ox < OW; ++ox)
            for (int c = 0; c < C; ++c) {
                // The maximum starts far below the test data, so the first cell inside the image
                // replaces it.
                double sum = 0.0, best = -1e30;
                // Counts only the cells inside the image, so averages at the border are divided by
                // fewer than kh * kw cells.
                int n = 0;
                for (int ky = 0; ky < kh; ++ky)
                    for (int kx = 0; kx < kw; ++kx) {
                        const int iy = oy * s.stride_h + ky - top, ix = ox * s.stride_w + kx - left;
                        if (iy < 0 || iy >= H || ix < 0 || ix >= W) continue;
                        sum += x.at(iy, ix, c);
                        best = std::max(best, static_cast<double>(x.at(iy, ix, c)));
                        ++n;
                    }
                y.at(oy, ox, c) = act(static_cast<float>(average ? sum / n : best), s.activation);
            }
    return y;
}

// ---------------------------------------------------------------------------------------------
// Building test models
// ---------------------------------------------------------------------------------------------

namespace code {
// TFLite builtin operator codes, passed to Graph::op as its first argument.
enum { add = 0, average_pool = 1, concatenation = 2, conv = 3, depthwise = 4, fully_connected = 9, logistic = 14,
       max_pool = 17, mul = 18, relu = 19, relu6 = 21, reshape = 22, softmax = 25, tanh = 28, pad = 34, mean = 40,
       sub = 41 };
}

// The field numbers follow the TFLite schema, which puts width before height, the reverse of
// Geometry. Padding is 0 for SAME and 1 for VALID.
inline tfl::NodePtr conv_options(const Geometry& s)
{
    auto o = tfl::make_table();
    o->set<int8_t>(0, s.same ? 0 : 1).set<int32_t>(1, s.stride_w).set<int32_t>(2, s.stride_h);
    o->set<int8_t>(3, static_cast<int8_t>(s.activation)).set<int32_t>(4, s.dilation_w).set<int32_t>(5, s.dilation_h);
    return o;
}

// The multiplier takes field 3, which moves the activation and the dilations one place on from
// where conv_options has them.
inline tfl::NodePtr depthwise_options(const Geometry& s, int multiplier)
{
    auto o = tfl::make_table();
    o->set<int8_t>(0, s.same ? 0 : 1).set<int32_t>(1, s.stride_w).set<int32_t>(2, s.stride_h);
    o->set<int32_t>(3, multiplier).set<int8_t>(4, static_cast<int8_t>(s.activation));
    o->set<int32_t>(5, s.dilation_w).set<int32_t>(6, s.dilation_h);
    return o;
}

// The window size goes in as width, then height, although the parameters come the other way round.
// There is no dilation, and the activation is field 5.
inline tfl::NodePtr pool_options(const Geometry& s, int kh, int kw)
{
    auto o = tfl::make_table();
    o->set<int8_t>(0, s.same ? 0 : 1).set<int32_t>(1, s.stride_w).set<int32_t>(2, s.stride_h);
    o->set<int32_t>(3, kw).set<int32_t>(4, kh).set<int8_t>(5, static_cast<int8_t>(s.activation));
    return o;
}

// For operators whose options begin with the fused activation, such as MUL, SUB and
// FULLY_CONNECTED.
inline tfl::NodePtr activation_options(int activation)
{
    auto o = tfl::make_table();
    o->set<int8_t>(0, static_cast<int8_t>(activation));
    return o;
}

// Builds a model step by step. Each adding method returns a tensor index to pass as input to later
// operators. The caller sets m.outputs itself before write().
struct Graph {
    tfl::Model m;
    int input(const std::string& name, std::vector<int> shape)
    {
        const int t = m.tensor_index(tfl::activation(name, std::move(shape)));
        // This is what makes the tensor a model input; constants and operator results are only
        // added to the tensor list.
        m.inputs.push_back(t);
        return t;
    }
    int constant(const std::string& name, const Arr& a) { return m.tensor_index(tfl::floats(name, a.shape, a.v)); }
    int ints(const std::string& name, std::vector<int> shape, const std::vector<int32_t>& v)
    {
        return m.tensor_index(tfl::int32s(name, std::move(shape), v));
    }
    // Operators are stored in call order, so an operand must be created before the operator that
    // reads it. An input of -1 marks an absent optional one, and options_type must name the kind
    // of table in options.
    int op(int op_code, std::vector<int> inputs, const std::string& out, std::vector<int> out_shape, int options_type = 0,
           tfl::NodePtr options = nullptr)
    {
        const int t = m.tensor_index(tfl::activation(out, std::move(out_shape)));
        m.operators.push_back({op_code, std::move(inputs), {t}, options_type, std::move(options), {}, {}});
        return t;
    }
    std::string write(const std::string& file)
    {
        const std::vector<uint8_t> bytes = tfl::write_model(m);
        const std::string path = temp_file(file);
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the path is returned for loading.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                   static_cast<std::streamsize>(bytes.size()));
        return path;
    }
};

// The interface image whose N x C x H x W blob is the NHWC array `x` (planes in interface order,
// forwarded with swap_rb set), as float64.
inline InputImage image_of(const Arr& x)
{
    Tensor t;
    // Reorders from channels last to channels first: shape [1, 5, 6, 4] becomes [1, 4, 5, 6], and
    // the loops below move each value to match.
    t.dims = {1, x.shape[3], x.shape[1], x.shape[2]};
    t.values.resize(x.v.size());
    for (int c = 0; c < x.shape[3]; ++c)
        for (int y = 0; y < x.shape[1]; ++y)
            for (int i = 0; i < x.shape[2]; ++i)
                t.values[(static_cast<size_t>(c) * x.shape[1] + y) * x.shape[2] + i] = x.at(y, i, c);
    return image_from_sample(t, 6);
}

inline double max_diff(const std::vector<double>& got, const std::vector<float>& want)
{
    // A size mismatch returns a huge difference, so it fails the tolerance check and the loop
    // never reads past the shorter list.
    if (got.size() != want.size()) return 1e300;
    double worst = 0.0;
    for (size_t i = 0; i < got.size(); ++i) worst = std::max(worst, std::abs(got[i] - want[i]));
    return worst;
}

// The interface lists sizes with the fastest axis first, so an expected [1, 5, 6, 4] is compared
// as {4, 6, 5, 1}.
inline std::vector<int> reversed(std::vector<int> shape)
{
    std::reverse(shape.begin(), shape.end());
    return shape;
}

// Output `name` (NULL: the default one) of network `handle` run on `image`, against `want`.
inline void expect_output(int handle, const InputImage& image, const char* name, const Arr& want)
{
    SCOPED_TRACE(name ? name : "default output");
    TensorResult out;
    // A failed ASSERT leaves only this helper; the calling test goes on to its next output.
    ASSERT_EQ(orvo_dnn_forward(handle, image.get(), 0, 0, name, 1.0, nullptr, nullptr, 1, 0, out.get()), 0)
        << out.message();
    EXPECT_EQ(out.sizes(), reversed(want.shape));
    // The tolerance is absolute, whatever the size of the values.
    EXPECT_LT(max_diff(out.values(), want.v), 1e-4);
}

// Loads `file` as TFLite, runs it on `x` and compares with `want` (the NHWC reference).
inline void expect_forward(const std::string& file, const Arr& x, const Arr& want)
{
    std::string text;
    const int handle = load_network(file, ORVO_DNN_MODEL_TFLITE, &text);
    // Stops before the forward call when loading failed, and shows the loader's message.
    ASSERT_GT(handle, 0) << text;
    expect_output(handle, image_of(x), nullptr, want);
    EXPECT_EQ(orvo_dnn_unload(handle, nullptr, 0), 0);
}

// For files that must be refused: it checks that loading returns -1 and sets the handle to -1,
// then hands back the error text for the caller to examine. The handle starts at 0, so the second
// check proves that the call wrote it.
inline std::string load_text(const std::string& file, int model_type = ORVO_DNN_MODEL_TFLITE)
{
    int handle = 0;
    char text[512] = "";
    EXPECT_EQ(orvo_dnn_load(file.c_str(), nullptr, model_type, &handle, text, sizeof text), -1);
    EXPECT_EQ(handle, -1);
    return text;
}

// Reads the file unformatted, byte for byte. A file that can't be opened gives an empty vector,
// not an error.
inline std::vector<uint8_t> file_bytes(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

class Tflite : public Registry {};

}  // namespace orvo_test
