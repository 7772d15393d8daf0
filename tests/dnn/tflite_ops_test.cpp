// The operators published networks use beyond the plain float ones, each in a small model built
// with the tests' writer and compared with a plain NHWC reference written here from the
// operator's definition: resizes, depth/space rearrangements, transposed convolutions, slices
// and transposes, broadcasting arithmetic, activations, and float16, int8 and sparse constants.
#include "tflite_support.hpp"

using namespace orvo_test;

namespace {

namespace op {
// Values are the TFLite schema's builtin operator codes, and Graph::op stores them in the model as
// given, so a changed number writes a different operator. They supplement the commoner codes in
// namespace code of the support header.
enum { depth_to_space = 5, dequantize = 6, resize_bilinear = 23, space_to_depth = 26, custom = 32, transpose = 39,
       squeeze = 43, strided_slice = 45, prelu = 54, maximum = 55, minimum = 57, transpose_conv = 67,
       resize_nearest = 97, leaky_relu = 98, hard_swish = 117, densify = 124 };
}

// ---- references

// TFLite's resize sampling: scale in / out, or (in - 1) / (out - 1) with aligned corners.
float resize_scale(int in, int out, bool align) { return align && out > 1 ? (in - 1.0f) / (out - 1.0f) : in / static_cast<float>(out); }

// Works on one image of shape [1, H, W, C] and gives [1, oh, ow, C]. Each output position is
// mapped back to a source coordinate per axis, then either one source cell is picked or four are
// blended.
Arr resize_ref(const Arr& x, int oh, int ow, bool nearest, bool align, bool half)
{
    const int H = x.shape[1], W = x.shape[2], C = x.shape[3];
    Arr y({1, oh, ow, C});
    // Aligned corners map first to first and last to last: 4 rows to 7 give 3 / 6 = 0.5, so output
    // row 6 reads row 3. Otherwise 3 rows to 5 give 0.6. The out > 1 test keeps a one-cell output
    // from dividing by zero.
    const float sy = resize_scale(H, oh, align), sx = resize_scale(W, ow, align);
    for (int oy = 0; oy < oh; ++oy)
        for (int ox = 0; ox < ow; ++ox)
            for (int c = 0; c < C; ++c) {
                if (nearest) {
                    auto pick = [&](int o, float s, int in) {
                        // With half-pixel centres, 3 rows to 8 have scale 0.375, so row 7 gives
                        // 7.5 * 0.375 = 2.81 and floors to 2.
                        const float v = (o + (half ? 0.5f : 0.0f)) * s;
                        // Aligned corners round instead of flooring, and std::round takes halves
                        // away from zero: 5 rows to 9 have scale 0.5, so output row 1 reads source
                        // row 1, not 0. The upper clamp keeps the index inside the input.
                        int i = std::min(align ? static_cast<int>(std::round(v)) : static_cast<int>(std::floor(v)), in - 1);
                        return half ? std::max(i, 0) : i;
                    };
                    y.at(oy, ox, c) = x.at(pick(oy, sy, H), pick(ox, sx, W), c);
                    continue;
                }
                // Half-pixel sampling can land before the first cell: 3 rows to 7 put output row 0
                // at 0.5 * 3 / 7 - 0.5 = -0.286.
                const float fy = half ? (oy + 0.5f) * sy - 0.5f : oy * sy;
                const float fx = half ? (ox + 0.5f) * sx - 0.5f : ox * sx;
                // Both neighbours are clamped to the image. For -0.286 they are both row 0, and
                // for 2.286 in a 3-row input both are row 2.
                const int y0 = std::max(static_cast<int>(std::floor(fy)), 0), y1 = std::min(static_cast<int>(std::ceil(fy)), H - 1);
                const int x0 = std::max(static_cast<int>(std::floor(fx)), 0), x1 = std::min(static_cast<int>(std::ceil(fx)), W - 1);
                // The fraction is taken from the clamped neighbour and may be negative at the top
                // or left edge. That does no harm there: both neighbours are the same cell, so the
                // weights 1 - dy and dy still add up to 1 and the edge value comes out.
                const float dy = fy - y0, dx = fx - x0;
                y.at(oy, ox, c) = x.at(y0, x0, c) * (1 - dy) * (1 - dx) + x.at(y1, x0, c) * dy * (1 - dx) +
                                  x.at(y0, x1, c) * (1 - dy) * dx + x.at(y1, x1, c) * dy * dx;
            }
    return y;
}

// out[h*b + i, w*b + j, c] = in[h, w, (i*b + j) * C + c]
Arr depth_to_space_ref(const Arr& x, int b)
{
    // The channel count must be a multiple of b * b, because the division drops a remainder. With
    // b = 2 and 8 channels C is 2, and input channel 5 = (1 * 2 + 0) * 2 + 1 goes to row 2h + 1,
    // column 2w, channel 1.
    const int H = x.shape[1], W = x.shape[2], C = x.shape[3] / (b * b);
    Arr y({1, H * b, W * b, C});
    for (int h = 0; h < H; ++h)
        for (int w = 0; w < W; ++w)
            for (int i = 0; i < b; ++i)
                for (int j = 0; j < b; ++j)
                    for (int c = 0; c < C; ++c) y.at(h * b + i, w * b + j, c) = x.at(h, w, (i * b + j) * C + c);
    return y;
}

// Filter [O, KH, KW, I]; each input cell spreads into the output at y * stride + ky - pad.
Arr transpose_conv_ref(const Arr& x, const Arr& f, const std::vector<float>& bias, int oh, int ow, int stride, bool same)
{
    const int H = x.shape[1], W = x.shape[2], I = x.shape[3], O = f.shape[0], KH = f.shape[1], KW = f.shape[2];
    // The padding is that of the forward convolution that would shrink the output back to the
    // input, so window() gets the output size as its input. For 6 rows, kernel 3, stride 2 and
    // SAME, the total padding is 2 * 2 + 3 - 6 = 1, and the front share is 1 / 2 = 0. The extent
    // it also returns isn't needed.
    int unused, top, left;
    window(oh, KH, stride, 1, same, &unused, &top);
    window(ow, KW, stride, 1, same, &unused, &left);
    Arr y({1, oh, ow, O});
    // The bias is laid down before the spreading so that it counts once per output cell, however
    // many input cells reach it. An empty bias means zero.
    for (int oy = 0; oy < oh; ++oy)
        for (int ox = 0; ox < ow; ++ox)
            for (int o = 0; o < O; ++o) y.at(oy, ox, o) = bias.empty() ? 0.0f : bias[static_cast<size_t>(o)];
    for (int iy = 0; iy < H; ++iy)
        for (int ix = 0; ix < W; ++ix)
            for (int ky = 0; ky < KH; ++ky)
                for (int kx = 0; kx < KW; ++kx) {
                    // Neighbouring input cells overlap in the output wherever the kernel is larger
                    // than the stride, which is why the values are added up and not assigned.
                    const int oy = iy * stride + ky - top, ox = ix * stride + kx - left;
                    // Contributions that fall into the padding are dropped. In the 3-row, stride 2
                    // SAME case, input row 2 with ky = 2 lands on row 6 of a 6-row output.
                    if (oy < 0 || oy >= oh || ox < 0 || ox >= ow) continue;
                    for (int o = 0; o < O; ++o)
                        for (int i = 0; i < I; ++i)
                            y.at(oy, ox, o) += f.v[((static_cast<size_t>(o) * KH + ky) * KW + kx) * I + i] * x.at(iy, ix, i);
                }
    return y;
}

// Builds an operator's options from (field index, value) pairs, for 32-bit fields only. Fields of
// other widths have to be set with their own type, as the transposed convolution test does for its
// int8 ones. An empty list leaves every field absent, which a FlatBuffers reader takes as its
// default.
tfl::NodePtr table_of(std::vector<std::pair<int, int32_t>> fields)
{
    auto t = tfl::make_table();
    for (auto [index, value] : fields) t->set<int32_t>(index, value);
    return t;
}

// The counterpart of table_of for boolean fields, which FlatBuffers stores as one byte.
tfl::NodePtr flags(std::vector<std::pair<int, bool>> fields)
{
    auto t = tfl::make_table();
    for (auto [index, value] : fields) t->set<uint8_t>(index, value ? 1 : 0);
    return t;
}

// The spatial mean of x with kept dimensions: a computed [1, 1, 1, C] tensor for broadcasting.
int spatial_mean(Graph& g, int x, const Arr& xa, Arr* mean)
{
    *mean = Arr({1, 1, 1, xa.shape[3]});
    // Dividing each term by the cell count as it is added makes mean->v the finished average after
    // the loop, with no second pass.
    const float n = static_cast<float>(xa.shape[1] * xa.shape[2]);
    for (int y = 0; y < xa.shape[1]; ++y)
        for (int i = 0; i < xa.shape[2]; ++i)
            for (int c = 0; c < xa.shape[3]; ++c) mean->v[static_cast<size_t>(c)] += xa.at(y, i, c) / n;
    // Field 0 is keep_dims. Without it the reduced axes would vanish and the result would be [1,
    // C] instead of the [1, 1, 1, C] shape declared for the output.
    auto keep = tfl::make_table();
    keep->set<uint8_t>(0, 1);
    return g.op(code::mean, {x, g.ints("axes", {2}, {1, 2})}, "mean", mean->shape, 27, keep);
}

class TfliteOps : public Registry {};

}  // namespace

