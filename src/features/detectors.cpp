// The exported keypoint detectors and descriptor extractors: each makes its OpenCV object and
// hands it to its runner.
#include "features/features.hpp"

#include <stdexcept>

using orvo::features::create_star_detector;
using orvo::features::create_surf;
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
    return run_detector(image, out, "missing GFTT image input", [&] {
        return cv::GFTTDetector::create(max_corners, quality_level, min_distance, block_size, false, k);
    });
}

ORVO_API int orvo_detect_harris(const orvo_image* image, int max_corners, double quality_level,
                                double min_distance, int block_size, double k, orvo_matrix* out)
{
    return run_detector(image, out, "missing Harris image input", [&] {
        return cv::GFTTDetector::create(max_corners, quality_level, min_distance, block_size, true, k);
    });
}

ORVO_API int orvo_detect_kaze(const orvo_image* image, orvo_matrix* out)
{
    return run_detector(image, out, "missing KAZE image input", make_kaze);
}

ORVO_API int orvo_detect_mser(const orvo_image* image, int delta, int min_area, int max_area, double max_variation,
                              double min_diversity, int max_evolution, double area_threshold, double min_margin,
                              int edge_blur_size, orvo_matrix* out)
{
    return run_mser(image, out, [&] {
        return cv::MSER::create(delta, min_area, max_area, max_variation, min_diversity, max_evolution, area_threshold,
                                min_margin, edge_blur_size);
    });
}

ORVO_API int orvo_detect_orb(const orvo_image* image, int n_features, double scale_factor, int n_levels,
                             int edge_threshold, int first_level, int wta_k, int score_type, int patch_size,
                             orvo_matrix* out)
{
    return run_detector(image, out, "missing ORB image input", [&]() -> cv::Ptr<cv::Feature2D> {
        // OpenCV's ORB writes outside its level table when it has no level.
        if (n_levels < 1) throw std::invalid_argument("ORB level count must be positive");
        return cv::ORB::create(n_features, static_cast<float>(scale_factor), n_levels, edge_threshold, first_level,
                               wta_k, static_cast<cv::ORB::ScoreType>(score_type), patch_size, 20);
    });
}

ORVO_API int orvo_detect_sift(const orvo_image* image, int n_features, int n_octave_layers,
                              double contrast_threshold, double edge_threshold, double sigma, orvo_matrix* out)
{
    return run_detector(image, out, "missing SIFT image input", [&] {
        return make_sift(n_features, n_octave_layers, contrast_threshold, edge_threshold, sigma);
    });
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

ORVO_API int orvo_compute_akaze_descriptors(const orvo_image* image, const orvo_matrix* keypoints, orvo_image* out)
{
    return run_descriptor_extractor(image, keypoints, out, "missing AKAZE descriptor input", make_akaze);
}

ORVO_API int orvo_compute_brisk_descriptors(const orvo_image* image, const orvo_matrix* keypoints, orvo_image* out)
{
    return run_descriptor_extractor(image, keypoints, out, "missing BRISK descriptor input",
                                    [] { return cv::BRISK::create(30, 3, 1.0f); });
}

ORVO_API int orvo_compute_kaze_descriptors(const orvo_image* image, const orvo_matrix* keypoints, orvo_image* out)
{
    return run_descriptor_extractor(image, keypoints, out, "missing KAZE descriptor input", make_kaze);
}

ORVO_API int orvo_compute_orb_descriptors(const orvo_image* image, const orvo_matrix* keypoints, orvo_image* out)
{
    return run_descriptor_extractor(image, keypoints, out, "missing ORB descriptor input", [] {
        return cv::ORB::create(500, 1.2f, 8, 31, 0, 2, cv::ORB::HARRIS_SCORE, 31, 20);
    });
}

ORVO_API int orvo_compute_sift_descriptors(const orvo_image* image, const orvo_matrix* keypoints, orvo_image* out)
{
    return run_descriptor_extractor(image, keypoints, out, "missing SIFT descriptor input",
                                    [] { return make_sift(0, 3, 0.04, 10.0, 1.6); });
}

ORVO_API int orvo_compute_surf_descriptors(const orvo_image* image, const orvo_matrix* keypoints, orvo_image* out)
{
    return run_descriptor_extractor(
        image, keypoints, out, "missing SURF descriptor input",
        [] { return create_surf(100.0, 4, 3, false, false); }, "unknown SURF descriptor extraction failure");
}

}  // extern "C"
