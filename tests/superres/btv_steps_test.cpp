// The steps of the BTV super-resolution against forms written straight from their definitions:
// the imaging operator as a sparse matrix filled entry by entry, the BTV term pixel by pixel,
// and the corner-tracked shift on frames moved by whole pixels.
#include "superres/btv.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cmath>

using namespace orvo_test;
namespace sr = orvo::superres;

namespace {

// The operator as a hash-map sparse matrix: entry (p, q) is the weight of HR pixel p in LR pixel
// q, each LR pixel the mean of its s x s block displaced by (dx, dy) and sampled bilinearly;
// blocks within the displacement (plus one block) of the border get no entries.
cv::SparseMat sparse_operator(int sh, int sw, int s, double dx, double dy)
{
    const int h = static_cast<int>(std::trunc(dx)), g = static_cast<int>(std::trunc(dx + 1));
    const int d = static_cast<int>(std::trunc(dy)), c = static_cast<int>(std::trunc(dy + 1));
    const float fx = static_cast<float>(dx - h), fy = static_cast<float>(dy - d);
    const float ss = static_cast<float>(s * s);
    const float w00 = (1 - fy) * (1 - fx) / ss, w01 = (1 - fy) * fx / ss;
    const float w10 = fy * (1 - fx) / ss, w11 = fy * fx / ss;
    const int sizes[] = {sh * sw, sh * sw / (s * s)};
    cv::SparseMat op(2, sizes, CV_32F);
    const int w = sw / s;
    for (int o = 0; o < sh; o += s) {
        for (int t = 0; t < sw; t += s) {
            if (!(t >= g && t < sw - g - s && o >= c && o < sh - c - s)) continue;
            const int q = (o / s) * w + t / s;
            for (int y = 0; y < s; ++y) {
                for (int x = 0; x < s; ++x) {
                    op.ref<float>((o + d + y) * sw + (t + x + h), q) += w00;
                    op.ref<float>((o + d + y) * sw + (t + x + g), q) += w01;
                    op.ref<float>((o + c + y) * sw + (t + x + h), q) += w10;
                    op.ref<float>((o + c + y) * sw + (t + x + g), q) += w11;
                }
            }
        }
    }
    return op;
}

// dst[q] += w src[p] (simulate) or dst[p] += w src[q] (back-project), 3 channels, in double.
cv::Mat apply_sparse(const cv::SparseMat& op, const cv::Mat& src, int dst_pixels, bool back)
{
    cv::Mat dst = cv::Mat::zeros(dst_pixels, 1, CV_64FC3);
    for (auto it = op.begin(); it != op.end(); ++it) {
        const int p = it.node()->idx[0], q = it.node()->idx[1];
        const double w = it.value<float>();
        const cv::Vec3f v = src.at<cv::Vec3f>(back ? q : p);
        cv::Vec3d& o = dst.at<cv::Vec3d>(back ? p : q);
        for (int ch = 0; ch < 3; ++ch) o[ch] += w * v[ch];
    }
    return dst;
}

int sign_of(float v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

cv::Mat photo_frame()
{
    static const cv::Mat frame = sample_image("building.jpg")(cv::Rect(200, 150, 160, 120)).clone();
    return frame;
}

// The frame's content moved by (x, y) whole pixels (positive: right and down).
cv::Mat moved(const cv::Mat& frame, int x, int y)
{
    const cv::Mat m = (cv::Mat_<double>(2, 3) << 1, 0, x, 0, 1, y);
    cv::Mat out;
    cv::warpAffine(frame, out, m, frame.size(), cv::INTER_NEAREST, cv::BORDER_REPLICATE);
    return out;
}

}  // namespace

// Simulation and back-projection through the compressed operator give the products of the
// operator filled entry by entry, for whole and fractional shifts, at scales 1 to 3.
TEST(SuperresSteps, OperatorProductsMatchTheSparseMatrix)
{
    struct Case {
        int s;
        double dx, dy;
    };
    const Case cases[] = {{2, 0.0, 0.0}, {2, 1.25, 0.5}, {3, 3.7, 2.2}, {1, 0.0, 1.5},
                          {3, 0.4, 0.0}, {2, 6.0, 3.0}, {1, 2.5, 2.5}, {2, 29.0, 1.0}};
    for (const Case& c : cases) {
        const int sh = 8 * c.s + 6 * c.s, sw = 10 * c.s + 5 * c.s;  // LR 14 x 15
        const cv::SparseMat expected = sparse_operator(sh, sw, c.s, c.dx, c.dy);
        const sr::WarpOperator op = sr::build_warp_operator(sh, sw, c.s, cv::Point2d(c.dx, c.dy));
        SCOPED_TRACE(testing::Message() << "s " << c.s << " shift (" << c.dx << ", " << c.dy << ")");

        size_t nonzero = 0;
        for (auto it = expected.begin(); it != expected.end(); ++it) nonzero += it.value<float>() != 0.0f;
        EXPECT_EQ(op.entry_count(), nonzero);

        const int hr = sh * sw, lr = hr / (c.s * c.s);
        const cv::Mat hr_values = random_mat(hr, 1, CV_32FC3, 3), lr_values = random_mat(lr, 1, CV_32FC3, 4);
        cv::Mat simulated(lr, 1, CV_32FC3, cv::Scalar::all(77)), back(hr, 1, CV_32FC3, cv::Scalar::all(77));
        sr::apply_warp_operator(op, hr_values.ptr<float>(), simulated.ptr<float>(), false);
        sr::apply_warp_operator(op, lr_values.ptr<float>(), back.ptr<float>(), true);

        cv::Mat want_sim, want_back;
        apply_sparse(expected, hr_values, lr, false).convertTo(want_sim, CV_32FC3);
        apply_sparse(expected, lr_values, hr, true).convertTo(want_back, CV_32FC3);
        EXPECT_LT(max_abs_diff(simulated, want_sim), 1e-2);  // values up to 1000, float sums
        EXPECT_LT(max_abs_diff(back, want_back), 1e-2);
    }
}

// Each LR pixel with entries is a weighted mean (weights sum to 1), and a displacement past
// the image leaves the operator without entries (all products 0).
TEST(SuperresSteps, OperatorRowsAreMeansAndFarShiftsAreEmpty)
{
    const sr::WarpOperator op = sr::build_warp_operator(40, 60, 4, cv::Point2d(2.3, 1.9));
    ASSERT_FALSE(op.empty());
    float total = 0.0f;
    for (float w : op.weights) total += w;
    EXPECT_NEAR(total, 1.0f, 1e-5f);
    EXPECT_EQ(op.weights.size(), 25u);  // (s + 1)^2 distinct HR pixels per LR pixel

    for (const cv::Point2d far : {cv::Point2d(60.0, 0.0), cv::Point2d(0.0, 1e12), cv::Point2d(NAN, 0.0)}) {
        const sr::WarpOperator none = sr::build_warp_operator(40, 60, 4, far);
        EXPECT_TRUE(none.empty());
        std::vector<float> src(40 * 60 * 3, 1.0f), dst(10 * 15 * 3, 5.0f);
        sr::apply_warp_operator(none, src.data(), dst.data(), false);
        for (float v : dst) ASSERT_EQ(v, 0.0f);
    }
}

// The BTV term equals its definition evaluated pixel by pixel: 22 weights alpha^(|l| + m) for
// m = 0..3, l = 3 down to -m, sign differences ahead and behind, zero within 3 of the border.
TEST(SuperresSteps, RegularizationFollowsItsDefinition)
{
    for (const float alpha : {0.7f, 0.3f}) {
        cv::Mat x = random_mat(17, 23, CV_32FC3, 9);
        // Plateaus make some differences exactly zero.
        x(cv::Rect(2, 3, 8, 6)).setTo(cv::Scalar(5, 5, 5));
        cv::Mat r;
        sr::btv_regularization(x, alpha, r);
        ASSERT_EQ(r.type(), CV_32FC3);
        ASSERT_EQ(r.size(), x.size());

        cv::Mat want = cv::Mat::zeros(x.size(), CV_32FC3);
        for (int i = 3; i < x.rows - 3; ++i) {
            for (int j = 3; j < x.cols - 3; ++j) {
                for (int ch = 0; ch < 3; ++ch) {
                    float sum = 0.0f;
                    for (int m = 0; m <= 3; ++m) {
                        for (int l = 3; l >= -m; --l) {
                            const float w = static_cast<float>(std::pow(static_cast<double>(alpha), std::abs(l) + m));
                            const float v = x.at<cv::Vec3f>(i, j)[ch];
                            sum += w * static_cast<float>(sign_of(v - x.at<cv::Vec3f>(i + m, j + l)[ch]) -
                                                          sign_of(x.at<cv::Vec3f>(i - m, j - l)[ch] - v));
                        }
                    }
                    want.at<cv::Vec3f>(i, j)[ch] = sum;
                }
            }
        }
        EXPECT_LT(max_abs_diff(r, want), 1e-5) << "alpha " << alpha;
    }
    // Too small for the window: all zero.
    cv::Mat small = random_mat(6, 30, CV_32FC3, 2), r;
    sr::btv_regularization(small, 0.7f, r);
    EXPECT_EQ(cv::countNonZero(r.reshape(1)), 0);
}

// Shift signs: content moved left by one pixel gives (+1, 0), moved right by two gives (-2, 0),
// moved down gives a negative y; a copy gives (0, 0) and a flat frame has no corner.
TEST(SuperresSteps, ShiftOfFramesMovedByWholePixels)
{
    const cv::Mat ref = photo_frame();
    struct Case {
        int x, y;
    };
    for (const Case c : {Case{-1, 0}, Case{2, 0}, Case{0, 1}, Case{-1, -2}, Case{0, 0}}) {
        const cv::Point2f d = sr::estimate_frame_shift(moved(ref, c.x, c.y), ref);
        EXPECT_NEAR(d.x, -c.x, 0.05) << "moved by (" << c.x << ", " << c.y << ")";
        EXPECT_NEAR(d.y, -c.y, 0.05) << "moved by (" << c.x << ", " << c.y << ")";
    }
    const cv::Mat flat(120, 160, CV_8UC3, cv::Scalar(40, 90, 200));
    const cv::Point2f none = sr::estimate_frame_shift(flat, flat);
    EXPECT_EQ(none.x, 0.0f);
    EXPECT_EQ(none.y, 0.0f);
}