// Bilinear and nearest resizes up and down, odd sizes, each sampling rule.
TEST_F(TfliteOps, ResizesFollowTfliteSampling)
{
    // h and w are the input size, oh and ow the output size. align and half are alternatives: no
    // case sets both.
    struct Case {
        const char* name;
        bool nearest, align, half;
        int h, w, oh, ow;
    };
    const Case cases[] = {
        {"bilinear_half_up", false, false, true, 3, 5, 7, 10},
        {"bilinear_half_down", false, false, true, 8, 7, 3, 4},
        {"bilinear_align", false, true, false, 4, 3, 7, 8},
        {"bilinear_plain", false, false, false, 3, 4, 5, 9},
        {"nearest_half", true, false, true, 3, 5, 8, 7},
        {"nearest_align", true, true, false, 5, 4, 9, 6},
        {"nearest_plain_down", true, false, false, 7, 6, 3, 4},
    };
    // The seed is advanced before each use, so every case has its own data and the same data on
    // each run.
    unsigned seed = 200;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Arr x = random_arr({1, c.h, c.w, 3}, ++seed);
        const Arr want = resize_ref(x, c.oh, c.ow, c.nearest, c.align, c.half);
        Graph g;
        const int in = g.input("image", x.shape);
        // The target size is a constant second input in the order height, width, not part of the
        // options.
        const int size = g.ints("size", {2}, {c.oh, c.ow});
        // The two operators keep the same flags in different fields: align_corners and
        // half_pixel_centers are fields 0 and 1 for nearest, but 2 and 3 for bilinear. The options
        // type, 74 or 15, has to be chosen by the same condition.
        auto options = c.nearest ? flags({{0, c.align}, {1, c.half}}) : flags({{2, c.align}, {3, c.half}});
        g.m.outputs = {g.op(c.nearest ? op::resize_nearest : op::resize_bilinear, {in, size}, "resized", want.shape,
                            c.nearest ? 74 : 15, options)};
        expect_forward(g.write(std::string(c.name) + ".tflite"), x, want);
    }
}

