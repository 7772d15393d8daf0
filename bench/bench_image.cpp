// 2-D operations through the C interface against OpenCV called directly with the same settings
// (one thread, optimised paths off, as the library sets them) on the same 4K data, timed in one
// run. The ratio is what the interface adds: the layout conversions in and out and the result
// records.
#include "orvo_core.h"
#include "frame/frame.hpp"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include "bench_timing.hpp"

namespace {

using orvo_bench::best_ms;
using orvo_bench::best_pair;
using orvo_bench::report_row;

// The planar, column-major interface block of an 8-bit matrix (R, G, B for 3 channels).
std::vector<unsigned char> planar(const cv::Mat& m, orvo_image* rec)
{
    const int planes = m.channels();
    std::vector<unsigned char> block(m.total() * static_cast<size_t>(planes));
    for (int p = 0; p < planes; ++p) {
        const int ch = planes == 3 ? 2 - p : p;
        for (int c = 0; c < m.cols; ++c)
            for (int r = 0; r < m.rows; ++r)
                block[(static_cast<size_t>(p) * m.cols + c) * m.rows + r] = m.ptr<unsigned char>(r)[c * planes + ch];
    }
    *rec = orvo_image{};
    rec->rows = m.rows;
    rec->cols = m.cols;
    rec->channels = planes;
    rec->depth = 0;
    rec->byte_count = block.size();
    rec->data = block.data();
    return block;
}

void opencv_settings()
{
    cv::setNumThreads(1);
    cv::setUseOptimized(false);
}

}  // namespace

int main(int argc, char** argv)
{
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const std::string samples = "/usr/share/doc/opencv-doc/examples/data/";
    const cv::Mat photo = cv::imread(samples + "fruits.jpg");
    if (photo.empty()) {
        std::fprintf(stderr, "sample images missing (opencv-doc)\n");
        return 1;
    }
    cv::Mat big;
    cv::resize(photo, big, cv::Size(3840, 2160), 0, 0, cv::INTER_LINEAR);

    orvo_image rgb;
    const auto rgb_block = planar(big, &rgb);
    const orvo_bench::Pair blur = best_pair(
        [&] {
            orvo_image out;
            if (orvo_gaussian_blur_image(&rgb, 5, 5, 0, 0, &out) != 0) std::printf("blur failed: %s\n", out.message);
            orvo_free_decoded_image(&out);
        },
        [&] {
            opencv_settings();
            cv::Mat dst;
            cv::GaussianBlur(big, dst, cv::Size(5, 5), 0, 0, cv::BORDER_DEFAULT);
        },
        repeats);
    report_row("gaussian_blur_image 3840 x 2160 RGB uint8, 5 x 5", blur.ours, blur.peer, 1.5);

    // A mask with many components: the thresholded photo at 4K.
    cv::Mat grey, mask;
    cv::cvtColor(big, grey, cv::COLOR_BGR2GRAY);
    cv::adaptiveThreshold(grey, mask, 255, cv::ADAPTIVE_THRESH_MEAN_C, cv::THRESH_BINARY, 15, 4);
    orvo_image mask_rec;
    const auto mask_block = planar(mask, &mask_rec);
    int count = 0;
    const orvo_bench::Pair cc = best_pair(
        [&] {
            orvo_image labels;
            orvo_matrix stats, centroids;
            if (orvo_connected_components(&mask_rec, 8, &labels, &count, &stats, &centroids) != 0)
                std::printf("components failed: %s\n", labels.message);
            orvo_free_decoded_image(&labels);
            orvo_free_double_matrix(&stats);
            orvo_free_double_matrix(&centroids);
        },
        [&] {
            opencv_settings();
            cv::Mat labels, stats, centroids;
            cv::connectedComponentsWithStats(mask, labels, stats, centroids, 8, CV_32S);
        },
        repeats);
    char name[96];
    std::snprintf(name, sizeof name, "connected_components 3840 x 2160, 8-conn (%d)", count);
    report_row(name, cc.ours, cc.peer, 1.2);
    // Where the call's time goes, beside it: OpenCV's labelling alone (the library labels the
    // mask in its own column-major layout and gathers the statistics from one pass over the label
    // runs), the labels renumbered into a fresh column-major float64 block (the result), and the
    // floor of that result: a fresh block of its size under the frame's block rule, written once
    // in order. The labelling and the floor together are what the call cannot go below.
    cv::Mat mask_t(mask.cols, mask.rows, CV_8UC1, const_cast<unsigned char*>(mask_block.data()));
    const double t_labelling = best_ms(
        [&] {
            opencv_settings();
            cv::Mat labels;
            cv::connectedComponents(mask_t, labels, 8, CV_32S);
        },
        repeats);
    cv::Mat label_mat;
    const int label_count = cv::connectedComponents(mask_t, label_mat, 8, CV_32S);
    std::vector<double> renumbering(static_cast<size_t>(label_count));
    for (size_t i = 0; i < renumbering.size(); ++i) renumbering[i] = static_cast<double>(renumbering.size() - i);
    const size_t pixels = mask.total();
    volatile double sink = 0;
    const double t_renumber = best_ms(
        [&] {
            auto* block = static_cast<double*>(orvo::allocate_block(pixels * sizeof(double)));
            if (!block) return;
            orvo::lookup_to_double(label_mat.ptr<int32_t>(), pixels, renumbering.data(), block);
            sink = block[pixels / 2];
            std::free(block);
        },
        repeats);
    const double t_floor = best_ms(
        [&] {
            auto* block = static_cast<double*>(orvo::allocate_block(pixels * sizeof(double)));
            if (!block) return;
            for (size_t i = 0; i < pixels; ++i) block[i] = static_cast<double>(i & 1023);
            sink = block[pixels / 2];
            std::free(block);
        },
        repeats);
    std::printf("  cv::connectedComponents alone (labels, no stats)   %8.2f ms   %5.2f of the call\n", t_labelling,
                t_labelling / cc.ours);
    std::printf("  labels renumbered into a fresh float64 block       %8.2f ms   %5.2f of the call\n", t_renumber,
                t_renumber / cc.ours);
    std::printf("  floor: fresh float64 block of the labels, written  %8.2f ms   %5.2f of the call\n", t_floor,
                t_floor / cc.ours);
    std::printf("  labelling + floor                                  %8.2f ms   call %5.2fx of it\n",
                t_labelling + t_floor, cc.ours / (t_labelling + t_floor));
    return 0;
}
