// The shared machinery of the feature operations: the grey-image preparation, the keypoint
// matrix in both directions, the descriptor image, and the three runners every detector and
// descriptor extractor hands its OpenCV object to.
#pragma once

#include "frame/frame.hpp"

#include <opencv2/features2d.hpp>

#include <functional>
#include <vector>

namespace orvo::features {

// Creates the OpenCV feature object of one call; runs inside the runner's exception guard.
using Factory = std::function<cv::Ptr<cv::Feature2D>()>;
using MserFactory = std::function<cv::Ptr<cv::MSER>()>;
// An extractor's own check of the keypoints it is given (on the grey image): NULL when OpenCV
// can describe them, otherwise the failure text.
using KeypointCheck = std::function<const char*(const cv::Mat& grey, const std::vector<cv::KeyPoint>& keypoints)>;
// A detector's own check of the image it is given, run before OpenCV works on it: NULL to go
// on (it may adjust the object to the image), otherwise the failure text.
using ImageCheck = std::function<const char*(const cv::Mat& image, cv::Feature2D& detector)>;

// The image as an 8-bit grey matrix: 1 channel unchanged, 3 (B, G, R) and 4 (B, G, R, A)
// converted to grey, any other count refused with `channel_text`; other depths are saturated
// to 8 bits without rescaling. Reports the failure text through `call`.
bool prepare_grey_image(Call& call, const orvo_image& image, cv::Mat& grey, const char* channel_text);

// prepare_grey_image with the feature texts.
bool prepare_feature_image(Call& call, const orvo_image& image, cv::Mat& grey);

// A double truncated toward zero and limited to the int range; NaN reads as the lowest int.
// (cv::saturate_cast<int> rounds and gives no defined value outside the range.)
int truncated_int(double value);

// A 7 x N keypoint matrix as a list of keypoints; a NULL matrix, a matrix whose rows are not 7,
// no columns or no data read as an empty list.
std::vector<cv::KeyPoint> read_keypoint_matrix(const orvo_matrix* keypoints);

// True when x, y, size, angle and response of every keypoint are finite: OpenCV's extractors
// index memory with them unchecked.
bool keypoints_are_finite(const std::vector<cv::KeyPoint>& keypoints);

// A rows x N result matrix of doubles, zero-filled, with at least one double in the block.
// Reports "out of memory" and returns NULL when it cannot be had.
double* new_column_matrix(Call& call, orvo_matrix* out, int rows, size_t cols);

// Writes the keypoints column by column (x, y, size, angle, response, octave, class_id).
bool write_keypoint_matrix(Call& call, const std::vector<cv::KeyPoint>& keypoints, orvo_matrix* out);

// The descriptor image: uint8 descriptors stay uint8, every other depth comes back as float64;
// an empty result is the 1 x 0 uint8 image with a block of one zero byte.
bool descriptors_to_image(Call& call, const cv::Mat& descriptors, orvo_image* out);

// One descriptor extractor, a row of the extractor table: its missing-input text, how its
// OpenCV object is made, the text for a failure while making it, and its own keypoint check.
struct Extractor {
    const char* missing_text;
    Factory make;
    const char* creation_failure = nullptr;
    KeypointCheck check = KeypointCheck();
};

// The runners. Each creates the object through `make` first, then follows the protocol of its
// family; an exception that is neither a cv::Exception nor a std::exception reports
// `creation_failure` while the object is made and the runner's own text afterwards.
int run_detector(const orvo_image* image, orvo_matrix* out, const char* missing_text, const Factory& make,
                 const char* creation_failure = nullptr, const ImageCheck& check = ImageCheck());
int run_mser(const orvo_image* image, orvo_matrix* out, const MserFactory& make, const ImageCheck& check = ImageCheck());
// The descriptors of the keypoints OpenCV kept; with `kept` (the two-record form, texts in
// `out`) those keypoints too, as OpenCV left them, one column per descriptor row.
int run_descriptor_extractor(const Extractor& extractor, const orvo_image* image, const orvo_matrix* keypoints,
                             orvo_image* out);
int run_descriptor_extractor(const Extractor& extractor, const orvo_image* image, const orvo_matrix* keypoints,
                             orvo_image* out, orvo_matrix* kept);

// The library's own centre-surround star detector (five parameters, as the exported call).
cv::Ptr<cv::Feature2D> create_star_detector(int max_size, int response_threshold, int line_threshold_projected,
                                            int line_threshold_binarized, int suppress_nonmax_size);

// SURF is a patented algorithm that this build leaves out: creating it raises a cv::Exception
// saying so.
cv::Ptr<cv::Feature2D> create_surf(double hessian_threshold, int n_octaves, int n_octave_layers, bool extended,
                                   bool upright);

}  // namespace orvo::features
