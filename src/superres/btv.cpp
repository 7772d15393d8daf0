// The steps of the bilateral-total-variation super-resolution: frame preparation, shift
// estimation by one tracked corner, the imaging operators, the BTV term and the descent.
#include "superres/btv.hpp"

#include "frame/frame.hpp"

#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace orvo::superres {

namespace {

// Gives -1, 0 or 1; a NaN fails both comparisons and gives 0, so it adds nothing to a sum of
// signs.
inline float sign_of(float v) { return static_cast<float>((v > 0.0f) - (v < 0.0f)); }

// Nearest integer, ties to even, saturated to the int range (cv::saturate_cast semantics).
inline int round_even(double v) { return cv::saturate_cast<int>(v); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Frames
// ---------------------------------------------------------------------------------------------

bool prepare_superres_frames(const orvo_image_list* frames, std::vector<cv::Mat>& out,
                             char (&text)[frame_text_size])
{
    text[0] = '\0';
    // Cleared before the checks, so a failure on a later frame leaves the frames converted so far
    // in the list; only a true return means it is complete.
    out.clear();
    if (!frames || frames->count <= 0 || !frames->images) {
        copy_to_buffer(text, sizeof text, "missing super-resolution image list");
        return false;
    }
    out.reserve(static_cast<size_t>(frames->count));
    for (int32_t i = 0; i < frames->count; ++i) {
        cv::Mat m;
        if (!mat_from_image(frames->images[i], m, text)) return false;
        const int channels = m.channels();
        if (channels != 1 && channels != 3 && channels != 4) {
            copy_to_buffer(text, sizeof text, "super-resolution requires one-, three-, or four-channel images");
            return false;
        }
        // Depth first: the colour conversions below take only 8-, 16-bit and float32 data, and
        // rounding then spreading grey (or dropping alpha) gives the same pixels either way.
        if (m.depth() != CV_8U) {
            // With scale 1 and offset 0, convertTo rounds and saturates: 254.6 becomes 255 and 300
            // also becomes 255.
            cv::Mat bytes;
            m.convertTo(bytes, CV_8U, 1, 0);
            m = bytes;
        }
        if (channels == 1) {
            cv::Mat bgr;
            cv::cvtColor(m, bgr, cv::COLOR_GRAY2BGR);
            m = bgr;
        } else if (channels == 4) {
            cv::Mat bgr;
            cv::cvtColor(m, bgr, cv::COLOR_BGRA2BGR);
            m = bgr;
        }
        out.push_back(m);
    }
    return true;
}

cv::Point2f estimate_frame_shift(const cv::Mat& frame, const cv::Mat& reference)
{
    cv::Mat gray_f, gray_r;
    cv::cvtColor(frame, gray_f, cv::COLOR_BGR2GRAY);
    cv::cvtColor(reference, gray_r, cv::COLOR_BGR2GRAY);

    const int w = gray_f.cols, h = gray_f.rows;
    cv::Mat mask = cv::Mat::zeros(gray_f.size(), CV_8U);
    // The middle 70 % of each side: a 100-pixel width gives columns 15 to 84. Position and size
    // are rounded separately, so the intersection keeps the rectangle inside the frame, and a tiny
    // frame may leave it empty.
    const cv::Rect region = cv::Rect(round_even(0.15 * w), round_even(0.15 * h), round_even(0.7 * w),
                                     round_even(0.7 * h)) &
                            cv::Rect(0, 0, w, h);
    if (region.width <= 0 || region.height <= 0) return cv::Point2f(0.0f, 0.0f);
    mask(region).setTo(cv::Scalar(255));

    std::vector<cv::Point2f> corners;
    // Corners are searched in the reference and come back strongest first, at least 10 pixels
    // apart. The last argument belongs to the Harris measure, which is switched off here. Up to
    // three are tracked, but only the first decides the shift.
    cv::goodFeaturesToTrack(gray_r, corners, 3, 0.01, 10, mask, 3, false, 0.04);
    if (corners.empty()) return cv::Point2f(0.0f, 0.0f);

    std::vector<cv::Point2f> next;
    std::vector<unsigned char> status;
    std::vector<float> err;
    // Tracks from the reference into the frame, so `next` holds positions in the frame. The 31 x
    // 31 window is applied on up to four pyramid levels (maximum level 3), which lets it follow
    // shifts larger than the window alone could.
    cv::calcOpticalFlowPyrLK(gray_r, gray_f, corners, next, status, err, cv::Size(31, 31), 3,
                             cv::TermCriteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 20, 0.03), 0, 0.001);
    if (next.empty() || status.empty() || status[0] == 0) return cv::Point2f(0.0f, 0.0f);
    // A corner at (50, 40) in the reference found at (48, 41) in the frame gives (2, -1): the
    // amount to add to a frame position to reach the reference position.
    return cv::Point2f(corners[0].x - next[0].x, corners[0].y - next[0].y);
}

// ---------------------------------------------------------------------------------------------
// Imaging operators
// ---------------------------------------------------------------------------------------------

uint64_t WarpOperator::entry_count() const
{
    if (empty()) return 0;
    // Widened before multiplying, since rows times columns times weights can pass the int range.
    return static_cast<uint64_t>(row_end - row_begin) * static_cast<uint64_t>(col_end - col_begin) *
           static_cast<uint64_t>(weights.size());
}

namespace {

// [begin, end) of the LR indices i whose HR start t = s i satisfies lo <= t < hi.
void block_range(int64_t lr_count, int64_t s, int64_t lo, int64_t hi, int& begin, int& end)
{
    begin = 0;
    end = 0;
    if (hi <= lo) return;
    // Both bounds are divisions rounded up, which needs lo and hi + s - 1 not to be negative for
    // the result to matter; anything lower ends as an empty range. With s = 2, lo = 1, hi = 17 and
    // 10 indices, first is 1 and last is 9, so the starts run from 2 to 16.
    const int64_t first = std::max<int64_t>(0, (lo + s - 1) / s);
    const int64_t last = std::min<int64_t>(lr_count, (hi + s - 1) / s);  // first i with s i >= hi
    if (last <= first) return;
    begin = static_cast<int>(first);
    end = static_cast<int>(last);
}

}  // namespace

WarpOperator build_warp_operator(int hr_rows, int hr_cols, int scale, cv::Point2d shift)
{
    WarpOperator op;
    op.hr_rows = hr_rows;
    op.hr_cols = hr_cols;
    op.scale = scale;
    const double dx = shift.x, dy = shift.y;
    // Beyond the image no block contributes (and the offsets below would not fit an int).
    if (scale < 1 || !(dx >= 0.0 && dy >= 0.0 && dx < hr_cols && dy < hr_rows)) return op;

    const int64_t s = scale;
    // h and g are the columns left and right of the sampling point, d and c the rows above and
    // below it. For dx = 2.25, h = 2 and g = 3. Adding 1.0 can round up when dx lies just under an
    // integer, so the code below uses g - h and c - d instead of assuming 1.
    const int64_t h = static_cast<int64_t>(std::trunc(dx)), g = static_cast<int64_t>(std::trunc(dx + 1.0));
    const int64_t d = static_cast<int64_t>(std::trunc(dy)), c = static_cast<int64_t>(std::trunc(dy + 1.0));
    const float fx = static_cast<float>(dx - static_cast<double>(h));
    const float fy = static_cast<float>(dy - static_cast<double>(d));
    // Dividing by the s * s samples makes each row a mean whose weights add up to 1 apart from
    // rounding. With s = 2, dx = 2.25 and dy = 0, w00 is 0.75 / 4 = 0.1875, w01 is 0.0625 and the
    // other two are 0.
    const float area = static_cast<float>(s * s);
    const float w00 = (1 - fy) * (1 - fx) / area;
    const float w01 = (1 - fy) * fx / area;
    const float w10 = fy * (1 - fx) / area;
    const float w11 = fy * fx / area;

    // LR pixel (r, c') contributes when its block start (o, t) = (s r, s c') lies in
    // c <= o < sH - c - s and g <= t < sW - g - s.
    block_range(hr_rows / s, s, c, hr_rows - c - s, op.row_begin, op.row_end);
    // The upper bound keeps every access inside the row: the furthest sample is at t + g + s - 1,
    // which is below sW - 1. For sW = 20, s = 2 and g = 3, t must lie in [3, 15), so columns 2 to
    // 7 contribute and the last one reads up to HR column 18.
    block_range(hr_cols / s, s, g, hr_cols - g - s, op.col_begin, op.col_end);
    op.first_row = d;
    op.first_col = h;
    if (op.row_begin >= op.row_end || op.col_begin >= op.col_end) return op;

    // The four bilinear samples of every block pixel, summed per HR pixel in the order the
    // samples are taken; this is the row of every contributing LR pixel.
    const int64_t span_r = s + (c - d), span_c = s + (g - h);
    // One cell per HR pixel that the displaced block can touch, usually (s + 1) x (s + 1).
    // Neighbouring samples share cells: for s = 2, dx = 2.25 and dy = 0, the first two rows each
    // sum to 0.1875, 0.25, 0.0625 and the third row is 0.
    std::vector<float> sum(static_cast<size_t>(span_r * span_c), 0.0f);
    std::vector<unsigned char> present(sum.size(), 0);
    auto add = [&](int64_t r, int64_t col, float w) {
        const size_t i = static_cast<size_t>(r * span_c + col);
        sum[i] += w;
        present[i] = 1;
    };
    for (int64_t yy = 0; yy < s; ++yy) {
        for (int64_t xx = 0; xx < s; ++xx) {
            add(yy, xx, w00);
            add(yy, xx + (g - h), w01);
            add(yy + (c - d), xx, w10);
            add(yy + (c - d), xx + (g - h), w11);
        }
    }
    for (int64_t r = 0; r < span_r; ++r) {
        for (int64_t col = 0; col < span_c; ++col) {
            const size_t i = static_cast<size_t>(r * span_c + col);
            if (!present[i] || sum[i] == 0.0f) continue;  // a zero weight adds nothing
            // The offset is built with this image's width, so the operator fits only buffers that
            // are hr_cols wide. Offsets and weights grow together and share their index.
            op.offsets.push_back(r * hr_cols + col);
            op.weights.push_back(sum[i]);
        }
    }
    return op;
}

// Both directions walk the same entries, so one is the exact transpose of the other: simulation
// gathers the weighted HR pixels into one LR pixel, back-projection scatters one LR pixel over the
// same HR pixels. `src` and `dst` must be separate buffers, because `dst` is cleared first.
void apply_warp_operator(const WarpOperator& op, const float* src, float* dst, bool forward)
{
    const size_t lr_cols = static_cast<size_t>(op.lr_cols());
    const size_t hr_cols = static_cast<size_t>(op.hr_cols);
    const size_t s = static_cast<size_t>(op.scale);
    const size_t dst_pixels =
        forward ? static_cast<size_t>(op.hr_rows) * hr_cols : static_cast<size_t>(op.lr_rows()) * lr_cols;
    // Needed in both directions: back-projection adds into `dst`, where neighbouring blocks
    // overlap, and pixels without entries must read as 0.
    std::memset(dst, 0, dst_pixels * 3 * sizeof(float));
    if (op.empty()) return;

    const size_t taps = op.weights.size();
    const int64_t* offsets = op.offsets.data();
    const float* weights = op.weights.data();
    for (int r = op.row_begin; r < op.row_end; ++r) {
        const size_t hr_row = static_cast<size_t>(r) * s + static_cast<size_t>(op.first_row);
        for (int col = op.col_begin; col < op.col_end; ++col) {
            const size_t q = static_cast<size_t>(r) * lr_cols + static_cast<size_t>(col);
            // Pixel index of the block's first sample. With s = 2, first_row = 0 and first_col =
            // 2, LR pixel (2, 3) starts at HR row 4, column 8.
            const size_t base = hr_row * hr_cols + static_cast<size_t>(col) * s + static_cast<size_t>(op.first_col);
            if (forward) {
                const float* v = src + q * 3;
                const float v0 = v[0], v1 = v[1], v2 = v[2];
                for (size_t j = 0; j < taps; ++j) {
                    float* o = dst + (base + static_cast<size_t>(offsets[j])) * 3;
                    const float w = weights[j];
                    o[0] += w * v0;
                    o[1] += w * v1;
                    o[2] += w * v2;
                }
            } else {
                float a0 = 0.0f, a1 = 0.0f, a2 = 0.0f;
                for (size_t j = 0; j < taps; ++j) {
                    const float* p = src + (base + static_cast<size_t>(offsets[j])) * 3;
                    const float w = weights[j];
                    a0 += w * p[0];
                    a1 += w * p[1];
                    a2 += w * p[2];
                }
                float* o = dst + q * 3;
                o[0] = a0;
                o[1] = a1;
                o[2] = a2;
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Regularisation and descent
// ---------------------------------------------------------------------------------------------

void btv_regularization(const cv::Mat& x, float alpha, cv::Mat& r)
{
    CV_Assert(x.type() == CV_32FC3);
    r.create(x.size(), CV_32FC3);
    // Cleared before `x` is read, so `r` must not share its data with `x`. The border of 3 pixels
    // keeps this 0.
    r.setTo(cv::Scalar::all(0));
    constexpr int half = 3;
    const int rows = x.rows, cols = x.cols;
    // Below 7 pixels in either direction, no pixel has all its neighbours, and the term stays 0.
    if (rows <= 2 * half || cols <= 2 * half) return;

    struct Offset {
        int m, l;
        float weight;
    };
    // The loops fill exactly 4 + 5 + 6 + 7 = 22 entries for m = 0 to 3, with l running from 3 down
    // to -m. A change to `half` or to the bounds must change this size too, as the loop over the
    // offsets reads the whole array.
    Offset offsets[22];
    int count = 0;
    for (int m = 0; m <= half; ++m)
        for (int l = half; l >= -m; --l)
            offsets[count++] = {m, l, static_cast<float>(std::pow(static_cast<double>(alpha), std::abs(l) + m))};

    // Row by row, one offset at a time over the row's interior values (3 per pixel), so that
    // every pixel sums its terms in the offsets' order.
    const int count_values = (cols - 2 * half) * 3;
    for (int i = half; i < rows - half; ++i) {
        const float* __restrict centre = x.ptr<float>(i) + half * 3;
        float* __restrict out = r.ptr<float>(i) + half * 3;
        for (const Offset& o : offsets) {
            const float* __restrict ahead = x.ptr<float>(i + o.m) + (half + o.l) * 3;   // X(i + m, j + l)
            const float* __restrict behind = x.ptr<float>(i - o.m) + (half - o.l) * 3;  // X(i - m, j - l)
            const float w = o.weight;
            for (int k = 0; k < count_values; ++k) {
                const float v = centre[k];
                // A value between its two neighbours cancels out: v = 5, ahead 3, behind 9 gives 1
                // - 1 = 0. A peak, v = 9 with 3 and 5, gives 1 - (-1) = 2, so the descent lowers
                // it; a dip gives -2 and is raised.
                out[k] += w * (sign_of(v - ahead[k]) - sign_of(behind[k] - v));
            }
        }
    }
}

void btv_iterate(const std::vector<cv::Mat>& frames, cv::Mat& estimate, const std::vector<WarpOperator>& operators,
                 int iterations, float step, float lambda, float alpha, const cv::Mat& observed)
{
    CV_Assert(!frames.empty() && frames.size() == operators.size());
    CV_Assert(estimate.type() == CV_8UC3 && !estimate.empty());
    // The destination already has the requested size and type, so the result goes into the
    // caller's matrix. With 0 iterations this enlargement is the final result.
    cv::resize(frames[0], estimate, estimate.size(), 0, 0, cv::INTER_LINEAR);

    cv::Mat x;
    estimate.convertTo(x, CV_32FC3);
    std::vector<cv::Mat> y(frames.size());
    for (size_t k = 0; k < frames.size(); ++k) {
        const cv::Mat& frame = (k == 0 && !observed.empty()) ? observed : frames[k];
        const WarpOperator& op = operators[k];
        // The operators index the frames as lr_rows x lr_cols pixels; nothing else may pass.
        CV_Assert(frame.type() == CV_8UC3 && frame.rows == op.lr_rows() && frame.cols == op.lr_cols() &&
                  op.hr_rows == x.rows && op.hr_cols == x.cols);
        frame.convertTo(y[k], CV_32FC3);
    }

    cv::Mat start(x.size(), CV_32FC3), r;
    // These matrices are freshly allocated and therefore continuous, which the flat pointers and
    // value counts below rely on.
    cv::Mat simulated(frames[0].size(), CV_32FC3), back(x.size(), CV_32FC3);
    const size_t hr_values = x.total() * 3, lr_values = simulated.total() * 3;
    const bool regularise = lambda > 0;
    for (int it = 0; it < iterations; ++it) {
        x.copyTo(start);  // every term of this step is taken at the step's starting point
        if (regularise) btv_regularization(start, alpha, r);
        float* xs = x.ptr<float>();
        for (size_t k = 0; k < frames.size(); ++k) {
            float* sim = simulated.ptr<float>();
            apply_warp_operator(operators[k], start.ptr<float>(), sim, false);
            const float* obs = y[k].ptr<float>();
            // The derivative of the absolute difference keeps only its direction: 120.4 against
            // 118 gives 1, however large the gap. LR pixels outside the operator's rectangle get a
            // sign as well, but back-projection never reads them.
            for (size_t i = 0; i < lr_values; ++i) sim[i] = sign_of(sim[i] - obs[i]);
            float* g = back.ptr<float>();
            apply_warp_operator(operators[k], sim, g, true);
            // Subtracting moves the estimate towards the observation. Each frame's correction
            // accumulates in `x`, while the next frame is still simulated from `start`.
            for (size_t i = 0; i < hr_values; ++i) xs[i] = xs[i] - step * g[i];
        }
        // `r` comes from `start`, so adding it after the data terms still uses the same starting
        // point for the whole step.
        if (regularise) cv::addWeighted(x, 1.0, r, static_cast<double>(-step * lambda), 0.0, x);
    }
    // Rounding and clamping to 0..255 happen only here; during the descent values may leave that
    // range.
    x.convertTo(estimate, CV_8UC3);
}

}  // namespace orvo::superres
