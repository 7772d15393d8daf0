// Feature operations through the interface against the OpenCV calls they wrap, timed side by
// side in one run (best of N), and the library's own star detector against OpenCV's FAST and
// SIFT detectors on the same image. The ratios are what to compare across machines.
#include "orvo_core.h"

#include <opencv2/features2d.hpp>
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
#include "bench_timing.hpp"


namespace {

using orvo_bench::best_ms;

// The interface record of a BGR matrix (planes R, G, B, column-major).
struct Planar {
    std::vector<unsigned char> block;
    // Its data pointer leads into block, so the record is valid only while this object lives, and
    // the record of a copied Planar would still point at the first object's block.
    orvo_image record{};
    // The matrix must be 8-bit with three channels, because the pixels are read as Vec3b.
    explicit Planar(const cv::Mat& bgr)
    {
        const int rows = bgr.rows, cols = bgr.cols;
        block.resize(static_cast<size_t>(rows) * cols * 3);
        // Plane p takes channel 2 - p, which turns B, G, R into R, G, B. In a 2 x 3 image, green
        // (p = 1) at row 1, column 2 goes to (1 * 3 + 2) * 2 + 1 = 11, the last byte of the green
        // plane.
        for (int p = 0; p < 3; ++p)
            for (int c = 0; c < cols; ++c)
                for (int r = 0; r < rows; ++r)
                    block[(static_cast<size_t>(p) * cols + c) * rows + r] = bgr.at<cv::Vec3b>(r, c)[2 - p];
        record.rows = rows;
        record.cols = cols;
        record.channels = 3;
        record.depth = 0;
        record.byte_count = block.size();
        record.data = block.data();
    }
};

void line(const char* what, double ms, double peer_ms, const char* peer)
{
    // The ratio is the measured time over the peer's, so 2.00x means twice as slow as the peer.
    std::printf("  %-44s %9.2f ms  %6.2fx %s\n", what, ms, ms / peer_ms, peer);
}

}  // namespace