// DEPTH_TO_SPACE with blocks of 2 (8 channels: the 4-channel input twice) and 3 (9 channels:
// the 3-channel input three times), and SPACE_TO_DEPTH undoing it.
TEST_F(TfliteOps, DepthAndSpaceRearrangements)
{
    for (int b : {2, 3}) {
        SCOPED_TRACE(b);
        // Channel count of the input image itself. The depth the block size needs is reached by
        // concatenating that image with itself.
        const int channels = b == 2 ? 4 : 3;
        const Arr in_arr = random_arr({1, 3, 2, channels}, 220u + static_cast<unsigned>(b));
        // The concatenated value has 2 * 2 * 2 = 8 channels for b = 2 and 3 * 3 * 1 = 9 for b = 3,
        // so the spread outputs are [1, 6, 4, 2] and [1, 9, 6, 1].
        Arr x({1, 3, 2, b * b * (b == 2 ? 2 : 1)});
        for (int y = 0; y < 3; ++y)
            for (int i = 0; i < 2; ++i)
                for (int c = 0; c < x.shape[3]; ++c) x.at(y, i, c) = in_arr.at(y, i, c % channels);
        const Arr spread = depth_to_space_ref(x, b);
        Graph g;
        const int in = g.input("image", in_arr.shape);
        auto axis = tfl::make_table();
        axis->set<int32_t>(0, 3);
        // The vector holds b times the same tensor index. Joined on axis 3, this gives 2 * 4 or 3
        // * 3 channels, and channel c equals input channel c % channels, as in the loop that fills
        // x.
        const int deep = g.op(code::concatenation, std::vector<int>(static_cast<size_t>(b), in), "deep", x.shape, 10, axis);
        const int d2s = g.op(op::depth_to_space, {deep}, "spread", spread.shape, 94, table_of({{0, b}}));
        const int s2d = g.op(op::space_to_depth, {d2s}, "gathered", x.shape, 19, table_of({{0, b}}));
        // Both values are made outputs so each can be asked for by name. The second must give back
        // x exactly as it was before the rearrangement.
        g.m.outputs = {d2s, s2d};
        const int handle = load_network(g.write("depth_space.tflite"), ORVO_DNN_MODEL_TFLITE);
        ASSERT_GT(handle, 0);
        const InputImage image = image_of(in_arr);
        expect_output(handle, image, "spread", spread);
        expect_output(handle, image, "gathered", x);
        EXPECT_EQ(orvo_dnn_unload(handle, nullptr, 0), 0);
    }
}

