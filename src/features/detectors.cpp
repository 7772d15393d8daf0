// The exported keypoint detectors and descriptor extractors: each makes its OpenCV object and
// hands it to its runner.
#include "features/features.hpp"
#include "frame/limits.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

using orvo::features::create_star_detector;
using orvo::features::create_surf;
using orvo::features::Extractor;
using orvo::features::run_descriptor_extractor;
using orvo::features::run_detector;
using orvo::features::run_mser;

namespace {

cv::Ptr<cv::Feature2D> make_akaze()
{
    return cv::AKAZE::create(cv::AKAZE::DESCRIPTOR_MLDB, 0, 3, 0.001f, 4, 4, cv::KAZE::DIFF_PM_G2);
}

cv::Ptr<cv::Feature2D> make_kaze() { return cv::KAZE::create(false, false, 0.001f, 4, 4, cv::KAZE::DIFF_PM_G2); }

// The five-argument form: its descriptors are float32.
cv::Ptr<cv::Feature2D> make_sift(int n_features, int n_octave_layers, double contrast_threshold,
                                 double edge_threshold, double sigma)
{
    return cv::SIFT::create(n_features, n_octave_layers, contrast_threshold, edge_threshold, sigma);
}

// OpenCV's SIFT describes a keypoint from a window of radius
// min(round(size * scale * 7.5 / sqrt(2)), diagonal of its octave image) and writes its
// (2 radius + 1)^2 samples' work buffers with a 128-value descriptor that only fits when that
// count is at least 121 (radius 5): smaller windows (keypoints under about 0.85 pixels at their
// octave, images or octave images of 3 x 3 and less) write past the buffer. Its orientation
// histogram is indexed with one wrap of the angle, so angles far outside [-360, 720] degrees
// index far outside it too. Such keypoints are refused instead of corrupting the heap.
const char* check_sift_keypoints(const cv::Mat& grey, const std::vector<cv::KeyPoint>& keypoints)
{
    // OpenCV's packing of the octave: low byte the octave as a signed byte (-1 = doubled image).
    auto octave_of = [](const cv::KeyPoint& k) { return static_cast<int>(static_cast<int8_t>(k.octave & 255)); };
    int first = 0;
    for (const cv::KeyPoint& k : keypoints) first = std::min(first, octave_of(k));
    if (first < -1) return nullptr;  // OpenCV refuses the list with its own assertion
    const int64_t base_cols = first < 0 ? 2 * static_cast<int64_t>(grey.cols) : grey.cols;
    const int64_t base_rows = first < 0 ? 2 * static_cast<int64_t>(grey.rows) : grey.rows;
    for (const cv::KeyPoint& k : keypoints) {
        if (k.angle < -360.0f || k.angle > 720.0f) return "SIFT keypoint angles must lie between -360 and 720 degrees";
        const int octave = octave_of(k);
        int64_t cols = base_cols, rows = base_rows;
        for (int o = first; o < octave && cols > 0 && rows > 0; ++o) {
            cols /= 2;
            rows /= 2;
        }
        if (cols == 0 || rows == 0) continue;  // OpenCV refuses the empty octave image itself
        const float scale = static_cast<float>(std::ldexp(1.0, -octave));
        const float hist_width = 3.0f * (k.size * scale * 0.5f);
        int radius = cvRound(hist_width * 1.4142135623730951f * (4 + 1) * 0.5f);
        radius = std::min(radius, static_cast<int>(std::sqrt(static_cast<double>(cols) * static_cast<double>(cols) +
                                                             static_cast<double>(rows) * static_cast<double>(rows))));
        // The sample count as OpenCV's int arithmetic forms it (wrapping).
        const uint32_t side = 2u * static_cast<uint32_t>(radius) + 1u;
        const int32_t samples = static_cast<int32_t>(side * side);
        if (samples < 121) return "keypoint is too small for a SIFT descriptor";
    }
    return nullptr;
}

// Corners (GFTT and Harris): the block is a square window (the shared window rule). A minimum
// distance beyond rows + cols exceeds every distance between two pixels: OpenCV keeps the
// strongest corner alone for every such distance, and from about 2^31 on its grid of
// distance-sized cells wraps its int arithmetic. Such distances are handed to it as rows + cols
// + 1, which keeps exactly the same corners.
cv::Ptr<cv::Feature2D> make_corners(int max_corners, double quality_level, double min_distance, int block_size,
                                    bool harris, double k)
{
    return cv::GFTTDetector::create(max_corners, quality_level, min_distance, block_size, harris, k);
}

const char* fit_corners(const cv::Mat& grey, cv::Feature2D& detector, double min_distance, int block_size)
{
    if (block_size > orvo::window_limit(std::min(grey.rows, grey.cols)))
        return "corner block size must be at most twice the smaller image side plus one, or 255";
    const double farthest = static_cast<double>(grey.rows) + static_cast<double>(grey.cols);
    if (min_distance > farthest) static_cast<cv::GFTTDetector&>(detector).setMinDistance(farthest + 1);
    return nullptr;
}

// ORB: its pyramid has a level table of n_levels entries and reserves room for twice each
// level's share of n_features keypoints; both are bounded so that the work stays within the
// image (a level count of 255 already covers a scale factor of 1.02 down to one pixel).
constexpr int orb_level_limit = 255;
constexpr int orb_feature_floor = 100000;

const char* fit_orb(const cv::Mat& grey, int n_features)
{
    const int64_t pixels = static_cast<int64_t>(grey.rows) * grey.cols;
    if (n_features > std::max<int64_t>(pixels, orb_feature_floor))
        return "ORB feature count must be at most the image's pixel count, or 100000";
    return nullptr;
}

// SIFT keeps n_octave_layers + 3 blurred images per octave, and blurs the doubled image with a
// kernel of about 8 sigma (the shared window rule along the smaller side of the input).
constexpr int sift_layer_limit = 255;

const char* fit_sift(const cv::Mat& grey, double sigma)
{
    if (8.0 * sigma + 1.0 > static_cast<double>(orvo::window_limit(std::min(grey.rows, grey.cols))))
        return "SIFT sigma must be at most a quarter of the smaller image side, or 31.75";
    return nullptr;
}

// MSER: each evolution step of the colour algorithm walks its edge list once; colour images
// are blurred with an edge_blur_size square first (the shared window rule).
constexpr int mser_evolution_limit = 100000;

// OpenCV's ORB describes given keypoints on a pyramid extended to their highest octave: it
// sizes its level tables from that octave unchecked (INT_MAX wraps to a negative size, large
// values ask for unbounded tables). By level 118 any image has shrunk to nothing at ORB's
// scale of 1.2, so octaves above 127 can never be described and are refused first.
const char* check_orb_keypoints(const cv::Mat&, const std::vector<cv::KeyPoint>& keypoints)
{
    for (const cv::KeyPoint& k : keypoints)
        if (k.octave > 127) return "ORB keypoint octaves must not exceed 127";
    return nullptr;
}

// The extractor table: fixed parameters, OpenCV's defaults.
struct ExtractorTable {
    Extractor akaze{"missing AKAZE descriptor input", make_akaze};
    Extractor brisk{"missing BRISK descriptor input", [] { return cv::BRISK::create(30, 3, 1.0f); }};
    Extractor kaze{"missing KAZE descriptor input", make_kaze};
    Extractor orb{"missing ORB descriptor input",
                  [] { return cv::ORB::create(500, 1.2f, 8, 31, 0, 2, cv::ORB::HARRIS_SCORE, 31, 20); }, nullptr,
                  check_orb_keypoints};
    Extractor sift{"missing SIFT descriptor input", [] { return make_sift(0, 3, 0.04, 10.0, 1.6); }, nullptr,
                   check_sift_keypoints};
    Extractor surf{"missing SURF descriptor input", [] { return create_surf(100.0, 4, 3, false, false); },
                   "unknown SURF descriptor extraction failure"};
};

const ExtractorTable& extractors()
{
    static const ExtractorTable table;
    return table;
}

}  // namespace