int main(int argc, char** argv)
{
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const std::string data = argc > 2 ? argv[2] : "/usr/share/doc/opencv-doc/examples/data";
    const cv::Mat scene = cv::imread(data + "/box_in_scene.png");
    const cv::Mat building = cv::imread(data + "/building.jpg");
    const cv::Mat smarties = cv::imread(data + "/smarties.png");
    if (scene.empty() || building.empty() || smarties.empty()) {
        std::fprintf(stderr, "sample images not found under %s\n", data.c_str());
        return 1;
    }
    cv::Mat large;
    cv::resize(building, large, cv::Size(), 2.0, 2.0, cv::INTER_LINEAR);  // 1736 x 1200
    // Both settings hold for the whole process, so the OpenCV calls below run on one thread and
    // without its optimised code paths.
    cv::setNumThreads(1);
    cv::setUseOptimized(false);

    // The cast gives both pointers the same type, which the braced list needs, as &large alone
    // would be a pointer to a non-const matrix.
    for (const cv::Mat* image : {&scene, static_cast<const cv::Mat*>(&large)}) {
        Planar in(*image);
        cv::Mat grey;
        // Made outside the timing, so the OpenCV detectors start from grey while the interface
        // calls also pay for their own conversion.
        cv::cvtColor(*image, grey, cv::COLOR_BGR2GRAY);
        std::printf("%d x %d RGB\n", image->cols, image->rows);

        auto detect = [&](const std::function<int(orvo_matrix*)>& call) {
            // Captures the function by value, because call refers to a temporary that is gone by
            // the time best_ms runs the returned lambda.
            return [call] {
                orvo_matrix out;
                call(&out);
                orvo_free_keypoint_matrix(&out);
            };
        };
        // OpenCV's defaults are 500 features, scale 1.2, 8 levels, edge 31, first level 0, 2
        // points, Harris score and patch 31, the same values that the interface call below passes
        // explicitly.
        cv::Ptr<cv::ORB> orb = cv::ORB::create();
        std::vector<cv::KeyPoint> k;
        const double orb_cv = best_ms([&] { orb->detect(grey, k); }, repeats);
        const double orb_ours = best_ms(
            detect([&](orvo_matrix* o) { return orvo_detect_orb(&in.record, 500, 1.2, 8, 31, 0, 2, 0, 31, o); }),
            repeats);
        line("orvo_detect_orb (convert, grey, detect)", orb_ours, orb_cv, "cv::ORB::detect on grey");

        cv::Ptr<cv::FastFeatureDetector> fast = cv::FastFeatureDetector::create(20);
        const double fast_cv = best_ms([&] { fast->detect(grey, k); }, repeats);
        cv::Ptr<cv::SIFT> sift = cv::SIFT::create();
        // Runs half as often as the others, but at least once: 7 repeats become 3.
        const double sift_cv = best_ms([&] { sift->detect(grey, k); }, std::max(1, repeats / 2));
        const double star = best_ms(
            detect([&](orvo_matrix* o) { return orvo_detect_star(&in.record, 45, 30, 10, 8, 5, o); }), repeats);
        orvo_matrix found;
        // An extra untimed run, only to print how many keypoints were found. The matrix has one
        // column for each.
        orvo_detect_star(&in.record, 45, 30, 10, 8, 5, &found);
        std::printf("  star keypoints: %d\n", found.cols);
        orvo_free_keypoint_matrix(&found);
        line("orvo_detect_star (own detector, 7 scales)", star, sift_cv, "cv::SIFT::detect");
        line("", star, fast_cv, "cv::FAST::detect");

        std::vector<cv::KeyPoint> points;
        cv::Mat descriptors;
        orb->detectAndCompute(grey, cv::noArray(), points, descriptors);
        // The interface wants column-major data, and the row-major memory of the transpose is just
        // that: with N descriptors, byte j of descriptor i is at j * N + i. The transpose must
        // stay alive as long as d is used.
        cv::Mat transposed = descriptors.t();
        orvo_image d{};
        d.rows = descriptors.rows;
        d.cols = descriptors.cols;
        d.channels = 1;
        // The element count equals the byte count because ORB descriptors are single bytes. The
        // depth stays at the 0 set by the initialiser, which is the 8-bit type.
        d.byte_count = descriptors.total();
        d.data = transposed.data;
        cv::BFMatcher matcher(cv::NORM_HAMMING);
        std::vector<cv::DMatch> matches;
        // The set is matched against itself, so the work grows with the square of its size: 500
        // descriptors need 250,000 distances.
        const double bf_cv = best_ms([&] { matcher.match(descriptors, descriptors, matches); }, repeats);
        const double bf_ours = best_ms(
            [&] {
                orvo_matrix out;
                orvo_match_bruteforce(&d, &d, 3, &out);
                orvo_free_match_matrix(&out);
            },
            repeats);
        line("orvo_match_bruteforce (Hamming, self)", bf_ours, bf_cv, "cv::BFMatcher::match");
    }

    cv::Mat big;
    cv::resize(smarties, big, cv::Size(), 2.0, 2.0, cv::INTER_LINEAR);
    Planar in_big(big);
    std::printf("%d x %d RGB\n", big.cols, big.rows);
    const double hough_cv = best_ms(
        [&] {
            cv::Mat g;
            // Unlike in the detector timings above, the grey conversion is inside the peer's time,
            // and so is the blur, since the interface call starts from the colour image.
            cv::cvtColor(big, g, cv::COLOR_BGR2GRAY);
            cv::GaussianBlur(g, g, cv::Size(9, 9), 2.0, 2.0);
            std::vector<cv::Vec3f> circles;
            // Centres must be at least 100 pixels apart, and the two zeros at the end set no
            // radius limits. The interface call takes no parameters, so these values apply to the
            // peer alone.
            cv::HoughCircles(g, circles, cv::HOUGH_GRADIENT, 1.2, 100.0, 100.0, 100.0, 0, 0);
        },
        repeats);
    const double hough_ours = best_ms(
        [&] {
            orvo_matrix out;
            orvo_hough_circles(&in_big.record, &out);
            orvo_free_circle_matrix(&out);
        },
        repeats);
    line("orvo_hough_circles", hough_ours, hough_cv, "grey + blur + cv::HoughCircles");
    return 0;
}
