// Networks in the model registry, run on Debian's ONNX test models and compared with the
// expected outputs shipped beside them or with OpenCV called directly.
#include "dnn_support.hpp"
#include "onnx_data.hpp"

#include "frame/layout_simd.hpp"

#include <opencv2/dnn.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>

using namespace orvo_test;

namespace {

const std::string replication_pad = "pytorch-converted/test_ReplicationPad2d";

double max_difference(const std::vector<double>& got, const std::vector<float>& expected)
{
    if (got.size() != expected.size()) return 1e300;
    double worst = 0.0;
    for (size_t i = 0; i < got.size(); ++i) worst = std::max(worst, std::abs(got[i] - expected[i]));
    return worst;
}

// Our tensor's values in channel plane c of image n (N x C x H x W in memory order).
std::vector<double> channel_plane(const TensorResult& t, int channel)
{
    const size_t plane = static_cast<size_t>(t.rec.sizes[0]) * static_cast<size_t>(t.rec.sizes[1]);
    const double* start = t.rec.data + plane * static_cast<size_t>(channel);
    return std::vector<double>(start, start + plane);
}

int forward_plain(int handle, const orvo_image* image, TensorResult& out, int swap_rb = 1)
{
    return orvo_dnn_forward(handle, image, 0, 0, nullptr, 1.0, nullptr, nullptr, swap_rb, 0, out.get());
}

class Networks : public Registry {};

}  // namespace

// The forward pass of every model reproduces the output shipped with it, for float32 and float64
// input, and the tensor's sizes are the blob's extents reversed.
TEST_F(Networks, ForwardReproducesTheShippedOutputs)
{
    const char* models[] = {
        "node/test_averagepool_2d_default",
        "node/test_maxpool_2d_default",
        "node/test_globalaveragepool",
        "node/test_spacetodepth_example",
        "pytorch-converted/test_ConvTranspose2d",
        "pytorch-converted/test_MaxPool2d",
        "pytorch-converted/test_Conv2d",
        "pytorch-converted/test_Conv2d_no_bias",
        "pytorch-converted/test_Conv2d_padding",
        "pytorch-converted/test_Conv2d_strided",
        "pytorch-converted/test_Conv2d_dilated",
        "pytorch-converted/test_Conv2d_depthwise",
        "pytorch-converted/test_Conv2d_groups",
        "pytorch-converted/test_BatchNorm2d_eval",
        "pytorch-converted/test_PReLU_2d",
        "pytorch-converted/test_PReLU_2d_multiparam",
        "pytorch-converted/test_ReflectionPad2d",
        "pytorch-converted/test_ReplicationPad2d",
        "pytorch-converted/test_ZeroPad2d",
        "pytorch-converted/test_ConstantPad2d",
    };
    for (const char* name : models) {
        SCOPED_TRACE(name);
        const Tensor input = read_tensor(onnx_input(name));
        const Tensor expected = read_tensor(onnx_output(name));
        std::string text;
        const int handle = load_network(onnx_model(name), ORVO_DNN_MODEL_ONNX, &text);
        ASSERT_GT(handle, 0) << text;
        std::vector<int> reversed;
        for (auto it = expected.dims.rbegin(); it != expected.dims.rend(); ++it) reversed.push_back(static_cast<int>(*it));
        reversed.back() = 1;  // one sample fed
        for (int depth : {5, 6}) {
            InputImage image = image_from_sample(input, depth);
            TensorResult out;
            ASSERT_EQ(forward_plain(handle, image.get(), out), 0) << out.message();
            EXPECT_EQ(out.message(), "");
            EXPECT_EQ(out.sizes(), reversed);
            for (int i = out.rec.dim_count; i < ORVO_TENSOR_MAX_DIMS; ++i) EXPECT_EQ(out.rec.sizes[i], 0);
            EXPECT_LT(max_difference(out.values(), first_sample(expected)), 1e-4) << "depth " << depth;
        }
        ASSERT_EQ(orvo_dnn_unload(handle, nullptr, 0), 0);
    }
}

