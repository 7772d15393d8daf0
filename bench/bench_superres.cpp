// BTV super-resolution of the library beside OpenCV's own BTV-L1 super-resolution, in one run,
// single-threaded, on the same 8 frames (160 x 120, R G B, made from a photo by sub-pixel shifts
// and 2 x 2 block averaging), scale 2, 20 iterations, step 1.3, lambda 0.03, alpha 0.7.
//
// OpenCV's BTV-L1 works on a frame sequence and returns one output per input frame, each fused
// from the frames within its temporal radius. With radius 7 and 8 frames its first call
// computes all 8 outputs, each from all 8 frames, after the dense flow between neighbours (two
// Farneback flows per pair). The figures given: that whole call at 20 and at 1 iteration, the
// flows alone, and from these the cost of one output as the library makes it:
// per iteration I = (T20 - T1) / (19 * 8), per-output set-up S = (T1 - flows) / 8 - I,
// one output = flows + S + 20 I.
#include "orvo_core.h"

#include <opencv2/core.hpp>
#include <opencv2/core/ocl.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/superres.hpp>
#include <opencv2/superres/optical_flow.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>
#include "bench_timing.hpp"


namespace {

using orvo_bench::best_ms;

// The planar, column-major interface block of an 8-bit B, G, R matrix (planes R, G, B).
std::vector<unsigned char> planar(const cv::Mat& m, orvo_image* rec)
{
    std::vector<unsigned char> block(m.total() * 3);
    for (int p = 0; p < 3; ++p)
        for (int c = 0; c < m.cols; ++c)
            for (int r = 0; r < m.rows; ++r)
                block[(static_cast<size_t>(p) * m.cols + c) * m.rows + r] = m.ptr<unsigned char>(r)[c * 3 + 2 - p];
    *rec = orvo_image{};
    rec->rows = m.rows;
    rec->cols = m.cols;
    rec->channels = 3;
    rec->depth = 0;
    rec->byte_count = block.size();
    rec->data = block.data();
    return block;
}

cv::Mat from_planar(const orvo_image& rec)
{
    cv::Mat m(rec.rows, rec.cols, CV_8UC3);
    const auto* block = static_cast<const unsigned char*>(rec.data);
    for (int p = 0; p < 3; ++p)
        for (int c = 0; c < rec.cols; ++c)
            for (int r = 0; r < rec.rows; ++r)
                m.ptr<unsigned char>(r)[c * 3 + 2 - p] = block[(static_cast<size_t>(p) * rec.cols + c) * rec.rows + r];
    return m;
}

// The frames handed to OpenCV's super-resolution one by one.
class ListSource : public cv::superres::FrameSource {
public:
    explicit ListSource(const std::vector<cv::Mat>& frames) : frames_(frames) {}
    void nextFrame(cv::OutputArray frame) override
    {
        if (next_ < frames_.size())
            frames_[next_++].copyTo(frame);
        else
            frame.release();
    }
    void reset() override { next_ = 0; }

private:
    std::vector<cv::Mat> frames_;
    size_t next_ = 0;
};

double mean_abs_error(const cv::Mat& a, const cv::Mat& b)
{
    const cv::Rect inner(8, 8, a.cols - 16, a.rows - 16);
    return cv::norm(a(inner), b(inner), cv::NORM_L1) / (static_cast<double>(inner.area()) * 3);
}

}  // namespace

