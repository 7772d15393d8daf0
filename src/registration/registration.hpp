// The two-stage registration pipeline behind orvo_phase_register_image, open to the tests so
// that each stage can be checked on its own.
//
// Both stages report the same quantity: the similarity transform that maps the moving image
// onto the reference (reference point = scale * rotation(angle) * moving point + shift), with
// angle = atan2(T10, T00) in degrees in OpenCV's pixel frame (x right, y down).
#pragma once

#include <opencv2/core.hpp>

namespace orvo::registration {

struct Registration {
    cv::Mat registered;  // the moving image resampled into the reference's frame
    cv::Matx23d transform = cv::Matx23d(1, 0, 0, 0, 1, 0);  // moving -> reference
    double shift[2] = {0, 0};
    double angle = 0;
    double scale = 1;
};

// Grey float32 version (BGR/BGRA to grey; 8-bit unsigned scaled to [0, 1]).
cv::Mat to_gray_float(const cv::Mat& image);

// Grey 8-bit version, contrast-stretched to 0..255 unless it already is 8-bit unsigned.
cv::Mat to_gray_u8_stretched(const cv::Mat& image);

// Stage 1: SIFT matches and a RANSAC partial affine transform. False when no acceptable
// transform was found (nothing in `result` is meaningful then).
bool register_by_features(const cv::Mat& reference, const cv::Mat& moving, Registration& result);

// Stage 2: scale and orientation pre-alignment (images of different sizes only), phase
// correlation, ECC affine refinement (dropped when it fails) and a second phase correlation.
void register_by_phase(const cv::Mat& reference, const cv::Mat& moving, Registration& result);

// Phase correlation of two grey images: the displacement (sx, sy) of the moving content relative
// to the reference, and the moving image translated back by it into the reference's size.
struct PhaseAlignment {
    cv::Point2d displacement;
    cv::Mat aligned;
};
PhaseAlignment phase_align(const cv::Mat& reference_grey, const cv::Mat& moving_grey, const cv::Mat& moving);

// The rotation in degrees (OpenCV's sense: positive turns counter-clockwise on screen) that
// brings the principal axis of the image's bright region onto the x axis; 0 when that region is
// undefined (flat image, too small or too large a bright fraction, fewer than 16 points).
double principal_angle(const cv::Mat& image);

// The image rotated about its centre by `degrees` on a canvas that holds all of it. When
// `transform` is given it receives the 2x3 matrix used (source -> result pixel coordinates).
cv::Mat rotate_expanded(const cv::Mat& image, double degrees, cv::Matx23d* transform = nullptr);

// Shift components and angle below 0.001 in magnitude become 0, a scale within 0.001 of 1
// becomes 1.
void snap(Registration& result);

}  // namespace orvo::registration