// TRANSPOSE_CONV (SAME stride 2 with an even output, VALID stride 1 with odd sizes, fused ReLU)
// and the custom Convolution2DTransposeBias with its raw options record.
TEST_F(TfliteOps, TransposedConvolutions)
{
    struct Case {
        const char* name;
        // h, w and in_c describe the input, oh, ow and out_c the output. The output size must fit
        // the rest: for VALID it is (h - 1) * stride + kh, such as (3 - 1) * 2 + 3 = 7, and for
        // SAME it is h * stride here.
        int h, w, in_c, out_c, kh, kw, oh, ow, stride;
        bool same, custom, relu;
    };
    const Case cases[] = {
        {"same_stride2", 3, 4, 3, 2, 3, 3, 6, 8, 2, true, false, false},
        {"valid_stride1_relu", 3, 3, 4, 3, 2, 3, 4, 5, 1, false, false, true},
        {"valid_stride2_odd", 3, 2, 1, 2, 3, 3, 7, 5, 2, false, false, false},
        {"custom_same_stride2", 4, 3, 3, 1, 2, 2, 8, 6, 2, true, true, false},
        {"custom_valid_stride2", 3, 3, 4, 2, 3, 3, 7, 7, 2, false, true, false},
    };
    unsigned seed = 240;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Arr x = random_arr({1, c.h, c.w, c.in_c}, ++seed);
        // The filter has its output channels first and its input channels last, the layout
        // transpose_conv_ref indexes.
        const Arr f = random_arr({c.out_c, c.kh, c.kw, c.in_c}, ++seed);
        Arr bias = random_arr({c.out_c}, ++seed);
        Arr want = transpose_conv_ref(x, f, bias.v, c.oh, c.ow, c.stride, c.same);
        // The fused activation applies to the finished sum, bias included, so it can't be moved
        // into the accumulation.
        if (c.relu)
            for (float& v : want.v) v = std::max(v, 0.0f);
        Graph g;
        const int in = g.input("image", x.shape);
        const int filter = g.constant("filter", f), b = g.constant("bias", bias);
        if (c.custom) {
            const int out = g.op(op::custom, {in, filter, b}, "segment", want.shape);
            // op() has just appended this operator, so back() refers to it. The custom fields must
            // be filled in before another operator is added.
            g.m.operators.back().custom_code = "Convolution2DTransposeBias";
            // Three 32-bit integers: padding, then the two strides. Padding is 1 for SAME and 2
            // for VALID here, unlike the 0 and 1 of the builtin operator's options below.
            const int32_t record[3] = {c.same ? 1 : 2, c.stride, c.stride};
            g.m.operators.back().custom_options.resize(12);
            std::memcpy(g.m.operators.back().custom_options.data(), record, 12);
            g.m.outputs = {out};
        } else {
            // The builtin operator takes the output shape as its first input and the image third,
            // while the custom one above takes image, filter, bias and no shape.
            const int shape = g.ints("output_shape", {4}, {1, c.oh, c.ow, c.out_c});
            auto options = table_of({{1, c.stride}, {2, c.stride}});
            // Padding and the fused activation are byte-wide fields, so they are added here and
            // not through table_of.
            options->set<int8_t>(0, c.same ? 0 : 1).set<int8_t>(3, c.relu ? 1 : 0);
            g.m.outputs = {g.op(op::transpose_conv, {shape, filter, in, b}, "up", want.shape, 49, options)};
        }
        expect_forward(g.write(std::string(c.name) + ".tflite"), x, want);
    }
}