int main()
{
    cv::setNumThreads(1);
    cv::ocl::setUseOpenCL(false);
    const cv::Mat photo = cv::imread("/usr/share/doc/opencv-doc/examples/data/building.jpg");
    if (photo.empty()) {
        std::fprintf(stderr, "sample image missing (opencv-doc)\n");
        return 1;
    }
    constexpr int scale = 2, iterations = 20;
    constexpr float step = 1.3f, lambda = 0.03f, alpha = 0.7f;
    const cv::Mat truth = photo(cv::Rect((photo.cols - 320) / 2, (photo.rows - 240) / 2, 320, 240)).clone();
    const double shifts[][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0.5, 1.5}, {1.5, 0.5}, {2.5, 1}, {1, 2.5}};
    std::vector<cv::Mat> frames;
    std::vector<std::vector<unsigned char>> blocks;
    std::vector<orvo_image> records(8);
    for (size_t k = 0; k < 8; ++k) {
        const cv::Mat m = (cv::Mat_<double>(2, 3) << 1, 0, -shifts[k][0], 0, 1, -shifts[k][1]);
        cv::Mat moved, small;
        cv::warpAffine(truth, moved, m, truth.size(), cv::INTER_LINEAR, cv::BORDER_REFLECT);
        cv::resize(moved, small, cv::Size(160, 120), 0, 0, cv::INTER_AREA);
        frames.push_back(small);
        blocks.push_back(planar(small, &records[k]));
    }
    const orvo_image_list list{8, records.data()};

    cv::Mat ours_result;
    const double ours = best_ms(
        [&] {
            orvo_image out;
            if (orvo_superres_btv(&list, scale, iterations, step, lambda, alpha, &out) != 0) {
                std::fprintf(stderr, "library failed: %s\n", out.message);
                return;
            }
            ours_result = from_planar(out);
            orvo_free_decoded_image(&out);
        },
        5);

    cv::Mat peer_result;
    auto peer_run = [&](int peer_iterations) {
        return [&, peer_iterations] {
            cv::Ptr<cv::superres::SuperResolution> sr = cv::superres::createSuperResolution_BTVL1();
            sr->setScale(scale);
            sr->setIterations(peer_iterations);
            sr->setTau(step);
            sr->setLambda(lambda);
            sr->setAlpha(alpha);
            sr->setTemporalAreaRadius(7);
            sr->setInput(cv::makePtr<ListSource>(frames));
            cv::Mat result;
            sr->nextFrame(result);
            if (peer_iterations > 0) peer_result = result;
        };
    };
    const double peer_whole = best_ms(peer_run(iterations), 2);
    const double peer_single = best_ms(peer_run(1), 2);
    const double flows = best_ms(
        [&] {
            cv::Ptr<cv::superres::FarnebackOpticalFlow> flow = cv::superres::createOptFlow_Farneback();
            cv::Mat fx, fy;
            for (size_t k = 1; k < frames.size(); ++k) {
                flow->calc(frames[k - 1], frames[k], fx, fy);
                flow->calc(frames[k], frames[k - 1], fx, fy);
            }
        },
        2);
    const double per_iteration = (peer_whole - peer_single) / (19.0 * 8.0);
    const double per_setup = (peer_single - flows) / 8.0 - per_iteration;
    const double peer_one = flows + per_setup + iterations * per_iteration;

    std::printf("BTV super-resolution, 8 frames 160x120 RGB, scale 2, 20 iterations, one thread\n");
    std::printf("  library orvo_superres_btv              %9.2f ms\n", ours);
    std::printf("  OpenCV BTV-L1 first call (8 outputs)   %9.2f ms   ratio library/OpenCV %.3f\n", peer_whole,
                ours / peer_whole);
    std::printf("  OpenCV BTV-L1 first call, 1 iteration  %9.2f ms\n", peer_single);
    std::printf("  OpenCV Farneback flows of the call     %9.2f ms\n", flows);
    std::printf("  OpenCV one iteration of one output     %9.2f ms\n", per_iteration);
    std::printf("  OpenCV BTV-L1 one output (derived)     %9.2f ms   ratio library/OpenCV %.3f\n", peer_one,
                ours / peer_one);
    cv::Mat start;
    cv::resize(frames[0], start, truth.size(), 0, 0, cv::INTER_LINEAR);
    // OpenCV's output leaves out a border of the enlarged frame; it is compared with the
    // photo's centre of its size.
    double peer_error = -1.0;
    if (!peer_result.empty() && peer_result.type() == CV_8UC3 && peer_result.cols <= truth.cols &&
        peer_result.rows <= truth.rows) {
        const cv::Rect centre((truth.cols - peer_result.cols) / 2, (truth.rows - peer_result.rows) / 2,
                              peer_result.cols, peer_result.rows);
        peer_error = mean_abs_error(peer_result, truth(centre));
    }
    std::printf("  mean absolute error against the photo: library %.3f, OpenCV %.3f, bilinear %.3f\n",
                mean_abs_error(ours_result, truth), peer_error, mean_abs_error(start, truth));
    return 0;
}
