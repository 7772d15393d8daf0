// The library's own star keypoint detector: a centre-surround (CenSurE-style) detector on an
// integral image.
//
// At each scale a bi-level filter compares the mean of an inner shape with the mean of the ring
// around it (the outer shape, twice the inner half-size, less the inner one); the smallest
// shapes are squares and the larger ones octagons, each summed in a dozen lookups of the
// integral image and two slanted integrals. The scales run up to the largest whose outer shape fits in
// `max_size` pixels. Every pixel keeps its strongest response over the scales and the scale that
// gave it. A keypoint is a pixel whose response reaches `response_threshold` in magnitude and is
// the extreme of its sign in a `suppress_nonmax_size` square, and which is not edge-like: over a
// window around it, the second-moment matrix of the response gradients must not be elongated
// (trace^2 / determinant at most `line_threshold_projected`), nor that of the binarised map of
// pixels that chose the keypoint's scale (at most `line_threshold_binarized`). Keypoints lie far
// enough from the border for that window to hold responses.
#include "features/features.hpp"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace orvo::features {

namespace {

// Inner half-sizes of the scales; the outer shape has twice the half-size.
constexpr int inner_half_sizes[] = {1, 2, 3, 4, 6, 8, 11, 16, 22, 32, 45, 64};

struct Shape {
    int half;  // half-size h: the shape spans 2h + 1 pixels each way
    int cut;   // corner cut of an octagon, 0 for a square
    double area;
};

Shape make_shape(int half)
{
    const int side = 2 * half + 1;
    const int cut = half < 3 ? 0 : static_cast<int>(std::lround(side / (2.0 + std::sqrt(2.0))));
    return {half, cut, static_cast<double>(side) * side - 2.0 * cut * (cut + 1)};
}

struct Scale {
    Shape inner, outer;
    int size;  // keypoint diameter: the outer side
};

// Shape sums in a constant number of lookups: the integral image gives the boxes, and two
// slanted integrals of the row prefix sums (accumulated along the down-right and the down-left
// diagonals) give the trapezoids of an octagon's cut corners.
class Sums {
public:
    explicit Sums(const cv::Mat& grey)
    {
        cv::integral(grey, integral_, CV_64F);
        const int rows = grey.rows, cols = grey.cols;
        // Row 0 of the slanted tables stands for the row above the image (all zero).
        down_right_ = cv::Mat::zeros(rows + 1, cols + 1, CV_64F);
        down_left_ = cv::Mat::zeros(rows + 1, cols + 1, CV_64F);
        for (int y = 0; y < rows; ++y) {
            const double* above = integral_.ptr<double>(y);
            const double* below = integral_.ptr<double>(y + 1);
            const double* dr_prev = down_right_.ptr<double>(y);
            const double* dl_prev = down_left_.ptr<double>(y);
            double* dr = down_right_.ptr<double>(y + 1);
            double* dl = down_left_.ptr<double>(y + 1);
            for (int x = 0; x <= cols; ++x) {
                const double prefix = below[x] - above[x];  // row y, columns 0 .. x - 1
                dr[x] = prefix + (x >= 1 ? dr_prev[x - 1] : 0.0);
                dl[x] = prefix + (x < cols ? dl_prev[x + 1] : 0.0);
            }
        }
    }

    // The sums of the octagon (a square when the cut is 0) centred on (x, y) for x in x0..x1 - 1,
    // into sums[x]. Its top cut rows y - h + j (j < c) span half-width h - c + j, the bottom
    // ones mirror them. Each term walks one table row, so the loops run over contiguous memory.
    void shape_row(const Shape& sh, int y, int x0, int x1, double* sums) const
    {
        const int h = sh.half, c = sh.cut;
        const double* top = integral_.ptr<double>(y - h + c);
        const double* bottom = integral_.ptr<double>(y + h - c + 1);
        for (int x = x0; x < x1; ++x) sums[x] = bottom[x + h + 1] - bottom[x - h] - top[x + h + 1] + top[x - h];
        if (c == 0) return;
        const int cut_top = y - h, cut_top_last = cut_top + c - 1;          // image rows of the top cut
        const int cut_bottom = y + h - c + 1, cut_bottom_last = y + h;      // and of the bottom cut
        const double* dr_a = dr_row(cut_top_last);
        const double* dr_b = dr_row(cut_top - 1);
        const double* dl_a = dl_row(cut_top_last);
        const double* dl_b = dl_row(cut_top - 1);
        const double* dl_c = dl_row(cut_bottom_last);
        const double* dl_d = dl_row(cut_bottom - 1);
        const double* dr_c = dr_row(cut_bottom_last);
        const double* dr_d = dr_row(cut_bottom - 1);
        for (int x = x0; x < x1; ++x) {
            sums[x] += dr_a[x + h] - dr_b[x + h - c] - dl_a[x - h + 1] + dl_b[x - h + c + 1];
            sums[x] += dl_c[x + h - c + 1] - dl_d[x + h + 1] - dr_c[x - h + c] + dr_d[x - h];
        }
    }

private:
    // Image row r (from -1) is row r + 1 of the slanted tables.
    const double* dr_row(int row) const { return down_right_.ptr<double>(row + 1); }
    const double* dl_row(int row) const { return down_left_.ptr<double>(row + 1); }