// STRIDED_SLICE with negative indices, a negative stride, masks and a shrunk axis; TRANSPOSE of
// an NHWC value; SQUEEZE; PAD of the channel axis.
TEST_F(TfliteOps, SlicesTransposesAndPads)
{
    const Arr x = random_arr({1, 5, 6, 4}, 260);
    Graph g;
    const int in = g.input("image", x.shape);
    // [:, 1:-1, ::-2, 1] with begin mask on axis 0 and the channel axis shrunk.
    const int b = g.ints("begin", {4}, {0, 1, -1, 1}), e = g.ints("end", {4}, {1, -1, 0, 2}),
              s = g.ints("strides", {4}, {1, 1, -2, 1});
    // A masked bound is ignored, so the -1 and 0 given for axis 2 play no part: with stride -2 the
    // slice runs from the last column to the first.
    auto slice_options = table_of({{0, 1 | 4}, {1, 4}, {4, 8}});  // begin mask 0 and 2, end mask 2, shrink 3
    // Rows 1:-1 of 5 are 1, 2, 3, and every second column backwards from 5 is 5, 3, 1. Axis 3 is
    // shrunk to channel 1 and disappears, leaving [1, 3, 3].
    Arr sliced({1, 3, 3});
    for (int y = 0; y < 3; ++y)
        for (int i = 0; i < 3; ++i) sliced.v[static_cast<size_t>(y) * 3 + i] = x.at(y + 1, 5 - 2 * i, 1);
    const int sl = g.op(op::strided_slice, {in, b, e, s}, "sliced", sliced.shape, 32, slice_options);
    // Expected value of the transpose, which swaps height and width. It includes the ReLU, since
    // the transpose reads that operator's output and not the image.
    Arr swapped({1, 6, 5, 4});
    for (int y = 0; y < 5; ++y)
        for (int i = 0; i < 6; ++i)
            for (int c = 0; c < 4; ++c) swapped.at(i, y, c) = x.at(y, i, c) > 0 ? x.at(y, i, c) : 0.0f;
    const int relu = g.op(code::relu, {in}, "relu", x.shape);  // computed NCHW first
    const int tr = g.op(op::transpose, {relu, g.ints("perm", {4}, {0, 2, 1, 3})}, "swapped", swapped.shape, 26,
                        tfl::make_table());
    // Equals swapped[0, :, 0, :], the slice and the squeeze taken together.
    Arr column({6, 4});
    for (int i = 0; i < 6; ++i)
        for (int c = 0; c < 4; ++c) column.v[static_cast<size_t>(i) * 4 + c] = swapped.at(i, 0, c);
    // The slice keeps all four axes and cuts axis 2 to length 1, giving [1, 6, 1, 4]. No mask is
    // set, so every bound counts as written.
    const int first = g.op(op::strided_slice, {tr, g.ints("b2", {4}, {0, 0, 0, 0}), g.ints("e2", {4}, {1, 6, 1, 4}),
                                               g.ints("s2", {4}, {1, 1, 1, 1})},
                           "first", {1, 6, 1, 4}, 32, table_of({}));
    // Only axes 0 and 2 are named for removal, which turns [1, 6, 1, 4] into [6, 4].
    auto dims = tfl::make_table();
    dims->ref(0, tfl::make_vector(std::vector<int32_t>{0, 2}));
    const int sq = g.op(op::squeeze, {first}, "column", column.shape, 30, dims);
    // The last row of the paddings, {1, 2}, adds one channel in front and two behind: 1 + 4 + 2 =
    // 7. Source channel c moves to c + 1, and channels 0, 5 and 6 stay zero.
    Arr padded({1, 5, 6, 7});
    for (int y = 0; y < 5; ++y)
        for (int i = 0; i < 6; ++i)
            for (int c = 0; c < 4; ++c) padded.at(y, i, c + 1) = std::max(x.at(y, i, c), 0.0f);
    const int pd = g.op(code::pad, {relu, g.ints("paddings", {4, 2}, {0, 0, 0, 0, 0, 0, 1, 2})}, "padded", padded.shape,
                        22, tfl::make_table());
    g.m.outputs = {sl, tr, sq, pd};
    const int handle = load_network(g.write("slices.tflite"), ORVO_DNN_MODEL_TFLITE);
    ASSERT_GT(handle, 0);
    const InputImage image = image_of(x);
    expect_output(handle, image, "sliced", sliced);
    expect_output(handle, image, "swapped", swapped);
    expect_output(handle, image, "column", column);
    expect_output(handle, image, "padded", padded);
}