// Layer names, types, unconnected outputs, the layer count and FLOPS are OpenCV's own.
TEST_F(Networks, QueriesMatchOpenCv)
{
    for (const char* name : {"pytorch-converted/test_Conv2d", "pytorch-converted/test_BatchNorm2d_eval"}) {
        SCOPED_TRACE(name);
        cv::dnn::Net net = cv::dnn::readNetFromONNX(onnx_model(name));
        const int handle = load_network(onnx_model(name));
        ASSERT_GT(handle, 0);

        StringListResult names, types, outputs;
        ASSERT_EQ(orvo_dnn_get_layer_names(handle, names.get()), 0) << names.message();
        ASSERT_EQ(orvo_dnn_get_layer_types(handle, types.get()), 0) << types.message();
        ASSERT_EQ(orvo_dnn_get_unconnected_output_names(handle, outputs.get()), 0) << outputs.message();
        EXPECT_EQ(names.strings(), net.getLayerNames());
        std::vector<std::string> expected_types;
        net.getLayerTypes(expected_types);
        EXPECT_EQ(types.strings(), expected_types);
        EXPECT_EQ(outputs.strings(), net.getUnconnectedOutLayersNames());
        EXPECT_FALSE(names.strings().empty());

        int count = -1;
        ASSERT_EQ(orvo_dnn_get_layer_count(handle, &count, nullptr, 0), 0);
        EXPECT_EQ(count, static_cast<int>(net.getLayerNames().size()));

        double flops = -1.0;
        ASSERT_EQ(orvo_dnn_get_flops(handle, 11, 9, 3, &flops, nullptr, 0), 0);
        EXPECT_EQ(flops, static_cast<double>(net.getFLOPS(cv::dnn::MatShape{1, 3, 9, 11})));
        EXPECT_GT(flops, 0.0);
        EXPECT_EQ(orvo_dnn_get_flops(handle, 11, 9, 3, nullptr, nullptr, 0), 0);
    }
}

// Every check of the query calls, with the caller-buffer rules.
TEST_F(Networks, QueryChecks)
{
    const int handle = load_network(onnx_model("pytorch-converted/test_Conv2d"));
    ASSERT_EQ(handle, 1);
    char text[128];

    int count = 7;
    EXPECT_EQ(orvo_dnn_get_layer_count(2, &count, text, sizeof text), -1);
    EXPECT_STREQ(text, "invalid DNN handle");
    EXPECT_EQ(count, 0);
    EXPECT_EQ(orvo_dnn_get_layer_count(handle, nullptr, text, sizeof text), 0);
    EXPECT_EQ(orvo_dnn_get_layer_count(0, nullptr, text, sizeof text), -1);

    double flops = 5.0;
    for (const auto& dims : std::vector<std::vector<int>>{{0, 4, 3}, {4, -1, 3}, {4, 4, 0}}) {
        std::strcpy(text, "untouched");
        EXPECT_EQ(orvo_dnn_get_flops(handle, dims[0], dims[1], dims[2], &flops, text, sizeof text), -1);
        EXPECT_STREQ(text, "DNN input width, height, and channels must be positive");
        EXPECT_EQ(flops, 0.0);
    }
    EXPECT_EQ(orvo_dnn_get_flops(4, 4, 4, 3, &flops, text, sizeof text), -1);
    EXPECT_STREQ(text, "invalid DNN handle");
    // A shape the network cannot take fails with OpenCV's own text.
    std::strcpy(text, "");
    EXPECT_EQ(orvo_dnn_get_flops(handle, 4, 4, 2, &flops, text, sizeof text), -1);
    EXPECT_NE(std::string(text).find("OpenCV"), std::string::npos) << text;

    for (auto query : {orvo_dnn_get_layer_names, orvo_dnn_get_layer_types, orvo_dnn_get_unconnected_output_names}) {
        StringListResult list;
        EXPECT_EQ(query(3, list.get()), -1);
        EXPECT_EQ(list.message(), "invalid DNN handle");
        EXPECT_EQ(list.rec.count, 0);
        EXPECT_EQ(list.rec.strings, nullptr);
        EXPECT_EQ(query(handle, nullptr), -1);
    }

    // Failure-only buffer: a success leaves it as it was, capacity 1 gives an empty text, a NULL
    // buffer drops the text.
    std::strcpy(text, "kept");
    EXPECT_EQ(orvo_dnn_get_layer_count(handle, &count, text, sizeof text), 0);
    EXPECT_STREQ(text, "kept");
    EXPECT_EQ(orvo_dnn_get_layer_count(9, &count, text, 1), -1);
    EXPECT_STREQ(text, "");
    std::strcpy(text, "kept");
    EXPECT_EQ(orvo_dnn_get_layer_count(9, &count, text, 0), -1);
    EXPECT_STREQ(text, "kept");
    EXPECT_EQ(orvo_dnn_get_layer_count(9, &count, text, 5), -1);
    EXPECT_STREQ(text, "inva");
    EXPECT_EQ(orvo_dnn_get_layer_count(9, &count, nullptr, 64), -1);
}

