// The seven published TFLite networks: load time, forward time through the C interface beside the
// same built network run by OpenCV directly (what the interface adds: blob making, the float64
// tensor copy), and the share of OpenCV's per-layer forward time spent in the layout changes the
// importer adds (Permute layers between TFLite's NHWC and OpenCV's NCHW; none of the seven files
// has a TRANSPOSE operator of its own).
#include "orvo_core.h"

#include "dnn/registry.hpp"

#include <opencv2/dnn.hpp>
#include <opencv2/imgcodecs.hpp>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_photo.hpp"
#include "bench_timing.hpp"

namespace {

const std::string top = std::string(__FILE__).substr(0, std::string(__FILE__).rfind("/bench/"));
const std::string models = top + "/../shared/models/mediapipe/";
const std::string photos = "/usr/share/doc/opencv-doc/examples/data/";

using orvo_bench::best_ms;
using orvo_bench::planar;

struct Network {
    const char* file;
    int width, height;
};

// Share of the last forward pass's per-layer time spent in Permute layers, and their count.
double permute_share(cv::dnn::Net& net, int* count)
{
    std::vector<double> timings;
    net.getPerfProfile(timings);
    double total = 0.0, permutes = 0.0;
    *count = 0;
    for (size_t i = 0; i < timings.size(); ++i) {
        total += timings[i];
        if (net.getLayer(static_cast<int>(i + 1))->type == "Permute") {
            permutes += timings[i];
            ++*count;
        }
    }
    return total > 0.0 ? permutes / total : 0.0;
}

}  // namespace

int main(int argc, char** argv)
{
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const cv::Mat photo = cv::imread(photos + "messi5.jpg");
    if (photo.empty()) {
        std::printf("missing sample photo\n");
        return 1;
    }
    const Network networks[] = {
        {"face_detection_short_range.tflite", 128, 128}, {"face_detection_full_range.tflite", 192, 192},
        {"face_detection_full_range_sparse.tflite", 192, 192}, {"selfie_segmentation.tflite", 256, 256},
        {"selfie_segmentation_landscape.tflite", 256, 144}, {"hand_landmark_lite.tflite", 224, 224},
        {"hand_landmark_full.tflite", 224, 224},
    };
    orvo_image in;
    const std::vector<unsigned char> block = planar(photo, in);
    std::printf("%-40s %9s %11s %11s %6s %9s\n", "TFLite network (messi5.jpg resized)", "load ms", "forward ms",
                "OpenCV ms", "ratio", "permutes");
    for (const Network& n : networks) {
        const std::string file = models + n.file;
        char text[512] = "";
        int handle = 0;
        const double load = best_ms(
            [&] {
                if (handle > 0) orvo_dnn_unload(handle, nullptr, 0);
                if (orvo_dnn_load(file.c_str(), nullptr, ORVO_DNN_MODEL_TFLITE, &handle, text, sizeof text) != 0)
                    std::printf("%s: %s\n", n.file, text);
            },
            repeats);
        if (handle <= 0) continue;
        cv::dnn::Net* net = orvo::dnn::network(handle);
        const double ours = best_ms(
            [&] {
                orvo_tensor out;
                if (orvo_dnn_forward(handle, &in, n.width, n.height, nullptr, 1.0 / 255, nullptr, nullptr, 1, 0, &out) != 0)
                    std::printf("forward failed: %s\n", out.message);
                orvo_dnn_free_tensor(&out);
            },
            repeats);
        const cv::Mat blob = cv::dnn::blobFromImage(photo, 1.0 / 255, cv::Size(n.width, n.height), cv::Scalar(), true,
                                                    false, CV_32F);
        const double peer = best_ms(
            [&] {
                net->setInput(blob);
                cv::Mat result = net->forward(orvo::dnn::registry().default_outputs[static_cast<size_t>(handle - 1)]);
            },
            repeats);
        int permutes = 0;
        const double share = permute_share(*net, &permutes);
        std::printf("%-40s %9.2f %11.2f %11.2f %5.2fx %2d %5.2f%%\n", n.file, load, ours, peer, ours / peer, permutes,
                    100.0 * share);
        orvo_dnn_unload(handle, nullptr, 0);
    }
    return 0;
}