// SUB, MUL, MAXIMUM, MINIMUM and PRELU broadcasting between a computed [1, H, W, C] value, a
// computed [1, 1, 1, C] one (the squeeze-excitation shape) and constants; LEAKY_RELU and
// HARD_SWISH.
TEST_F(TfliteOps, BroadcastingArithmeticAndActivations)
{
    // The range goes beyond -3 and 3 so that HARD_SWISH can be exercised in both of its flat parts
    // as well as in between.
    const Arr x = random_arr({1, 3, 5, 4}, 280, -4.0f, 4.0f);
    // One slope per channel, without a batch axis, so the operator has to line up shapes from the
    // last axis.
    const Arr alpha = random_arr({1, 1, 4}, 281, 0.0f, 0.5f);
    // Shape [5, 4] lines up with the width and channel axes of [1, 3, 5, 4], so each image row
    // meets the same 20 values.
    const Arr row = random_arr({5, 4}, 282);
    Graph g;
    const int in = g.input("image", x.shape);
    Arr m;
    const int mean = spatial_mean(g, in, x, &m);
    // The copies only provide the shape; the loop below overwrites every cell.
    Arr sub = x, mul = x, maxed = x, mined = x, prelu = x, leaky = x, swish = x, shifted = x;
    for (int y = 0; y < 3; ++y)
        for (int i = 0; i < 5; ++i)
            for (int c = 0; c < 4; ++c) {
                const float v = x.at(y, i, c), mc = m.v[static_cast<size_t>(c)];
                // The mean is the first operand of this SUB, so the smaller shape is on the left
                // and the order of subtraction matters. "shifted" covers the opposite arrangement.
                sub.at(y, i, c) = mc - v;
                // The clamp at zero is the fused ReLU requested by activation_options(1).
                mul.at(y, i, c) = std::max(v * mc, 0.0f);
                maxed.at(y, i, c) = std::max(v, 0.25f);
                mined.at(y, i, c) = std::min(v, row.v[static_cast<size_t>(i) * 4 + c]);
                prelu.at(y, i, c) = v >= 0 ? v : v * alpha.v[static_cast<size_t>(c)];
                leaky.at(y, i, c) = v > 0 ? v : 0.2f * v;
                // For v = 1 this is 1 * 4 / 6 = 0.667. At or below -3 it is 0, and from 3 upwards
                // it is v itself.
                swish.at(y, i, c) = v * std::min(std::max(v + 3.0f, 0.0f), 6.0f) / 6.0f;
                shifted.at(y, i, c) = v - row.v[static_cast<size_t>(i) * 4 + c];
            }
    Arr quarter({1});
    quarter.v = {0.25f};
    const int sb = g.op(code::sub, {mean, in}, "sub", x.shape, 28, activation_options(0));
    const int ml = g.op(code::mul, {in, mean}, "mul", x.shape, 21, activation_options(1));
    const int mx = g.op(op::maximum, {in, g.constant("quarter", quarter)}, "maximum", x.shape, 39, tfl::make_table());
    const int mn = g.op(op::minimum, {in, g.constant("row", row)}, "minimum", x.shape, 39, tfl::make_table());
    const int pr = g.op(op::prelu, {in, g.constant("alpha", alpha)}, "prelu", x.shape);
    // The slope is a float field, so neither table_of nor flags can write it. It has to equal the
    // 0.2f used for the expected values.
    auto slope = tfl::make_table();
    slope->set<float>(0, 0.2f);
    const int lk = g.op(op::leaky_relu, {in}, "leaky", x.shape, 75, slope);
    const int hs = g.op(op::hard_swish, {in}, "swish", x.shape);
    const int sh = g.op(code::sub, {in, g.constant("row2", row)}, "shifted", x.shape, 28, activation_options(0));
    g.m.outputs = {sb, ml, mx, mn, pr, lk, hs, sh};
    const int handle = load_network(g.write("arithmetic.tflite"), ORVO_DNN_MODEL_TFLITE);
    ASSERT_GT(handle, 0);
    const InputImage image = image_of(x);
    // The names must be those given to the output tensors above, since each result is fetched by
    // name.
    const std::pair<const char*, Arr> expected[] = {{"sub", sub},     {"mul", mul},     {"maximum", maxed},
                                                    {"minimum", mined}, {"prelu", prelu}, {"leaky", leaky},
                                                    {"swish", swish}, {"shifted", shifted}};
    for (const auto& [name, want] : expected) expect_output(handle, image, name, want);
}

