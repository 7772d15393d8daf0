// Network forward passes and super-resolution through the C interface against OpenCV called
// directly on the same data, timed in the same run. Prints the best-of-N time of each and the
// ratio (what the interface adds: layout conversions in and out, float64 tensor copy); for the
// forward passes also the call's stages and the floor of its result: a fresh block of the
// output's float64 size written once, which every call pays for its caller's result.
#include "orvo_core.h"

#include "dnn/blobs.hpp"
#include "dnn/records.hpp"
#include "frame/frame.hpp"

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

// Cuts the source path at its last "/bench/", so "/src/orvo/bench/bench_dnn.cpp" gives
// "/src/orvo". The path given to the compiler must contain "/bench/", otherwise nothing is cut. It
// must stay above models, which is initialised from it.
const std::string top = std::string(__FILE__).substr(0, std::string(__FILE__).rfind("/bench/"));
const std::string models = top + "/../shared/models/";
const std::string onnx_data = "/usr/share/libonnx-testdata/data/";
const std::string photos = "/usr/share/doc/opencv-doc/examples/data/";

using orvo_bench::best_ms;
using orvo_bench::planar;

void report(const char* what, double ours, double peer)
{
    // The peer is printed first although it is the second parameter. A ratio above 1 means the
    // interface took longer.
    std::printf("%s\n  OpenCV directly   %9.3f ms\n  orvo interface    %9.3f ms  %5.2fx\n", what, peer, ours, ours / peer);
}

// Keeps the compiler from dropping writes to a block that is freed unread.
void escape(void* block)
{
    // The empty assembly emits no instruction, but it takes the pointer and declares memory as
    // touched, so the compiler must assume the block is read here.
    asm volatile("" : : "r"(block) : "memory");
}