// Slots are taken lowest first, three at most, freed by unload and reused; the type checks come
// only after a free slot was found.
TEST_F(Networks, SlotRules)
{
    const std::string model = onnx_model("node/test_globalaveragepool");
    EXPECT_EQ(load_network(model), 1);
    EXPECT_EQ(load_network(model), 2);
    EXPECT_EQ(load_network(model, ORVO_DNN_MODEL_AUTO), 3);

    std::string text;
    EXPECT_EQ(load_network(model, ORVO_DNN_MODEL_ONNX, &text), -1);
    EXPECT_EQ(text, "too many DNN models loaded");
    for (int type : {1, 7, -1}) {
        EXPECT_EQ(load_network(model, type, &text), -1);
        EXPECT_EQ(text, "too many DNN models loaded") << type;
    }

    char buffer[64];
    ASSERT_EQ(orvo_dnn_unload(2, buffer, sizeof buffer), 0);
    EXPECT_EQ(orvo_dnn_unload(2, buffer, sizeof buffer), -1);
    EXPECT_STREQ(buffer, "DNN model is not loaded");
    for (int handle : {0, 4, -1}) {
        EXPECT_EQ(orvo_dnn_unload(handle, buffer, sizeof buffer), -1);
        EXPECT_STREQ(buffer, "DNN handle out of range");
    }

    double handles[3] = {0, 0, 0};
    int count = 0;
    EXPECT_EQ(orvo_dnn_list(handles, 3, &count), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(handles[0], 1.0);
    EXPECT_EQ(handles[1], 3.0);
    handles[0] = handles[1] = 0;
    EXPECT_EQ(orvo_dnn_list(handles, 1, &count), 0);  // short capacity: one stored, both counted
    EXPECT_EQ(count, 2);
    EXPECT_EQ(handles[0], 1.0);
    EXPECT_EQ(handles[1], 0.0);
    EXPECT_EQ(orvo_dnn_list(nullptr, 3, &count), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(orvo_dnn_list(handles, 0, nullptr), 0);

    EXPECT_EQ(load_network(model), 2);  // the freed handle comes back
    orvo_dnn_unload_all();
    EXPECT_EQ(orvo_dnn_list(nullptr, 0, &count), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(load_network(model), 1);
}

// Model types and files: the refused types, ONNX only under type 4, the automatic type by file
// name, a TFLite model the reader refuses, unreadable files; no failure takes a slot.
TEST_F(Networks, LoadChecks)
{
    ORVO_NEEDS_SHARED("models");
    const std::string onnx = onnx_model("node/test_globalaveragepool");
    const std::string tensorflow = shared_file("models/FSRCNN_x2.pb");
    const std::string tflite = temp_file("not_a_model.tflite");
    std::ofstream(tflite) << "not a model";
    struct Case {
        std::string file;
        int type;
        std::string text;  // exact, or a part of OpenCV's text
        bool exact;
    };
    const std::vector<Case> cases = {
        {onnx, 1, "unsupported DNN model type: OpenCV 5.1 only reads ONNX and TFLite models", true},
        {onnx, 2, "unsupported DNN model type: OpenCV 5.1 only reads ONNX and TFLite models", true},
        {onnx, 3, "unsupported DNN model type: OpenCV 5.1 only reads ONNX and TFLite models", true},
        {onnx, 5, "unsupported DNN model type: OpenCV 5.1 only reads ONNX and TFLite models", true},
        {onnx, 7, "unsupported DNN model type", true},
        {onnx, -1, "unsupported DNN model type", true},
        {tflite, 6, "corrupt TFLite file: missing file identifier", true},
        {tflite, 0, "corrupt TFLite file: missing file identifier", true},
        {tensorflow, 0, "Cannot determine an origin framework of files: " + tensorflow, false},
        {tensorflow, 4, "onnx_importer", false},  // read by the ONNX reader, never as TensorFlow
        {temp_file("absent.onnx"), 4, "Can't read ONNX file: " + temp_file("absent.onnx"), false},
    };
    for (const Case& c : cases) {
        std::string text;
        EXPECT_EQ(load_network(c.file, c.type, &text), -1) << c.file << " " << c.type;
        if (c.exact)
            EXPECT_EQ(text, c.text) << c.type;
        else
            EXPECT_NE(text.find(c.text), std::string::npos) << text;
    }
    int count = -1;
    orvo_dnn_list(nullptr, 0, &count);
    EXPECT_EQ(count, 0);

    int handle = 5;
    char text[128];
    EXPECT_EQ(orvo_dnn_load("", nullptr, 4, &handle, text, sizeof text), -1);
    EXPECT_STREQ(text, "missing DNN model file");
    EXPECT_EQ(handle, -1);
    EXPECT_EQ(orvo_dnn_load(nullptr, nullptr, 4, &handle, text, sizeof text), -1);
    EXPECT_STREQ(text, "missing DNN model file");
    // A NULL handle is refused before a slot is taken.
    EXPECT_EQ(orvo_dnn_load(onnx.c_str(), nullptr, 4, nullptr, text, sizeof text), -1);
    EXPECT_STREQ(text, "missing DNN handle output");
    orvo_dnn_list(nullptr, 0, &count);
    EXPECT_EQ(count, 0);
    // A configuration file is accepted (and not needed) for ONNX.
    EXPECT_EQ(orvo_dnn_load(onnx.c_str(), "", 4, &handle, text, sizeof text), 0);
    EXPECT_EQ(handle, 1);
}

// Forward's checks and handle rules; nothing is owned after a failure.
TEST_F(Networks, ForwardChecks)
{
    const std::string name = "node/test_globalaveragepool";
    const int handle = load_network(onnx_model(name));
    ASSERT_EQ(handle, 1);
    InputImage image = image_from_sample(read_tensor(onnx_input(name)));

    for (int bad : {0, 2, 4, -3}) {
        TensorResult out;
        EXPECT_EQ(forward_plain(bad, image.get(), out), -1);
        EXPECT_EQ(out.message(), "invalid DNN handle");
        EXPECT_EQ(out.rec.data, nullptr);
        EXPECT_EQ(out.rec.dim_count, 0);
    }
    {
        TensorResult out;
        EXPECT_EQ(forward_plain(handle, nullptr, out), -1);
        EXPECT_EQ(out.message(), "missing DNN input image");
    }
    {
        InputImage broken = image;
        broken.record.byte_count -= 1;
        TensorResult out;
        EXPECT_EQ(forward_plain(handle, broken.get(), out), -1);
        EXPECT_EQ(out.message(), "invalid image input");
    }
    {
        const double stddev[3] = {2.0, 0.0, 2.0};
        TensorResult out;
        EXPECT_EQ(orvo_dnn_forward(handle, image.get(), 0, 0, nullptr, 1.0, nullptr, stddev, 1, 0, out.get()), -1);
        EXPECT_EQ(out.message(), "DNN input standard deviation values must be nonzero");
        EXPECT_EQ(out.rec.data, nullptr);
    }
    {
        // Two planes: OpenCV's blob maker takes 1, 3 or 4 and says so in its own text.
        InputImage two = planar_from_mat(cv::Mat(5, 5, CV_32FC2, cv::Scalar(1, 2)));
        TensorResult out;
        EXPECT_EQ(forward_plain(handle, two.get(), out), -1);
        EXPECT_NE(out.message().find("OpenCV"), std::string::npos) << out.message();
        EXPECT_EQ(out.rec.data, nullptr);
    }
    // Sizes OpenCV cannot resize to fail with its text, with and without cropping.
    const int sizes[][3] = {{-5, 3, 0}, {-5, 3, 1}, {0, 5, 0}, {5, 0, 1}, {-1, -1, 0}};
    for (const auto& size : sizes) {
        TensorResult out;
        EXPECT_EQ(orvo_dnn_forward(handle, image.get(), size[0], size[1], nullptr, 1.0, nullptr, nullptr, 1, size[2],
                                   out.get()),
                  -1)
            << size[0] << " x " << size[1];
        EXPECT_NE(out.message().find("OpenCV"), std::string::npos) << out.message();
        EXPECT_EQ(out.rec.data, nullptr);
    }
    EXPECT_EQ(orvo_dnn_forward(handle, image.get(), 0, 0, nullptr, 1.0, nullptr, nullptr, 1, 0, nullptr), -1);
}

// output_name: an unconnected output is accepted and gives the default output; an inner layer
// is refused.
TEST_F(Networks, OutputNameMustBeAFinalOutput)
{
    const std::string name = "pytorch-converted/test_Conv2d";
    const int handle = load_network(onnx_model(name));
    ASSERT_GT(handle, 0);
    InputImage image = image_from_sample(read_tensor(onnx_input(name)));
    StringListResult outputs, layers;
    ASSERT_EQ(orvo_dnn_get_unconnected_output_names(handle, outputs.get()), 0);
    ASSERT_EQ(orvo_dnn_get_layer_names(handle, layers.get()), 0);
    ASSERT_EQ(outputs.rec.count, 1);

    TensorResult plain, named;
    ASSERT_EQ(forward_plain(handle, image.get(), plain), 0);
    ASSERT_EQ(orvo_dnn_forward(handle, image.get(), 0, 0, outputs.rec.strings[0], 1.0, nullptr, nullptr, 1, 0,
                               named.get()),
              0)
        << named.message();
    EXPECT_EQ(named.values(), plain.values());
    TensorResult empty_name;
    ASSERT_EQ(orvo_dnn_forward(handle, image.get(), 0, 0, "", 1.0, nullptr, nullptr, 1, 0, empty_name.get()), 0);
    EXPECT_EQ(empty_name.values(), plain.values());

    std::vector<std::string> refused;
    for (const std::string& layer : layers.strings())
        if (layer != outputs.strings()[0]) refused.push_back(layer);
    ASSERT_FALSE(refused.empty());
    refused.push_back(outputs.strings()[0] + "x");  // same prefix, other length
    for (const std::string& layer : refused) {
        TensorResult out;
        EXPECT_EQ(orvo_dnn_forward(handle, image.get(), 0, 0, layer.c_str(), 1.0, nullptr, nullptr, 1, 0, out.get()),
                  -1);
        EXPECT_EQ(out.message(),
                  "OpenCV 5.1 graph engine exposes final model outputs only; intermediate activations are "
                  "unavailable");
        EXPECT_EQ(out.rec.data, nullptr);
    }
}

// Mean, scale and standard deviation per blob channel, checked through a replication-padding
// network whose every output value is an input value: out = (plain - mean_c) * scale / std_c.
TEST_F(Networks, MeanScaleAndStandardDeviationPerChannel)
{
    const int handle = load_network(onnx_model(replication_pad));
    ASSERT_GT(handle, 0);
    const cv::Mat photo = sample_image("messi5.jpg")(cv::Rect(200, 100, 9, 7)).clone();
    InputImage image = planar_from_mat(photo);

    for (int swap_rb : {0, 1}) {
        SCOPED_TRACE(swap_rb);
        TensorResult plain;
        ASSERT_EQ(forward_plain(handle, image.get(), plain, swap_rb), 0) << plain.message();
        ASSERT_EQ(plain.rec.dim_count, 4);
        ASSERT_EQ(plain.rec.sizes[2], 3);
        // Blob channel 0 is B without the swap and R with it.
        const int first_plane = swap_rb ? 0 : 2;
        TensorResult unit;
        const double ones[3] = {1.0, 1.0, 1.0};
        ASSERT_EQ(orvo_dnn_forward(handle, image.get(), 0, 0, nullptr, 1.0, nullptr, ones, swap_rb, 0, unit.get()), 0);
        EXPECT_EQ(unit.values(), plain.values());  // std (1, 1, 1) divides nothing

        const double mean[3] = {10.0, 20.0, 30.0};
        const double stddev[3] = {2.0, 4.0, 0.5};
        const double scale = 0.25;
        TensorResult out;
        ASSERT_EQ(orvo_dnn_forward(handle, image.get(), 0, 0, nullptr, scale, mean, stddev, swap_rb, 0, out.get()), 0)
            << out.message();
        ASSERT_EQ(out.sizes(), plain.sizes());
        for (int c = 0; c < 3; ++c) {
            const std::vector<double> p = channel_plane(plain, c), o = channel_plane(out, c);
            double worst = 0.0;
            for (size_t i = 0; i < p.size(); ++i)
                worst = std::max(worst, std::abs(o[i] - (p[i] - mean[c]) * scale / stddev[c]));
            EXPECT_LT(worst, 1e-4) << "channel " << c;
        }
        // The interior of channel 0 is the photo's plane R or B as it came in.
        const std::vector<double> p0 = channel_plane(plain, 0);
        double sum = 0.0;
        for (double v : p0) sum += v;
        cv::Mat planes[3];
        cv::split(photo, planes);
        EXPECT_GT(sum, 0.0);
        EXPECT_NEAR(*std::max_element(p0.begin(), p0.end()),
                    [&] {
                        double hi = 0;
                        cv::minMaxLoc(planes[2 - first_plane], nullptr, &hi);
                        return hi;
                    }(),
                    1e-9);
    }
}

// Resizing, centre cropping, swapping, mean, scale and std on an 8-bit photo give what OpenCV's
// own blob maker and network give on the same data.
TEST_F(Networks, PreprocessingMatchesOpenCvOnAPhoto)
{
    const int handle = load_network(onnx_model(replication_pad));
    ASSERT_GT(handle, 0);
    const cv::Mat photo = sample_image("messi5.jpg")(cv::Rect(150, 60, 64, 40)).clone();
    InputImage image = planar_from_mat(photo);
    const double mean[3] = {104.0, 117.0, 123.0};
    const double stddev[3] = {58.0, 57.0, 59.0};
    cv::dnn::Net net = cv::dnn::readNetFromONNX(onnx_model(replication_pad));

    for (int crop : {0, 1}) {
        SCOPED_TRACE(crop);
        TensorResult out;
        ASSERT_EQ(orvo_dnn_forward(handle, image.get(), 24, 20, nullptr, 1.0 / 255, mean, stddev, 1, crop, out.get()),
                  0)
            << out.message();
        cv::Mat blob = cv::dnn::blobFromImage(photo, 1.0 / 255, cv::Size(24, 20), cv::Scalar(104, 117, 123), true,
                                              crop != 0, CV_32F);
        for (int c = 0; c < 3; ++c) {
            float* p = blob.ptr<float>(0, c);
            for (int i = 0; i < 24 * 20; ++i) p[i] = static_cast<float>(p[i] / stddev[c]);
        }
        net.setInput(blob);
        cv::Mat expected = net.forward();
        ASSERT_EQ(out.rec.dim_count, expected.dims);
        for (int i = 0; i < expected.dims; ++i) EXPECT_EQ(out.rec.sizes[i], expected.size[expected.dims - 1 - i]);
        const std::vector<float> e(expected.ptr<float>(), expected.ptr<float>() + expected.total());
        EXPECT_LT(max_difference(out.values(), e), 1e-5);
    }
}

// A chosen backend and target take effect at the next forward pass; an unknown pair fails there
// with OpenCV's text, and a sound one works again.
TEST_F(Networks, BackendAndTarget)
{
    const std::string name = "pytorch-converted/test_MaxPool2d";
    const int handle = load_network(onnx_model(name));
    ASSERT_GT(handle, 0);
    InputImage image = image_from_sample(read_tensor(onnx_input(name)));
    char text[256] = "kept";
    EXPECT_EQ(orvo_dnn_set_preferable_backend_target(handle, cv::dnn::DNN_BACKEND_OPENCV, cv::dnn::DNN_TARGET_CPU,
                                                     text, sizeof text),
              0);
    EXPECT_STREQ(text, "kept");
    TensorResult first;
    ASSERT_EQ(forward_plain(handle, image.get(), first), 0) << first.message();
    EXPECT_LT(max_difference(first.values(), first_sample(read_tensor(onnx_output(name)))), 1e-5);

    EXPECT_EQ(orvo_dnn_set_preferable_backend_target(handle, 4242, 4242, text, sizeof text), 0);
    TensorResult refused;
    EXPECT_EQ(forward_plain(handle, image.get(), refused), -1);
    EXPECT_NE(refused.message().find("OpenCV"), std::string::npos) << refused.message();
    EXPECT_EQ(refused.rec.data, nullptr);

    EXPECT_EQ(orvo_dnn_set_preferable_backend_target(handle, cv::dnn::DNN_BACKEND_OPENCV, cv::dnn::DNN_TARGET_CPU,
                                                     text, sizeof text),
              0);
    TensorResult again;
    ASSERT_EQ(forward_plain(handle, image.get(), again), 0) << again.message();
    EXPECT_EQ(again.values(), first.values());

    EXPECT_EQ(orvo_dnn_set_preferable_backend_target(2, 0, 0, text, sizeof text), -1);
    EXPECT_STREQ(text, "invalid DNN handle");
}

// Learned parameters are never returned, whatever the arguments.
TEST_F(Networks, GetParamNeverSucceeds)
{
    const int handle = load_network(onnx_model("pytorch-converted/test_Conv2d"));
    ASSERT_GT(handle, 0);
    StringListResult layers;
    ASSERT_EQ(orvo_dnn_get_layer_names(handle, layers.get()), 0);
    struct Case {
        int handle;
        const char* layer;
        const char* text;
    };
    const Case cases[] = {
        {handle, layers.rec.strings[0], "OpenCV 5.1 graph engine does not expose learned layer parameters"},
        {handle, "no such layer", "OpenCV 5.1 graph engine does not expose learned layer parameters"},
        {handle, "", "missing DNN layer name"},
        {handle, nullptr, "missing DNN layer name"},
        {2, layers.rec.strings[0], "invalid DNN handle"},
        {0, nullptr, "invalid DNN handle"},
    };
    for (const Case& c : cases) {
        TensorResult out;
        EXPECT_EQ(orvo_dnn_get_param(c.handle, c.layer, 0, out.get()), -1);
        EXPECT_EQ(out.message(), c.text);
        EXPECT_EQ(out.rec.data, nullptr);
        EXPECT_EQ(out.rec.element_count, 0);
    }
    EXPECT_EQ(orvo_dnn_get_param(handle, "x", 0, nullptr), -1);
}

// The release functions on zeroed records, twice, and on results.
TEST(DnnRecords, ReleasesAreSafe)
{
    orvo_dnn_free_tensor(nullptr);
    orvo_free_string_list(nullptr);
    orvo_tensor t;
    std::memset(&t, 0, sizeof t);
    orvo_dnn_free_tensor(&t);
    orvo_dnn_free_tensor(&t);
    orvo_string_list l;
    std::memset(&l, 0, sizeof l);
    orvo_free_string_list(&l);
    orvo_free_string_list(&l);

    orvo_dnn_unload_all();
    const int handle = load_network(onnx_model("pytorch-converted/test_Conv2d"));
    ASSERT_GT(handle, 0);
    const std::string name = "pytorch-converted/test_Conv2d";
    InputImage image = image_from_sample(read_tensor(onnx_input(name)));
    orvo_tensor out;
    ASSERT_EQ(orvo_dnn_forward(handle, image.get(), 0, 0, nullptr, 1.0, nullptr, nullptr, 1, 0, &out), 0);
    const int32_t w = out.sizes[0];
    std::strcpy(out.message, "stale");
    orvo_dnn_free_tensor(&out);
    EXPECT_EQ(out.data, nullptr);
    EXPECT_EQ(out.element_count, 0);
    EXPECT_EQ(out.dim_count, 0);
    EXPECT_EQ(out.message[0], '\0');
    EXPECT_EQ(out.sizes[0], w);  // sizes are left as they were
    orvo_dnn_free_tensor(&out);

    orvo_string_list names;
    ASSERT_EQ(orvo_dnn_get_layer_names(handle, &names), 0);
    ASSERT_GT(names.count, 0);
    orvo_free_string_list(&names);
    EXPECT_EQ(names.strings, nullptr);
    EXPECT_EQ(names.count, 0);
    orvo_free_string_list(&names);
    orvo_dnn_unload_all();
}

// An 8-bit image of one or three planes at its own size has its blob made from the planes
// directly; the network's output is the very one of OpenCV's blob maker and network on the
// converted photo, for both channel orders, means equal to pixel values, negative and unit
// scales, an output large enough to be streamed, planes of whole blocks, of partial blocks and
// smaller than a block, under each instruction-set level of the blob kernels, and (with a
// 4-plane image and a resize) the paths that still go through OpenCV.
TEST_F(Networks, BlobsFromPlanesMatchOpenCvExactly)
{
    const int handle = load_network(onnx_model(replication_pad));
    ASSERT_GT(handle, 0);
    cv::dnn::Net net = cv::dnn::readNetFromONNX(onnx_model(replication_pad));
    const cv::Mat photo = sample_image("messi5.jpg")(cv::Rect(120, 40, 45, 37)).clone();
    cv::Mat grey, rgba;
    cv::cvtColor(photo, grey, cv::COLOR_BGR2GRAY);
    cv::cvtColor(photo, rgba, cv::COLOR_BGR2BGRA);
    // An output of more than 4 MiB of doubles, which is written with non-temporal stores.
    cv::Mat large;
    cv::resize(sample_image("messi5.jpg"), large, cv::Size(450, 400));
    // Rows of whole vectors (the blob is written with non-temporal stores, the last block of a
    // band overlapping its neighbour) and a plane too small for a single 16 x 16 block.
    const cv::Mat whole_vectors = sample_image("messi5.jpg")(cv::Rect(200, 60, 56, 40)).clone();
    const cv::Mat tiny = sample_image("messi5.jpg")(cv::Rect(210, 70, 7, 5)).clone();
    struct Case {
        double scale;
        double mean[3];
        int width, height;
    };
    const int v = photo.at<cv::Vec3b>(3, 4)[0];
    const Case cases[] = {
        {1.0, {0, 0, 0}, 0, 0},         {1.0 / 255, {104, 117, 123}, 0, 0}, {-0.75, {double(v), 20.5, -3}, 45, 37},
        {2.5, {255, 0, 128}, 0, 0},     {1.0 / 255, {104, 117, 123}, 30, 20},
    };
    const std::initializer_list<const cv::Mat*> pictures = {&photo, &grey, &rgba, &large, &whole_vectors, &tiny};
    struct LevelReset {
        ~LevelReset() { orvo::simd::limit_level(orvo::simd::Level::avx2); }
    } reset;
    for (orvo::simd::Level level : {orvo::simd::Level::avx2, orvo::simd::Level::ssse3, orvo::simd::Level::none}) {
        for (const cv::Mat* picture : pictures)
            for (const Case& c : cases)
                for (int swap_rb : {0, 1}) {
                    orvo::simd::limit_level(level);
                    SCOPED_TRACE(::testing::Message()
                                 << "level " << static_cast<int>(level) << ", " << picture->cols << " x "
                                 << picture->rows << " x " << picture->channels() << ", scale " << c.scale << ", size "
                                 << c.width << "x" << c.height << ", swap " << swap_rb);
                    if (picture->channels() == 4 && (c.width != 0 || swap_rb)) continue;
                    const bool planes_only = picture == &large || picture == &whole_vectors || picture == &tiny;
                    if (planes_only && c.width != 0) continue;
                    InputImage image = planar_from_mat(*picture);
                    TensorResult out;
                    ASSERT_EQ(orvo_dnn_forward(handle, image.get(), c.width, c.height, nullptr, c.scale, c.mean,
                                               nullptr, swap_rb, 0, out.get()),
                              0)
                        << out.message();
                    const cv::Mat blob = cv::dnn::blobFromImage(*picture, c.scale, cv::Size(c.width, c.height),
                                                                cv::Scalar(c.mean[0], c.mean[1], c.mean[2]),
                                                                swap_rb != 0, false, CV_32F);
                    net.setInput(blob);
                    const cv::Mat expected = net.forward();
                    const std::vector<double> got = out.values();
                    ASSERT_EQ(got.size(), expected.total());
                    size_t differing = 0;
                    for (size_t i = 0; i < got.size(); ++i) {
                        const double e = expected.ptr<float>()[i];
                        if (std::memcmp(&got[i], &e, sizeof e) != 0) ++differing;
                    }
                    EXPECT_EQ(differing, 0u);
                }
    }
}