// Weights behind DEQUANTIZE: float16, int8 per channel (scales along the output channels, zero
// points), and an int8 filter with an int32 bias read by the convolution directly; a sparse CSR
// float filter with 1 x 2 blocks behind DENSIFY.
TEST_F(TfliteOps, StoredWeightsBecomeFloat)
{
    const Arr x = random_arr({1, 4, 5, 3}, 300);
    // SAME padding, stride 1, dilation 1 and no activation, so every convolution below keeps the 4
    // x 5 size.
    const Geometry same{true, 1, 1, 1, 1, 0};
    // float16 filter: the reference uses the half-rounded values.
    const Arr f = random_arr({3, 3, 3, 3}, 301);
    Arr rounded = f;
    // Each weight goes to half precision and back, so the rounding of the stored filter is not
    // counted as an error of the network.
    for (float& v : rounded.v) v = static_cast<float>(cv::float16_t::fromBits(tfl::half_bits(v)));
    // int8 per channel: channel o has scale 0.01 * (o + 1) and zero point o - 1.
    Arr q({3, 3, 3, 3});
    std::vector<uint8_t> raw(q.v.size());
    for (size_t k = 0; k < q.v.size(); ++k) {
        // One output channel owns 3 * 3 * 3 = 27 consecutive weights. For k = 30, o is 1, the
        // stored value is 1110 % 255 - 127 = -37, and the real weight is 0.02 * (-37 - 0) = -0.74.
        const int o = static_cast<int>(k / 27);
        // Gives values from -127 to 127, which fit int8 and cover both signs.
        const int stored = static_cast<int>((k * 37) % 255) - 127;
        raw[k] = static_cast<uint8_t>(static_cast<int8_t>(stored));
        q.v[k] = 0.01f * static_cast<float>(o + 1) * static_cast<float>(stored - (o - 1));
    }
    // These lists must stay in step with the formula that fills q: scale 0.01 * (o + 1) and zero
    // point o - 1.
    const std::vector<float> scales{0.01f, 0.02f, 0.03f};
    const std::vector<int64_t> zeros{-1, 0, 1};
    // The int32 bias of an int8 convolution: scale input 0.5 times filter scale, zero point 0.
    const std::vector<int32_t> bias_raw{100, -50, 7};
    std::vector<float> bias(3);
    // Channel 0 gives 0.5 * 0.01 * 100 = 0.5 and channel 1 gives 0.5 * 0.02 * -50 = -0.5.
    for (size_t o = 0; o < 3; ++o) bias[o] = 0.5f * scales[o] * static_cast<float>(bias_raw[o]);
    // Sparse dense-layer weights [4, 6] in 1 x 2 blocks: rows 0 and 2 keep blocks 0 and 2, row 3
    // keeps block 1, row 1 is empty.
    Arr dense_w({4, 6});
    // (row, block) pairs, sorted by row and then by block. The stored values are appended in this
    // order, and the segments and indices given to the sparse tensor below describe the same
    // order.
    const std::vector<std::pair<int, int>> kept{{0, 0}, {0, 2}, {2, 0}, {2, 2}, {3, 1}};
    std::vector<float> stored;
    for (auto [r, blk] : kept)
        for (int j = 0; j < 2; ++j) {
            // Differs between the cells of a row and is not zero for any kept cell, so a misplaced
            // block shows up. Row 3, block 1 holds 0.5 and 0.55 in columns 2 and 3.
            const float v = 0.1f * static_cast<float>(r + 1) + 0.05f * static_cast<float>(blk * 2 + j);
            dense_w.v[static_cast<size_t>(r) * 6 + static_cast<size_t>(blk * 2 + j)] = v;
            stored.push_back(v);
        }

    Graph g;
    const int in = g.input("image", x.shape);
    tfl::Tensor half = tfl::halves("filter16", f.shape, f.v);
    const int f16 = g.m.tensor_index(half);
    const int f32 = g.op(op::dequantize, {f16}, "filter16_float", f.shape);
    // The -1 stands for an absent optional input, here the bias.
    const int c1 = g.op(code::conv, {in, f32, -1}, "from_half", {1, 4, 5, 3}, 1, conv_options(same));
    // Starts as a plain tensor without data; the type, bytes and quantization set below make it a
    // stored int8 constant.
    tfl::Tensor int8_filter = tfl::activation("filter8", q.shape);
    int8_filter.type = tfl::INT8;
    int8_filter.data = raw;
    int8_filter.scales = scales;
    int8_filter.zero_points = zeros;
    // The same tensor feeds both the DEQUANTIZE path and the direct convolution, so both must
    // arrive at the weights in q.
    const int f8 = g.m.tensor_index(int8_filter);
    const int f8f = g.op(op::dequantize, {f8}, "filter8_float", q.shape);
    const int c2 = g.op(code::conv, {in, f8f, -1}, "from_int8", {1, 4, 5, 3}, 1, conv_options(same));
    tfl::Tensor bias_tensor = tfl::int32s("bias32", {3}, bias_raw);
    // The scales repeat the factors used for the float bias: 0.5 times the filter scale of each
    // channel.
    bias_tensor.scales = {0.5f * scales[0], 0.5f * scales[1], 0.5f * scales[2]};
    bias_tensor.zero_points = {0, 0, 0};
    const int c3 = g.op(code::conv, {in, f8, g.m.tensor_index(bias_tensor)}, "direct_int8", {1, 4, 5, 3}, 1,
                        conv_options(same));
    // The shape is the dense [4, 6], but only the 5 * 2 = 10 kept values are stored.
    tfl::Tensor sparse = tfl::floats("sparse_weights", dense_w.shape, stored);
    // Row r owns the indices from segments[r] up to segments[r + 1]. Row 0 takes positions 0 and 1
    // (blocks 0 and 2), row 1 runs from 2 to 2 and is empty, and row 3 takes position 4 (block 1).
    // The last dimension is the dense pair inside each block.
    sparse.sparsity = tfl::sparsity({0, 1, 2}, {1},
                                    {{false, 4, {}, {}}, {true, 0, {0, 2, 2, 4, 5}, {0, 2, 0, 2, 1}}, {false, 2, {}, {}}});
    const int sw = g.m.tensor_index(sparse);
    const int dw = g.op(op::densify, {sw}, "dense_weights", dense_w.shape);
    // A dense layer over the first 6 values of each row of x read as [4, 15].
    const int rows = g.op(code::reshape, {in}, "rows", {4, 15});
    const int first24 = g.op(op::strided_slice, {rows, g.ints("b", {2}, {0, 0}), g.ints("e", {2}, {4, 6}),
                                                 g.ints("s", {2}, {1, 1})},
                             "first24", {4, 6}, 32, table_of({}));
    // The weights have one row per output and one column per input, so [4, 6] times the [4, 6]
    // values gives [4, 4]. Output 1 is zero throughout because its weight row is empty.
    const int fc = g.op(code::fully_connected, {first24, dw, -1}, "sparse_dense", {4, 4}, 8, activation_options(0));
    g.m.outputs = {c1, c2, c3, fc};
    const int handle = load_network(g.write("weights.tflite"), ORVO_DNN_MODEL_TFLITE);
    ASSERT_GT(handle, 0);
    const InputImage image = image_of(x);
    expect_output(handle, image, "from_half", conv_ref(x, rounded, {}, same, false));
    expect_output(handle, image, "from_int8", conv_ref(x, q, {}, same, false));
    expect_output(handle, image, "direct_int8", conv_ref(x, q, bias, same, false));
    Arr want({4, 4});
    for (int r = 0; r < 4; ++r)
        for (int o = 0; o < 4; ++o) {
            // x.v is already in row order, so value k of image row r is at r * 15 + k and no
            // reshape is needed here.
            double sum = 0.0;
            for (int k = 0; k < 6; ++k)
                sum += static_cast<double>(x.v[static_cast<size_t>(r) * 15 + static_cast<size_t>(k)]) *
                       dense_w.v[static_cast<size_t>(o) * 6 + static_cast<size_t>(k)];
            want.v[static_cast<size_t>(r) * 4 + static_cast<size_t>(o)] = static_cast<float>(sum);
        }
    expect_output(handle, image, "sparse_dense", want);
}

