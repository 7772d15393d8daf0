// Network forward passes and super-resolution through the C interface against OpenCV called
// directly on the same data, timed in the same run. Prints the best-of-N time of each and the
// ratio (what the interface adds: layout conversions in and out, float64 tensor copy).
#include "orvo_core.h"

#include <opencv2/dnn.hpp>
#include <opencv2/dnn_superres.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>
#include "bench_photo.hpp"
#include "bench_timing.hpp"


namespace {

const std::string top = std::string(__FILE__).substr(0, std::string(__FILE__).rfind("/bench/"));
const std::string models = top + "/../shared/models/";
const std::string onnx_data = "/usr/share/libonnx-testdata/data/";
const std::string photos = "/usr/share/doc/opencv-doc/examples/data/";

using orvo_bench::best_ms;
using orvo_bench::planar;

void report(const char* what, double ours, double peer)
{
    std::printf("%s\n  OpenCV directly   %9.3f ms\n  orvo interface    %9.3f ms  %5.2fx\n", what, peer, ours, ours / peer);
}

void forward(const char* title, const std::string& model, const cv::Mat& photo, int width, int height, int repeats)
{
    orvo_image in;
    const std::vector<unsigned char> block = planar(photo, in);
    int handle = 0;
    char text[512] = "";
    if (orvo_dnn_load(model.c_str(), nullptr, ORVO_DNN_MODEL_ONNX, &handle, text, sizeof text) != 0) {
        std::printf("%s: %s\n", title, text);
        return;
    }
    cv::dnn::Net net = cv::dnn::readNetFromONNX(model);
    const double mean[3] = {104, 117, 123};
    const double ours = best_ms(
        [&] {
            orvo_tensor out;
            if (orvo_dnn_forward(handle, &in, width, height, nullptr, 1.0 / 255, mean, nullptr, 1, 0, &out) != 0)
                std::printf("forward failed: %s\n", out.message);
            orvo_dnn_free_tensor(&out);
        },
        repeats);
    const double peer = best_ms(
        [&] {
            cv::Mat blob = cv::dnn::blobFromImage(photo, 1.0 / 255, cv::Size(width, height), cv::Scalar(104, 117, 123),
                                                  true, false, CV_32F);
            net.setInput(blob);
            cv::Mat result = net.forward();
        },
        repeats);
    report(title, ours, peer);
    // The network's own work alone: the blob made once outside the timing.
    const cv::Mat blob = cv::dnn::blobFromImage(photo, 1.0 / 255, cv::Size(width, height), cv::Scalar(104, 117, 123),
                                                true, false, CV_32F);
    const double forward_only = best_ms(
        [&] {
            net.setInput(blob);
            cv::Mat result = net.forward();
        },
        repeats);
    std::printf("  OpenCV forward alone %6.3f ms; interface %5.2fx that (goal <= 1.5)\n", forward_only,
                ours / forward_only);
    orvo_dnn_unload(handle, nullptr, 0);
}

void upsample(const char* title, const std::string& model, int algorithm, const char* name, const cv::Mat& photo,
              int repeats)
{
    orvo_image in;
    const std::vector<unsigned char> block = planar(photo, in);
    int handle = 0;
    char text[512] = "";
    if (orvo_dnn_superres_load(model.c_str(), 2, algorithm, &handle, text, sizeof text) != 0) {
        std::printf("%s: %s\n", title, text);
        return;
    }
    cv::dnn_superres::DnnSuperResImpl direct;
    direct.readModel(model);
    direct.setModel(name, 2);
    const double ours = best_ms(
        [&] {
            orvo_image out;
            if (orvo_dnn_superres_upsample(handle, &in, &out) != 0) std::printf("upsample failed: %s\n", out.message);
            orvo_free_decoded_image(&out);
        },
        repeats);
    const double peer = best_ms(
        [&] {
            cv::Mat result;
            direct.upsample(photo, result);
        },
        repeats);
    report(title, ours, peer);
    orvo_dnn_unload(handle, nullptr, 0);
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
    cv::Mat big;
    cv::resize(photo, big, cv::Size(1920, 1080));
    forward("replication padding, 1920 x 1080 RGB (conversions dominate)",
            onnx_data + "pytorch-converted/test_ReplicationPad2d/model.onnx", big, 0, 0, repeats);
    forward("convolution, 1920 x 1080 RGB", onnx_data + "pytorch-converted/test_Conv2d/model.onnx", big, 0, 0,
            repeats);
    forward("convolution, photo resized to 640 x 480 by the blob maker",
            onnx_data + "pytorch-converted/test_Conv2d/model.onnx", big, 640, 480, repeats);
    const cv::Mat patch = photo(cv::Rect(0, 0, 480, 320)).clone();
    upsample("FSRCNN x2, 480 x 320 RGB", models + "FSRCNN_x2.pb", 3, "fsrcnn", patch, repeats);
    upsample("ESPCN x2, 480 x 320 RGB", models + "ESPCN_x2.pb", 2, "espcn", patch, repeats);
    return 0;
}