// Loads the same ONNX model through the interface and directly in OpenCV, then times both along
// with the separate stages. A width and height of 0 keep the photo's own size. Loading and
// unloading stay outside the timing.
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
    // The means are in R, G, B order, since both sides swap the channels, and they are subtracted
    // before scaling: a red value of 255 becomes (255 - 104) / 255, about 0.59. The interface
    // takes the array and OpenCV the scalar, so both must hold the same values.
    const double mean[3] = {104, 117, 123};
    const cv::Scalar m(mean[0], mean[1], mean[2]);
    const cv::Size size(width, height);
    // The network's own work alone: the blob made once outside the timing.
    const cv::Mat blob = cv::dnn::blobFromImage(photo, 1.0 / 255, size, m, true, false, CV_32F);
    net.setInput(blob);
    // Cloned so that the later forward passes of the same network cannot change it. It is the
    // input of the tensor stage and gives the result's size.
    const cv::Mat output = net.forward().clone();
    // Counted as float64 whatever the blob's own type, because that is what the interface returns:
    // 1,000,000 elements make 8 MB.
    const uint64_t out_bytes = output.total() * sizeof(double);
    // Written once before timing, so its pages are already mapped. The last entry below then
    // measures the writing alone, without the page faults of a fresh block.
    void* warm = orvo::allocate_block(out_bytes);
    std::memset(warm, 0, out_bytes);
    // Declared outside the lambda so that its memory can be reused from one round to the next.
    cv::Mat our_blob;
    // Each piece of work once per round: the call, OpenCV's blob maker and network, the network
    // alone, then the stages of the call and the floor of its result.
    const std::vector<double> t = orvo_bench::best_rounds(
        {[&] {
             orvo_tensor out;
             if (orvo_dnn_forward(handle, &in, width, height, nullptr, 1.0 / 255, mean, nullptr, 1, 0, &out) != 0)
                 std::printf("forward failed: %s\n", out.message);
             // Freed in each round, so each call has to produce a new result block, as it would
             // for a real caller.
             orvo_dnn_free_tensor(&out);
         },
         [&] {
             // The blob is made inside the timing here, because the interface call also starts
             // from the photo.
             net.setInput(cv::dnn::blobFromImage(photo, 1.0 / 255, size, m, true, false, CV_32F));
             cv::Mat result = net.forward();
         },
         [&] {
             net.setInput(blob);
             cv::Mat result = net.forward();
         },
         [&] {
             // If the planes cannot be used directly, this entry times only the check, and the
             // report below leaves its figure out.
             if (orvo::dnn::planes_make_blob(in, width, height))
                 orvo::dnn::blob_from_planes(in, 1.0 / 255, m, true, our_blob);
         },
         [&] { cv::Mat b = cv::dnn::blobFromImage(photo, 1.0 / 255, size, m, true, false, CV_32F); },
         [&] {
             orvo_tensor out;
             orvo::Call call(orvo::TextSink::message(out.message));
             if (!orvo::dnn::tensor_from_blob(output, &out, call)) std::printf("tensor failed\n");
             orvo_dnn_free_tensor(&out);
         },
         [&] {
             // Allocated anew in each round so that the cost of first touching the pages is
             // included.
             void* fresh = orvo::allocate_block(out_bytes);
             std::memset(fresh, 1, out_bytes);
             escape(fresh);
             std::free(fresh);
         },
         [&] {
             std::memset(warm, 2, out_bytes);
             escape(warm);
         }},
        repeats);
    // The last lambda writes to this block, so it can be freed only after all rounds are done.
    std::free(warm);
    // The times are picked by position, so these indices and those in the prints below must follow
    // the order of the lambdas above: 3 to 5 are the stages, 6 the fresh block and 7 the warm one.
    const double ours = t[0], peer = t[1], forward_only = t[2];
    report(title, ours, peer);
    std::printf("  OpenCV forward alone %6.3f ms; interface %5.2fx that (goal <= 1.5)\n", forward_only,
                ours / forward_only);
    if (orvo::dnn::planes_make_blob(in, width, height))
        std::printf("  stages: blob from the planes %.3f ms (blobFromImage on the interleaved photo %.3f ms); output "
                    "to the float64 tensor %.3f ms\n",
                    t[3], t[4], t[5]);
    else
        std::printf("  stages: blobFromImage on the interleaved photo %.3f ms; output to the float64 tensor %.3f ms\n",
                    t[4], t[5]);
    // The floor adds the fresh write to the network's own time: 10 ms forward and 4 ms writing
    // give 14 ms, or 1.40x.
    std::printf("  floor: a fresh float64 block of the output's size (%.1f MB) written once %.3f ms (written again "
                "%.3f ms);\n  forward alone + that floor %.3f ms = %.2fx forward alone, the least a call with one "
                "thread of its own can take\n",
                static_cast<double>(out_bytes) / 1e6, t[6], t[7], forward_only + t[6],
                (forward_only + t[6]) / forward_only);
    orvo_dnn_unload(handle, nullptr, 0);
}

// The interface picks the network by number and OpenCV by name, so algorithm and name must mean
// the same one, as 3 and "fsrcnn" do. The scale of 2 is fixed on both sides and has to fit the
// model file.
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
    // The two sides are timed one after the other here, not in alternating rounds as in forward,
    // so a busy spell can fall on one of them alone.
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
    // atoi gives 0 for text that is not a number, and the lower bound turns that into one repeat.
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
    // The cut-out shares the photo's memory and row stride, and the clone makes it a compact
    // matrix of its own. The photo must be at least 480 x 320, or OpenCV throws.
    const cv::Mat patch = photo(cv::Rect(0, 0, 480, 320)).clone();
    upsample("FSRCNN x2, 480 x 320 RGB", models + "FSRCNN_x2.pb", 3, "fsrcnn", patch, repeats);
    upsample("ESPCN x2, 480 x 320 RGB", models + "ESPCN_x2.pb", 2, "espcn", patch, repeats);
    return 0;
}