// Sparse tables whose indices point outside the tensor, whose segments run backwards or past the
// indices, or whose values run short are refused as corrupt files.
TEST_F(TfliteOps, DamagedSparseTablesAreRefused)
{
    // values is the number of floats stored, which can be made to disagree with the number of
    // indices.
    struct Case {
        const char* name;
        std::vector<int> segments, indices;
        size_t values;
        const char* text;
    };
    // A sound table for four rows has five segments that never decrease and end within the
    // indices, block indices 0 to 2 (6 columns in pairs), and two values per index. The first case
    // uses block 3, the second steps from 2 back to 1, the third ends at 9 with three indices, the
    // fourth has 4 values where 6 are needed, and the last has two segments.
    const Case cases[] = {
        {"index_out_of_range", {0, 1, 1, 2, 3}, {0, 3, 1}, 6, "has an index out of range"},
        {"segments_backwards", {0, 2, 1, 2, 3}, {0, 1, 1}, 6, "has decreasing segments"},
        {"segments_past_indices", {0, 1, 1, 2, 9}, {0, 1, 1}, 6, "has segments past its indices"},
        {"too_few_values", {0, 1, 1, 2, 3}, {0, 1, 2}, 4, "has fewer values than indices"},
        {"too_few_segments", {0, 1}, {0}, 2, "has too few segments"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Graph g;
        const int in = g.input("x", {1, 6});
        tfl::Tensor sparse = tfl::floats("w", {4, 6}, std::vector<float>(c.values, 0.5f));
        sparse.sparsity = tfl::sparsity({0, 1, 2}, {1}, {{false, 4, {}, {}}, {true, 0, c.segments, c.indices}, {false, 2, {}, {}}});
        const int w = g.m.tensor_index(sparse);
        const int dense = g.op(op::densify, {w}, "dense", {4, 6});
        // The expanded tensor serves as the weights of a dense layer, so the output depends on the
        // damaged table.
        g.m.outputs = {g.op(code::fully_connected, {in, dense, -1}, "y", {1, 4}, 8, activation_options(0))};
        const std::string text = load_text(g.write(std::string(c.name) + ".tflite"));
        // rfind with position 0 matches only at the start, so the message must open with this text
        // and name the tensor. The next check looks for the particular reason.
        EXPECT_EQ(text.rfind("corrupt TFLite file: sparse tensor 'w' ", 0), 0u) << text;
        EXPECT_NE(text.find(c.text), std::string::npos) << text;
    }
}
