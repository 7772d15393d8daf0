// Contour extraction and watershed through the library against OpenCV called directly on the
// same data, timed in the same run (best of N). The ratio is the cost of the interface layout,
// the checks and the list building on top of OpenCV's own work.
#include "orvo_core.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>
#include "bench_timing.hpp"


namespace {

using orvo_bench::best_ms;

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

void report(const char* name, double ours, double peer)
{
    std::printf("%-40s library %8.2f ms   OpenCV %8.2f ms   ratio %.2f\n", name, ours, peer, ours / peer);
}

}  // namespace

int main()
{
    const std::string samples = "/usr/share/doc/opencv-doc/examples/data/";
    const cv::Mat photo = cv::imread(samples + "fruits.jpg");
    const cv::Mat grey = cv::imread(samples + "smarties.png", cv::IMREAD_GRAYSCALE);
    if (photo.empty() || grey.empty()) {
        std::fprintf(stderr, "sample images missing (opencv-doc)\n");
        return 1;
    }

    // A large binary image with many contours: the thresholded photo tiled 4 x 4.
    cv::Mat binary, tiled;
    cv::threshold(grey, binary, 200, 255, cv::THRESH_BINARY_INV);
    cv::repeat(binary, 4, 4, tiled);
    orvo_image mask_rec;
    const auto mask_block = planar(tiled, &mask_rec);
    for (int method : {1, 2}) {
        const double ours = best_ms(
            [&] {
                orvo_contour_list out;
                orvo_find_contours(&mask_rec, 1, method, &out);
                orvo_free_contour_list(&out);
            },
            10);
        const double peer = best_ms(
            [&] {
                cv::setNumThreads(1);
                cv::setUseOptimized(false);
                cv::Mat m;
                cv::compare(tiled, cv::Scalar(0), m, cv::CMP_NE);
                std::vector<std::vector<cv::Point>> contours;
                std::vector<cv::Vec4i> hierarchy;
                cv::findContours(m, contours, hierarchy, 1, method);
            },
            10);
        char name[64];
        std::snprintf(name, sizeof name, "find_contours %dx%d method %d", tiled.cols, tiled.rows, method);
        report(name, ours, peer);
    }

    // Watershed of the photo with a grid of seeds.
    cv::Mat markers = cv::Mat::zeros(photo.size(), CV_8UC1);
    int label = 0;
    for (int y = 20; y < photo.rows; y += 80)
        for (int x = 20; x < photo.cols; x += 80) cv::circle(markers, cv::Point(x, y), 3, cv::Scalar(++label), cv::FILLED);
    orvo_image photo_rec, marker_rec;
    const auto photo_block = planar(photo, &photo_rec);
    const auto marker_block = planar(markers, &marker_rec);
    const double ours = best_ms(
        [&] {
            orvo_image colour, flooded;
            orvo_watershed_image(&photo_rec, &marker_rec, label, &colour, &flooded);
            orvo_free_decoded_image(&colour);
            orvo_free_decoded_image(&flooded);
        },
        10);
    const double peer = best_ms(
        [&] {
            cv::setNumThreads(1);
            cv::setUseOptimized(false);
            cv::Mat m;
            markers.convertTo(m, CV_32S);
            cv::watershed(photo, m);
        },
        10);
    char name[64];
    std::snprintf(name, sizeof name, "watershed %dx%d, %d seeds", photo.cols, photo.rows, label);
    report(name, ours, peer);
    return 0;
}