    cv::Mat integral_, down_right_, down_left_;
};

class StarDetector final : public cv::Feature2D {
public:
    StarDetector(int max_size, int response_threshold, int line_threshold_projected, int line_threshold_binarized,
                 int suppress_nonmax_size)
        : response_threshold_(response_threshold),
          line_projected_(line_threshold_projected),
          line_binarized_(line_threshold_binarized),
          nonmax_half_(std::max(suppress_nonmax_size, 0) / 2)
    {
        for (int half : inner_half_sizes) {
            const int outer = 2 * half;
            if (2 * outer + 1 > max_size) break;
            scales_.push_back({make_shape(half), make_shape(outer), 2 * outer + 1});
        }
    }

    using cv::Feature2D::detect;

    void detect(cv::InputArray image, std::vector<cv::KeyPoint>& keypoints, cv::InputArray mask) override
    {
        keypoints.clear();
        cv::Mat grey = image.getMat();
        if (grey.empty()) return;
        if (grey.channels() == 3) cv::cvtColor(grey, grey, cv::COLOR_BGR2GRAY);
        else if (grey.channels() == 4) cv::cvtColor(grey, grey, cv::COLOR_BGRA2GRAY);
        CV_Assert(grey.channels() == 1);
        if (grey.depth() != CV_8U) grey.convertTo(grey, CV_8U);

        cv::Mat responses, scale_of;
        compute_responses(grey, responses, scale_of);
        find_extrema(responses, scale_of, keypoints);
        if (!mask.empty()) cv::KeyPointsFilter::runByPixelsMask(keypoints, mask.getMat());
    }

    cv::String getDefaultName() const override { return "Feature2D.STAR"; }

private:
    // The strongest centre-surround response of every pixel over the scales, and its scale
    // (0 where no scale fits).
    void compute_responses(const cv::Mat& grey, cv::Mat& responses, cv::Mat& scale_of) const
    {
        responses = cv::Mat::zeros(grey.size(), CV_32F);
        scale_of = cv::Mat::zeros(grey.size(), CV_8U);
        if (scales_.empty()) return;
        const Sums sums(grey);
        const size_t cols = static_cast<size_t>(grey.cols);
        std::vector<double> inner(cols), outer(cols);
        std::vector<float> value(cols);
        for (size_t k = 0; k < scales_.size(); ++k) {
            const Scale& sc = scales_[k];
            const int m = sc.outer.half;
            if (grey.rows <= 2 * m || grey.cols <= 2 * m) break;
            const double inner_weight = 1.0 / sc.inner.area, ring_weight = 1.0 / (sc.outer.area - sc.inner.area);
            const uint8_t index = static_cast<uint8_t>(k + 1);
            for (int y = m; y < grey.rows - m; ++y) {
                sums.shape_row(sc.inner, y, m, grey.cols - m, inner.data());
                sums.shape_row(sc.outer, y, m, grey.cols - m, outer.data());
                float* r = responses.ptr<float>(y);
                uint8_t* s = scale_of.ptr<uint8_t>(y);
                for (int x = m; x < grey.cols - m; ++x)
                    value[x] = static_cast<float>(inner[x] * inner_weight - (outer[x] - inner[x]) * ring_weight);
                for (int x = m; x < grey.cols - m; ++x) {
                    const bool stronger = std::fabs(value[x]) > std::fabs(r[x]);
                    r[x] = stronger ? value[x] : r[x];
                    s[x] = stronger ? index : s[x];
                }
            }
        }
    }

