// The seven published TFLite networks in ../shared/models/mediapipe, loaded as they are: each
// loads, lists its outputs in file order with the declared shapes, and shows on a sample photo
// the facts a correct network shows (the face detectors' best box lies on the face OpenCV's
// cascade finds; the selfie mask covers the face and leaves the background; the hand models see
// no hand in a portrait). The memory a loaded model keeps stays near its float32 weights.
#include "dnn_support.hpp"
#include "test_support.hpp"

#include "dnn/tflite_model.hpp"

#include <opencv2/dnn.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

using namespace orvo_test;

namespace {

const std::string face_cascade = "/usr/share/opencv4/haarcascades/haarcascade_frontalface_default.xml";

struct Output {
    std::string name;
    std::vector<int> shape;  // as the file declares it (N, ...)
};

struct Network {
    const char* file;
    int width, height;
    std::vector<Output> outputs;
};

const Network networks[] = {
    {"face_detection_short_range.tflite", 128, 128, {{"regressors", {1, 896, 16}}, {"classificators", {1, 896, 1}}}},
    {"face_detection_full_range.tflite", 192, 192,
     {{"reshaped_regressor_face_4", {1, 2304, 16}}, {"reshaped_classifier_face_4", {1, 2304, 1}}}},
    {"face_detection_full_range_sparse.tflite", 192, 192, {{"Identity", {1, 2304, 16}}, {"Identity_1", {1, 2304, 1}}}},
    {"selfie_segmentation.tflite", 256, 256, {{"activation_10", {1, 256, 256, 1}}}},
    {"selfie_segmentation_landscape.tflite", 256, 144, {{"segment_back", {1, 144, 256, 1}}}},
    {"hand_landmark_lite.tflite", 224, 224,
     {{"Identity", {1, 63}}, {"Identity_1", {1, 1}}, {"Identity_2", {1, 1}}, {"Identity_3", {1, 63}}}},
    {"hand_landmark_full.tflite", 224, 224,
     {{"Identity", {1, 63}}, {"Identity_1", {1, 1}}, {"Identity_2", {1, 1}}, {"Identity_3", {1, 63}}}},
};

std::string model_path(const std::string& file) { return shared_file("models/mediapipe/" + file); }

std::vector<int> reversed(std::vector<int> v)
{
    std::reverse(v.begin(), v.end());
    return v;
}

// Output `name` of `handle` on `photo` resized to the network's input, RGB scaled to [lo, hi].
std::vector<double> run(int handle, const Network& n, const cv::Mat& photo, const char* name, double lo, double hi,
                        std::vector<int>* sizes = nullptr)
{
    const InputImage image = planar_from_mat(photo);
    const double scale = (hi - lo) / 255.0;
    const double mean[3] = {-lo / scale, -lo / scale, -lo / scale};
    TensorResult out;
    EXPECT_EQ(orvo_dnn_forward(handle, image.get(), n.width, n.height, name, scale, mean, nullptr, 1, 0, out.get()), 0)
        << out.message();
    if (sizes) *sizes = out.sizes();
    return out.values();
}

int load(const Network& n)
{
    std::string text;
    const int handle = load_network(model_path(n.file), ORVO_DNN_MODEL_TFLITE, &text);
    EXPECT_GT(handle, 0) << n.file << ": " << text;
    return handle;
}

// Heap bytes in use: AddressSanitizer's count when it runs, glibc's otherwise.
extern "C" size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));
size_t heap_in_use()
{
    if (__sanitizer_get_current_allocated_bytes) return __sanitizer_get_current_allocated_bytes();
    return mallinfo2().uordblks;
}

double sigmoid(double x) { return 1.0 / (1.0 + std::exp(-x)); }

// The largest face OpenCV's frontal cascade finds in a photo.
cv::Rect cascade_face(const cv::Mat& photo)
{
    cv::CascadeClassifier cascade(face_cascade);
    EXPECT_FALSE(cascade.empty());
    cv::Mat gray;
    cv::cvtColor(photo, gray, cv::COLOR_BGR2GRAY);
    std::vector<cv::Rect> faces;
    cascade.detectMultiScale(gray, faces, 1.1, 5, 0, cv::Size(24, 24));
    EXPECT_FALSE(faces.empty());
    if (faces.empty()) return cv::Rect();
    return *std::max_element(faces.begin(), faces.end(), [](const cv::Rect& a, const cv::Rect& b) { return a.area() < b.area(); });
}

// Every test here reads the networks of ../shared/models/mediapipe.
class Mediapipe : public Registry {
protected:
    void SetUp() override
    {
        Registry::SetUp();
        ORVO_NEEDS_SHARED("models/mediapipe");
    }
};

}  // namespace

