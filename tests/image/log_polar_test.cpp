// The log-polar transform against OpenCV's polar warp, with its outside pixels defined.
#include "test_support.hpp"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

using namespace orvo_test;

namespace {

// OpenCV's warp into a destination pre-filled with `fill`, which shows the pixels it never writes.
cv::Mat reference_log_polar(const cv::Mat& src, double magnitude_scale, double fill)
{
    cv::Mat dst(src.size(), src.type(), cv::Scalar::all(fill));
    const cv::Point2f centre(static_cast<float>(src.cols * 0.5), static_cast<float>(src.rows * 0.5));
    cv::warpPolar(src, dst, src.size(), centre, std::exp(src.cols / magnitude_scale),
                  cv::INTER_LINEAR + cv::WARP_POLAR_LOG);
    return dst;
}

}  // namespace

// Pixels whose source lies outside the image are 0, every other pixel is OpenCV's, and two
// calls give the same bits.
TEST(LogPolar, MatchesOpenCvWithOutsidePixelsZero)
{
    const cv::Mat src = sample_image("baboon.jpg")(cv::Rect(100, 80, 120, 90)).clone();
    cv::Mat src32;
    src.convertTo(src32, CV_32F, 1.0 / 255);
    for (const cv::Mat& image : {src, src32}) {
        const double scale = 25.0;  // max radius exp(120 / 25) ~ 121 > the half diagonal
        const cv::Mat marked = reference_log_polar(image, scale, 77);
        const cv::Mat expected = reference_log_polar(image, scale, 0);
        cv::Mat unwritten;
        cv::inRange(marked.reshape(1), 77, 77, unwritten);
        ASSERT_GT(cv::countNonZero(unwritten), 0) << "the case must have outside pixels";

        InputImage in = planar_from_mat(image);
        ImageResult first, second;
        ASSERT_EQ(orvo_log_polar(in.get(), scale, first.get()), 0) << first.message();
        ASSERT_EQ(orvo_log_polar(in.get(), scale, second.get()), 0);
        EXPECT_EQ(first.message(), "");
        EXPECT_EQ(first.rec.depth, image.depth());  // float32 stays float32
        EXPECT_EQ(first.rec.channels, 3);
        EXPECT_EQ(first.rec.rows, image.rows);
        EXPECT_EQ(first.rec.cols, image.cols);
        ASSERT_EQ(first.rec.byte_count, second.rec.byte_count);
        EXPECT_EQ(std::memcmp(first.rec.data, second.rec.data, first.rec.byte_count), 0);
        const cv::Mat got = first.mat();
        EXPECT_EQ(max_abs_diff(got, expected), 0.0);
        EXPECT_TRUE(cv::checkRange(got));
    }
}

// Plane order: a red-only image stays red-only.
TEST(LogPolar, KeepsPlaneOrder)
{
    cv::Mat red(40, 40, CV_8UC3, cv::Scalar(0, 0, 200));  // B, G, R
    InputImage in = planar_from_mat(red);
    ImageResult out;
    ASSERT_EQ(orvo_log_polar(in.get(), 10.0, out.get()), 0);
    const uint8_t* data = static_cast<const uint8_t*>(out.rec.data);
    const size_t plane = 40 * 40;
    size_t red_count = 0;
    for (size_t i = 0; i < plane; ++i) {
        red_count += data[i] != 0;
        ASSERT_EQ(data[plane + i], 0);
        ASSERT_EQ(data[2 * plane + i], 0);
    }
    EXPECT_GT(red_count, plane / 2);
}

TEST(LogPolar, ChecksAndExtremeScales)
{
    InputImage in = planar_from_mat(cv::Mat(6, 6, CV_8UC1, cv::Scalar(5)));
    orvo_image bad = in.record;
    bad.rows = 0;
    struct Case {
        const orvo_image* image;
        double scale;
        const char* expected;
    };
    const Case cases[] = {
        {nullptr, 0, "missing log-polar image input"},
        {in.get(), 0, "log-polar magnitude scale must be positive"},
        {in.get(), -3, "log-polar magnitude scale must be positive"},
        {&bad, 1, "invalid image input"},
    };
    for (const Case& c : cases) {
        ImageResult out;
        EXPECT_EQ(orvo_log_polar(c.image, c.scale, out.get()), -1) << c.expected;
        EXPECT_EQ(out.message(), c.expected);
        EXPECT_EQ(out.rec.data, nullptr);
    }
    EXPECT_EQ(orvo_log_polar(in.get(), 1, nullptr), -1);

    // A radius that overflows to infinity, or a NaN scale, gives either a text or a result whose
    // pixels are all defined: the constant 5 where sampled, 0 elsewhere.
    for (double scale : {1e-300, std::numeric_limits<double>::quiet_NaN()}) {
        ImageResult out;
        if (orvo_log_polar(in.get(), scale, out.get()) != 0) {
            EXPECT_NE(out.message(), "");
            continue;
        }
        ASSERT_EQ(out.rec.byte_count, 36u);
        const uint8_t* data = static_cast<const uint8_t*>(out.rec.data);
        for (size_t i = 0; i < 36; ++i) EXPECT_TRUE(data[i] == 0 || data[i] == 5) << scale << " " << int(data[i]);
    }
}