extern "C" {

ORVO_API int orvo_detect_akaze(const orvo_image* image, orvo_matrix* out)
{
    return run_detector(image, out, "missing AKAZE image input", make_akaze);
}

ORVO_API int orvo_detect_brisk(const orvo_image* image, int threshold, int octaves, double pattern_scale,
                               orvo_matrix* out)
{
    return run_detector(image, out, "missing BRISK image input",
                        [&] { return cv::BRISK::create(threshold, octaves, static_cast<float>(pattern_scale)); });
}

ORVO_API int orvo_detect_fast(const orvo_image* image, double threshold, int nonmax_suppression, int type,
                              orvo_matrix* out)
{
    return run_detector(image, out, "missing FAST image input", [&] {
        return cv::FastFeatureDetector::create(orvo::features::truncated_int(threshold), nonmax_suppression != 0,
                                               static_cast<cv::FastFeatureDetector::DetectorType>(type));
    });
}

ORVO_API int orvo_detect_gftt(const orvo_image* image, int max_corners, double quality_level, double min_distance,
                              int block_size, double k, orvo_matrix* out)
{
    return run_detector(
        image, out, "missing GFTT image input",
        [&] { return make_corners(max_corners, quality_level, min_distance, block_size, false, k); }, nullptr,
        [&](const cv::Mat& grey, cv::Feature2D& detector) { return fit_corners(grey, detector, min_distance, block_size); });
}

ORVO_API int orvo_detect_harris(const orvo_image* image, int max_corners, double quality_level,
                                double min_distance, int block_size, double k, orvo_matrix* out)
{
    return run_detector(
        image, out, "missing Harris image input",
        [&] { return make_corners(max_corners, quality_level, min_distance, block_size, true, k); }, nullptr,
        [&](const cv::Mat& grey, cv::Feature2D& detector) { return fit_corners(grey, detector, min_distance, block_size); });
}

ORVO_API int orvo_detect_kaze(const orvo_image* image, orvo_matrix* out)
{
    return run_detector(image, out, "missing KAZE image input", make_kaze);
}

ORVO_API int orvo_detect_mser(const orvo_image* image, int delta, int min_area, int max_area, double max_variation,
                              double min_diversity, int max_evolution, double area_threshold, double min_margin,
                              int edge_blur_size, orvo_matrix* out)
{
    return run_mser(
        image, out,
        [&] {
            if (max_evolution > mser_evolution_limit)
                throw std::invalid_argument("MSER evolution steps must be at most 100000");
            return cv::MSER::create(delta, min_area, max_area, max_variation, min_diversity, max_evolution,
                                    area_threshold, min_margin, edge_blur_size);
        },
        [&](const cv::Mat& mat, cv::Feature2D&) -> const char* {
            if (mat.channels() == 3 && edge_blur_size > orvo::window_limit(std::min(mat.rows, mat.cols)))
                return "MSER edge blur size must be at most twice the smaller image side plus one, or 255";
            return nullptr;
        });
}

ORVO_API int orvo_detect_orb(const orvo_image* image, int n_features, double scale_factor, int n_levels,
                             int edge_threshold, int first_level, int wta_k, int score_type, int patch_size,
                             orvo_matrix* out)
{
    return run_detector(image, out, "missing ORB image input", [&]() -> cv::Ptr<cv::Feature2D> {
        // OpenCV's ORB writes outside its level table when it has no level.
        if (n_levels < 1) throw std::invalid_argument("ORB level count must be positive");
        if (n_levels > orb_level_limit) throw std::invalid_argument("ORB level count must be at most 255");
        return cv::ORB::create(n_features, static_cast<float>(scale_factor), n_levels, edge_threshold, first_level,
                               wta_k, static_cast<cv::ORB::ScoreType>(score_type), patch_size, 20);
    }, nullptr, [&](const cv::Mat& grey, cv::Feature2D&) { return fit_orb(grey, n_features); });
}

ORVO_API int orvo_detect_sift(const orvo_image* image, int n_features, int n_octave_layers,
                              double contrast_threshold, double edge_threshold, double sigma, orvo_matrix* out)
{
    return run_detector(
        image, out, "missing SIFT image input",
        [&] {
            if (n_octave_layers > sift_layer_limit) throw std::invalid_argument("SIFT octave layers must be at most 255");
            return make_sift(n_features, n_octave_layers, contrast_threshold, edge_threshold, sigma);
        },
        nullptr, [&](const cv::Mat& grey, cv::Feature2D&) { return fit_sift(grey, sigma); });
}

ORVO_API int orvo_detect_star(const orvo_image* image, int max_size, int response_threshold,
                              int line_threshold_projected, int line_threshold_binarized, int suppress_nonmax_size,
                              orvo_matrix* out)
{
    return run_detector(image, out, "missing STAR image input", [&] {
        return create_star_detector(max_size, response_threshold, line_threshold_projected, line_threshold_binarized,
                                    suppress_nonmax_size);
    });
}

ORVO_API int orvo_detect_surf(const orvo_image* image, double hessian_threshold, int n_octaves,
                              int n_octave_layers, int extended, int upright, orvo_matrix* out)
{
    return run_detector(
        image, out, "missing SURF image input",
        [&] { return create_surf(hessian_threshold, n_octaves, n_octave_layers, extended != 0, upright != 0); },
        "unknown SURF detector failure");
}

// Each extractor in its two forms: the descriptors alone, and the descriptors with the keypoints kept.
ORVO_API int orvo_compute_akaze_descriptors(const orvo_image* image, const orvo_matrix* keypoints, orvo_image* out)
{
    return run_descriptor_extractor(extractors().akaze, image, keypoints, out);
}

ORVO_API int orvo_compute_akaze_descriptors_with_keypoints(const orvo_image* image, const orvo_matrix* keypoints,
                                                           orvo_image* descriptors_out, orvo_matrix* keypoints_out)
{
    return run_descriptor_extractor(extractors().akaze, image, keypoints, descriptors_out, keypoints_out);
}

ORVO_API int orvo_compute_brisk_descriptors(const orvo_image* image, const orvo_matrix* keypoints, orvo_image* out)
{
    return run_descriptor_extractor(extractors().brisk, image, keypoints, out);
}

ORVO_API int orvo_compute_brisk_descriptors_with_keypoints(const orvo_image* image, const orvo_matrix* keypoints,
                                                           orvo_image* descriptors_out, orvo_matrix* keypoints_out)
{
    return run_descriptor_extractor(extractors().brisk, image, keypoints, descriptors_out, keypoints_out);
}

ORVO_API int orvo_compute_kaze_descriptors(const orvo_image* image, const orvo_matrix* keypoints, orvo_image* out)
{
    return run_descriptor_extractor(extractors().kaze, image, keypoints, out);
}

ORVO_API int orvo_compute_kaze_descriptors_with_keypoints(const orvo_image* image, const orvo_matrix* keypoints,
                                                          orvo_image* descriptors_out, orvo_matrix* keypoints_out)
{
    return run_descriptor_extractor(extractors().kaze, image, keypoints, descriptors_out, keypoints_out);
}

ORVO_API int orvo_compute_orb_descriptors(const orvo_image* image, const orvo_matrix* keypoints, orvo_image* out)
{
    return run_descriptor_extractor(extractors().orb, image, keypoints, out);
}

ORVO_API int orvo_compute_orb_descriptors_with_keypoints(const orvo_image* image, const orvo_matrix* keypoints,
                                                         orvo_image* descriptors_out, orvo_matrix* keypoints_out)
{
    return run_descriptor_extractor(extractors().orb, image, keypoints, descriptors_out, keypoints_out);
}

ORVO_API int orvo_compute_sift_descriptors(const orvo_image* image, const orvo_matrix* keypoints, orvo_image* out)
{
    return run_descriptor_extractor(extractors().sift, image, keypoints, out);
}

ORVO_API int orvo_compute_sift_descriptors_with_keypoints(const orvo_image* image, const orvo_matrix* keypoints,
                                                          orvo_image* descriptors_out, orvo_matrix* keypoints_out)
{
    return run_descriptor_extractor(extractors().sift, image, keypoints, descriptors_out, keypoints_out);
}

ORVO_API int orvo_compute_surf_descriptors(const orvo_image* image, const orvo_matrix* keypoints, orvo_image* out)
{
    return run_descriptor_extractor(extractors().surf, image, keypoints, out);
}

ORVO_API int orvo_compute_surf_descriptors_with_keypoints(const orvo_image* image, const orvo_matrix* keypoints,
                                                          orvo_image* descriptors_out, orvo_matrix* keypoints_out)
{
    return run_descriptor_extractor(extractors().surf, image, keypoints, descriptors_out, keypoints_out);
}

}  // extern "C"