    void find_extrema(const cv::Mat& responses, const cv::Mat& scale_of, std::vector<cv::KeyPoint>& keypoints) const
    {
        const int rows = responses.rows, cols = responses.cols, w = nonmax_half_;
        const float threshold = static_cast<float>(response_threshold_);
        for (int y = 0; y < rows; ++y) {
            const float* r = responses.ptr<float>(y);
            const uint8_t* s = scale_of.ptr<uint8_t>(y);
            for (int x = 0; x < cols; ++x) {
                const float v = r[x];
                if (s[x] == 0 || !(std::fabs(v) >= threshold) || v == 0.0f) continue;
                if (!is_extreme(responses, x, y, w)) continue;
                const Scale& sc = scales_[s[x] - 1u];
                // The line test needs responses all round its window: near the border, where
                // the filters stop, a structure would look cut off rather than elongated.
                const int d = std::max(2, sc.size / 4), margin = scales_[0].outer.half + d + 1;
                if (x < margin || y < margin || x >= cols - margin || y >= rows - margin) continue;
                if (is_line(responses, scale_of, x, y, s[x], d)) continue;
                keypoints.emplace_back(cv::Point2f(static_cast<float>(x), static_cast<float>(y)),
                                       static_cast<float>(sc.size), -1.0f, v, 0, -1);
            }
        }
    }

    // The largest (positive) or smallest (negative) response in its window; among equal values
    // the first in raster order wins.
    static bool is_extreme(const cv::Mat& responses, int x, int y, int w)
    {
        const float v = responses.at<float>(y, x);
        const float sign = v > 0 ? 1.0f : -1.0f;
        const int y0 = std::max(y - w, 0), y1 = std::min(y + w, responses.rows - 1);
        const int x0 = std::max(x - w, 0), x1 = std::min(x + w, responses.cols - 1);
        for (int yy = y0; yy <= y1; ++yy) {
            const float* r = responses.ptr<float>(yy);
            for (int xx = x0; xx <= x1; ++xx) {
                if (xx == x && yy == y) continue;
                const float other = sign * r[xx], mine = sign * v;
                if (other > mine) return false;
                if (other == mine && (yy < y || (yy == y && xx < x))) return false;
            }
        }
        return true;
    }

    // Edge-like responses: the gradient second-moment matrix of the responses (projected) or of
    // the map of pixels at the same scale (binarised) over a (2d + 1)^2 window is elongated.
    bool is_line(const cv::Mat& responses, const cv::Mat& scale_of, int x, int y, uint8_t scale, int d) const
    {
        const int y0 = std::max(y - d, 1), y1 = std::min(y + d, responses.rows - 2);
        const int x0 = std::max(x - d, 1), x1 = std::min(x + d, responses.cols - 2);
        double pxx = 0, pyy = 0, pxy = 0, bxx = 0, byy = 0, bxy = 0;
        for (int yy = y0; yy <= y1; ++yy) {
            const float* r = responses.ptr<float>(yy);
            const float* up = responses.ptr<float>(yy - 1);
            const float* down = responses.ptr<float>(yy + 1);
            const uint8_t* s = scale_of.ptr<uint8_t>(yy);
            const uint8_t* sup = scale_of.ptr<uint8_t>(yy - 1);
            const uint8_t* sdown = scale_of.ptr<uint8_t>(yy + 1);
            for (int xx = x0; xx <= x1; ++xx) {
                const double gx = static_cast<double>(r[xx + 1]) - r[xx - 1];
                const double gy = static_cast<double>(down[xx]) - up[xx];
                pxx += gx * gx;
                pyy += gy * gy;
                pxy += gx * gy;
                const int bx = (s[xx + 1] == scale) - (s[xx - 1] == scale);
                const int by = (sdown[xx] == scale) - (sup[xx] == scale);
                bxx += bx * bx;
                byy += by * by;
                bxy += bx * by;
            }
        }
        if (elongated(pxx, pyy, pxy, line_projected_)) return true;
        return elongated(bxx, byy, bxy, line_binarized_);
    }

    static bool elongated(double xx, double yy, double xy, int threshold)
    {
        const double trace = xx + yy;
        return trace * trace > threshold * (xx * yy - xy * xy);
    }

    int response_threshold_;
    int line_projected_;
    int line_binarized_;
    int nonmax_half_;
    std::vector<Scale> scales_;
};

}  // namespace

cv::Ptr<cv::Feature2D> create_star_detector(int max_size, int response_threshold, int line_threshold_projected,
                                            int line_threshold_binarized, int suppress_nonmax_size)
{
    return cv::makePtr<StarDetector>(max_size, response_threshold, line_threshold_projected,
                                     line_threshold_binarized, suppress_nonmax_size);
}

}  // namespace orvo::features