// Every file loads unmodified; its unconnected outputs are the file's outputs in file order, the
// default output is the first, and each output has the declared shape.
TEST_F(Mediapipe, NetworksLoadWithTheirOutputs)
{
    const cv::Mat photo = sample_image("messi5.jpg");
    for (const Network& n : networks) {
        SCOPED_TRACE(n.file);
        const int handle = load(n);
        if (handle < 0) continue;
        StringListResult outputs;
        ASSERT_EQ(orvo_dnn_get_unconnected_output_names(handle, outputs.get()), 0) << outputs.message();
        std::vector<std::string> names;
        for (const Output& o : n.outputs) names.push_back(o.name);
        EXPECT_EQ(outputs.strings(), names);
        for (const Output& o : n.outputs) {
            std::vector<int> sizes;
            const std::vector<double> values = run(handle, n, photo, o.name.c_str(), 0.0, 1.0, &sizes);
            EXPECT_EQ(sizes, reversed(o.shape)) << o.name;
            EXPECT_TRUE(std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); })) << o.name;
        }
        EXPECT_EQ(run(handle, n, photo, nullptr, 0.0, 1.0), run(handle, n, photo, n.outputs[0].name.c_str(), 0.0, 1.0));
        EXPECT_EQ(orvo_dnn_unload(handle, nullptr, 0), 0);
    }
}

// The detectors' anchors: the short-range one has a 16 x 16 grid with 2 anchors per cell and an
// 8 x 8 grid with 6; the full-range ones a 48 x 48 grid with 1. Box centres are the anchor's
// centre plus the first two regressor values in input pixels.
TEST_F(Mediapipe, FaceDetectorsFindTheFace)
{
    for (const char* file : {"messi5.jpg"}) {
        SCOPED_TRACE(file);
        const cv::Mat photo = sample_image(file);
        // A square crop three faces wide around the face the cascade finds (the player's face is
        // small in the whole photo), in crop coordinates.
        const cv::Rect found = cascade_face(photo);
        const int side = std::min({3 * found.width, photo.cols, photo.rows});
        const cv::Rect crop(std::clamp(found.x + found.width / 2 - side / 2, 0, photo.cols - side),
                            std::clamp(found.y + found.height / 2 - side / 2, 0, photo.rows - side), side, side);
        const cv::Mat square = photo(crop).clone();
        const cv::Rect face(found.x - crop.x, found.y - crop.y, found.width, found.height);
        for (const Network& n : {networks[0], networks[1], networks[2]}) {
            SCOPED_TRACE(n.file);
            const int handle = load(n);
            if (handle < 0) continue;
            const std::vector<double> boxes = run(handle, n, square, n.outputs[0].name.c_str(), -1.0, 1.0);
            const std::vector<double> scores = run(handle, n, square, n.outputs[1].name.c_str(), -1.0, 1.0);
            ASSERT_FALSE(scores.empty());
            const size_t best = static_cast<size_t>(std::max_element(scores.begin(), scores.end()) - scores.begin());
            EXPECT_GT(sigmoid(scores[best]), 0.7);
            double cx, cy;
            if (n.width == 128) {
                const size_t cell = best < 512 ? best / 2 : (best - 512) / 6;
                const int grid = best < 512 ? 16 : 8;
                cx = (static_cast<double>(cell % grid) + 0.5) / grid;
                cy = (static_cast<double>(cell / grid) + 0.5) / grid;
            } else {
                cx = (static_cast<double>(best % 48) + 0.5) / 48;
                cy = (static_cast<double>(best / 48) + 0.5) / 48;
            }
            cx += boxes[best * 16] / n.width;
            cy += boxes[best * 16 + 1] / n.height;
            const double width = boxes[best * 16 + 2] / n.width * side;
            const cv::Point2d centre(cx * side, cy * side);
            EXPECT_TRUE(face.contains(cv::Point(static_cast<int>(centre.x), static_cast<int>(centre.y))))
                << "box centre " << centre << " outside the cascade's face " << face;
            EXPECT_GT(width, 0.5 * face.width);
            EXPECT_LT(width, 2.0 * face.width);
            EXPECT_EQ(orvo_dnn_unload(handle, nullptr, 0), 0);
        }
    }
}

