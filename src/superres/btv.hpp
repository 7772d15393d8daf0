// Multi-frame bilateral-total-variation super-resolution: the steps of orvo_superres_btv, kept
// apart from the export so that tests can pin each one.
//
// Sizes: s = scale; a low-resolution (LR) frame is H x W pixels, the high-resolution (HR)
// estimate sH x sW. Pixels are numbered row-major (p = row * sW + column in HR,
// q = row * W + column in LR) and every buffer holds 3 interleaved float channels per pixel.
#pragma once

#include "orvo_core.h"

#include <opencv2/core.hpp>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orvo::superres {

// Size of the buffer that receives the texts of prepare_superres_frames.
constexpr size_t frame_text_size = 256;

// Converts the caller's frames into 8-bit B, G, R matrices of our own (grey frames are spread
// over three channels, alpha is dropped, other depths are rounded and saturated to 0..255).
// False with the text in `text` for a missing list, a record that fails the input checks or a
// channel count other than 1, 3 or 4; the first failing frame decides.
bool prepare_superres_frames(const orvo_image_list* frames, std::vector<cv::Mat>& out,
                             char (&text)[frame_text_size]);

// Displacement (dx, dy) in LR pixels of `frame` against `reference` (both 8-bit B, G, R):
// reference corner minus tracked corner, for the strongest corner in the middle 70 % of the
// frame. (0, 0) when there is no corner or it is lost.
cv::Point2f estimate_frame_shift(const cv::Mat& frame, const cv::Mat& reference);

// The imaging operator of one frame: HR estimate -> LR frame, the mean of each LR pixel's
// s x s HR block displaced by (dx, dy) HR pixels and sampled bilinearly.
//
// Every LR pixel that carries entries carries the same ones relative to its block, so the
// operator is kept in compressed form: the summed weight of each distinct HR offset (the
// entries of one operator row), and the rectangle of LR pixels that have such a row. LR
// pixels outside the rectangle have no entries. Applying it is one pass over its entries.
struct WarpOperator {
    int hr_rows = 0;  // sH
    int hr_cols = 0;  // sW
    int scale = 1;    // s
    // LR pixels [row_begin, row_end) x [col_begin, col_end) have entries (may be empty).
    int row_begin = 0, row_end = 0, col_begin = 0, col_end = 0;
    // HR pixel of the first sample of the block of LR pixel (r, c): (s r + d, s c + h).
    int64_t first_row = 0, first_col = 0;
    // The entries of one row: HR pixel offset from the first sample (row-major, in pixels)
    // and summed weight; offsets whose weights are all zero are left out.
    std::vector<int64_t> offsets;
    std::vector<float> weights;

    int lr_rows() const { return hr_rows / scale; }
    int lr_cols() const { return hr_cols / scale; }
    bool empty() const { return row_begin >= row_end || col_begin >= col_end || weights.empty(); }
    // Number of stored (p, q) entries.
    uint64_t entry_count() const;
};

// The operator for a displacement with dx, dy >= 0 in HR pixels (anything else, or a
// displacement beyond the image, gives an operator without entries).
WarpOperator build_warp_operator(int hr_rows, int hr_cols, int scale, cv::Point2d shift);

// dst = op^T src (forward false: simulate a frame, src HR, dst LR) or dst = op src (forward
// true: back-project, src LR, dst HR). `dst` is overwritten. Buffers are 3-channel float.
void apply_warp_operator(const WarpOperator& op, const float* src, float* dst, bool forward);

// The 7 x 7 bilateral-total-variation term of an sH x sW 3-channel float image; pixels within
// 3 of the border are 0. `x` and `r` are CV_32FC3 of the same size; `r` is overwritten.
void btv_regularization(const cv::Mat& x, float alpha, cv::Mat& r);

// The descent: starts from the bilinear enlargement of frames[0] to `estimate`'s size and
// runs `iterations` steps of the L1 data term of every frame (and the BTV term when lambda > 0).
// `frames` are 8-bit B, G, R of one size; `estimate` is an allocated 8-bit 3-channel sH x sW
// matrix that receives the result. `observed`, when not empty, replaces frames[0] as the
// observation of the reference frame (frames[0] still gives the starting estimate).
void btv_iterate(const std::vector<cv::Mat>& frames, cv::Mat& estimate, const std::vector<WarpOperator>& operators,
                 int iterations, float step, float lambda, float alpha, const cv::Mat& observed = cv::Mat());

}  // namespace orvo::superres