// The person mask is high on the player's face and jersey and low on the grass in the corner.
TEST_F(Mediapipe, SelfieMaskCoversThePerson)
{
    const cv::Mat photo = sample_image("messi5.jpg");
    const cv::Rect face = cascade_face(photo);
    for (const Network& n : {networks[3], networks[4]}) {
        SCOPED_TRACE(n.file);
        const int handle = load(n);
        if (handle < 0) continue;
        const std::vector<double> mask = run(handle, n, photo, nullptr, 0.0, 1.0);
        ASSERT_EQ(mask.size(), static_cast<size_t>(n.width) * n.height);
        // Mean of the mask over a rectangle of the photo.
        auto mean_over = [&](const cv::Rect& r) {
            double sum = 0.0;
            int count = 0;
            for (int y = r.y * n.height / photo.rows; y < (r.y + r.height) * n.height / photo.rows; ++y)
                for (int x = r.x * n.width / photo.cols; x < (r.x + r.width) * n.width / photo.cols; ++x) {
                    sum += mask[static_cast<size_t>(y) * n.width + x];
                    ++count;
                }
            return sum / count;
        };
        const cv::Rect jersey(face.x, face.y + 2 * face.height, face.width, face.height);
        const double on_face = mean_over(face), on_jersey = mean_over(jersey);
        const double grass = mean_over(cv::Rect(0, photo.rows - 50, 80, 50));
        EXPECT_GT(on_face, 0.8);
        EXPECT_GT(on_jersey, 0.8);
        EXPECT_LT(grass, 0.2);
        EXPECT_EQ(orvo_dnn_unload(handle, nullptr, 0), 0);
    }
}

// The player's left hand, pointing right at the photo's right side: on a crop of it both hand
// models see far more of a hand than on the whole scene, put the middle fingertip (landmark 12)
// right of the wrist (landmark 0), and agree on where the fingertip is. The handedness is a
// probability.
TEST_F(Mediapipe, HandModelsFindTheHand)
{
    const cv::Mat photo = sample_image("messi5.jpg");
    const cv::Mat hand = photo(cv::Rect(330, 135, 56, 56)).clone();
    std::vector<cv::Point2d> tips;
    for (const Network& n : {networks[5], networks[6]}) {
        SCOPED_TRACE(n.file);
        const int handle = load(n);
        if (handle < 0) continue;
        const double scene = run(handle, n, photo, "Identity_1", 0.0, 1.0).at(0);
        const double flag = run(handle, n, hand, "Identity_1", 0.0, 1.0).at(0);
        const double handedness = run(handle, n, hand, "Identity_2", 0.0, 1.0).at(0);
        const std::vector<double> landmarks = run(handle, n, hand, "Identity", 0.0, 1.0);
        ASSERT_EQ(landmarks.size(), 63u);
        EXPECT_LT(scene, 0.05);
        EXPECT_GT(flag, 10 * scene);
        EXPECT_GE(handedness, 0.0);
        EXPECT_LE(handedness, 1.0);
        EXPECT_GT(landmarks[36], landmarks[0] + 40.0) << "fingertip x " << landmarks[36] << ", wrist x " << landmarks[0];
        tips.emplace_back(landmarks[36], landmarks[37]);
        EXPECT_EQ(orvo_dnn_unload(handle, nullptr, 0), 0);
    }
    ASSERT_EQ(tips.size(), 2u);
    EXPECT_LT(cv::norm(tips[0] - tips[1]), 25.0) << tips[0] << " " << tips[1];
}

// The heap a loaded model keeps: at most about twice the float32 size of the weights its
// operators read (float16 and sparse weights become float32 once; the file's bytes are not kept).
TEST_F(Mediapipe, LoadedModelsKeepAboutTwiceTheirFloatWeights)
{
    for (const Network& n : networks) {
        SCOPED_TRACE(n.file);
        std::ifstream in(model_path(n.file), std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        const orvo::dnn::tflite::Model model = orvo::dnn::tflite::parse(bytes.data(), bytes.size());
        std::vector<bool> read(model.tensors.size(), false);
        for (const auto& op : model.operators)
            for (int t : op.inputs)
                if (t >= 0) read[static_cast<size_t>(t)] = true;
        size_t weights = 0;
        for (size_t t = 0; t < model.tensors.size(); ++t) {
            const auto& tensor = model.tensors[t];
            if (!read[t] || !tensor.data || tensor.type == orvo::dnn::tflite::int32) continue;
            size_t count = 1;
            for (int d : tensor.shape) count *= static_cast<size_t>(d);
            weights += 4 * count;
        }
        const size_t before = heap_in_use();
        const int handle = load(n);
        const size_t kept = heap_in_use() - before;
        std::printf("%s: float32 weights %zu bytes, loaded model %zu bytes (%.2fx)\n", n.file, weights, kept,
                    static_cast<double>(kept) / static_cast<double>(weights));
        EXPECT_LT(kept, 2 * weights + (256u << 10));
        EXPECT_EQ(orvo_dnn_unload(handle, nullptr, 0), 0);
    }
}
