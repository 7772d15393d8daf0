// Smoothing and convolution filters against OpenCV called directly on the same data.
#include "frame/frame.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <functional>
#include <limits>

using namespace orvo_test;

namespace {

cv::Mat photo()
{
    static const cv::Mat image = sample_image("messi5.jpg");
    return image;
}

}  // namespace

// Each filter on a real photograph matches the OpenCV call it wraps, with reflect-101 borders.
TEST(Filters, ResultsMatchOpenCvCalledDirectly)
{
    const cv::Mat src = photo()(cv::Rect(100, 50, 161, 97)).clone();
    InputImage in = planar_from_mat(src);
    cv::Mat kernel = (cv::Mat_<float>(3, 2) << 0.5f, -1.0f, 2.0f, 0.25f, 0.0f, 1.0f);
    InputImage k = planar_from_mat(kernel);

    struct Case {
        const char* name;
        std::function<int(orvo_image*)> ours;
        std::function<void(cv::Mat&)> reference;
    };
    const std::vector<Case> cases = {
        {"blur 3x7", [&](orvo_image* o) { return orvo_blur_image(in.get(), 3, 7, o); },
         [&](cv::Mat& d) { cv::blur(src, d, cv::Size(7, 3), cv::Point(-1, -1), cv::BORDER_REFLECT_101); }},
        {"gaussian 5x3", [&](orvo_image* o) { return orvo_gaussian_blur_image(in.get(), 5, 3, 1.5, 0.7, o); },
         [&](cv::Mat& d) { cv::GaussianBlur(src, d, cv::Size(3, 5), 1.5, 0.7, cv::BORDER_REFLECT_101); }},
        {"bilateral", [&](orvo_image* o) { return orvo_bilateral_filter_image(in.get(), 5, 30.0, 4.0, o); },
         [&](cv::Mat& d) { cv::bilateralFilter(src, d, 5, 30.0, 4.0, cv::BORDER_REFLECT_101); }},
        {"filter2d", [&](orvo_image* o) { return orvo_filter2d_image(in.get(), k.get(), 1, o); },
         [&](cv::Mat& d) { cv::filter2D(src, d, CV_64F, kernel, cv::Point(-1, -1), 0, cv::BORDER_REFLECT_101); }},
        {"median 5", [&](orvo_image* o) { return orvo_median_image(in.get(), 5, o); },
         [&](cv::Mat& d) { cv::medianBlur(src, d, 5); }},
    };
    for (const Case& c : cases) {
        ImageResult out;
        cv::setUseOptimized(false);
        ASSERT_EQ(c.ours(out.get()), 0) << c.name << ": " << out.message();
        EXPECT_EQ(out.message(), "") << c.name;
        cv::Mat expected;
        c.reference(expected);
        cv::Mat got = out.mat();
        ASSERT_EQ(got.type(), expected.type()) << c.name;
        EXPECT_EQ(max_abs_diff(got, expected), 0.0) << c.name;
    }
}

TEST(Filters, HorizontalBoxBlurAveragesAlongRowsWithReflectedBorders)
{
    cv::Mat src = (cv::Mat_<double>(2, 5) << 0, 5, 10, 15, 20, 1, 1, 1, 1, 1);
    InputImage in = planar_from_mat(src);
    ImageResult out;
    ASSERT_EQ(orvo_blur_image(in.get(), 1, 5, out.get()), 0);
    cv::Mat got = out.mat();
    // row 0, column 0 with reflect-101: 10 5 [0] 5 10 -> 6
    EXPECT_DOUBLE_EQ(got.at<double>(0, 0), 6.0);
    EXPECT_DOUBLE_EQ(got.at<double>(0, 2), 10.0);
    EXPECT_DOUBLE_EQ(got.at<double>(1, 3), 1.0);  // rows do not mix
}

TEST(Filters, ChecksComeInOrderWithTheirTexts)
{
    InputImage in = planar_from_mat(cv::Mat::ones(8, 8, CV_8UC3));
    InputImage rgb_kernel = planar_from_mat(cv::Mat::ones(3, 3, CV_32FC3));
    orvo_image bad = in.record;
    bad.byte_count -= 1;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    (void)nan;

    struct Case {
        const char* expected;
        std::function<int(orvo_image*)> call;
    };
    const std::vector<Case> cases = {
        {"missing image input", [&](orvo_image* o) { return orvo_blur_image(nullptr, 0, 0, o); }},
        {"kernel size must be positive", [&](orvo_image* o) { return orvo_blur_image(in.get(), 3, 0, o); }},
        {"invalid image input", [&](orvo_image* o) { return orvo_blur_image(&bad, 3, 3, o); }},
        {"missing image input", [&](orvo_image* o) { return orvo_gaussian_blur_image(nullptr, 2, 2, -1, -1, o); }},
        {"Gaussian kernel size must be positive and odd",
         [&](orvo_image* o) { return orvo_gaussian_blur_image(in.get(), 3, 4, -1, 0, o); }},
        {"Gaussian kernel size must be positive and odd",
         [&](orvo_image* o) { return orvo_gaussian_blur_image(in.get(), -3, 3, 0, 0, o); }},
        {"Gaussian sigma values must be non-negative",
         [&](orvo_image* o) { return orvo_gaussian_blur_image(in.get(), 3, 3, -0.5, 0, o); }},
        {"Gaussian sigma values must be non-negative",
         [&](orvo_image* o) { return orvo_gaussian_blur_image(in.get(), 3, 3, 0, -0.5, o); }},
        {"missing image input", [&](orvo_image* o) { return orvo_bilateral_filter_image(nullptr, 0, 0, 0, o); }},
        {"bilateral filter diameter must be positive",
         [&](orvo_image* o) { return orvo_bilateral_filter_image(in.get(), 0, -1, -1, o); }},
        {"bilateral filter sigma values must be positive",
         [&](orvo_image* o) { return orvo_bilateral_filter_image(in.get(), 3, 0, 1, o); }},
        {"bilateral filter sigma values must be positive",
         [&](orvo_image* o) { return orvo_bilateral_filter_image(in.get(), 3, 1, -2, o); }},
        {"missing image or kernel input", [&](orvo_image* o) { return orvo_filter2d_image(nullptr, nullptr, 0, o); }},
        {"missing image or kernel input", [&](orvo_image* o) { return orvo_filter2d_image(in.get(), nullptr, 0, o); }},
        {"invalid image input", [&](orvo_image* o) { return orvo_filter2d_image(&bad, rgb_kernel.get(), 0, o); }},
        {"invalid image input", [&](orvo_image* o) { return orvo_filter2d_image(in.get(), &bad, 0, o); }},
        {"filter kernel must be a 2D matrix",
         [&](orvo_image* o) { return orvo_filter2d_image(in.get(), rgb_kernel.get(), 0, o); }},
        {"missing image input", [&](orvo_image* o) { return orvo_median_image(nullptr, 2, o); }},
        {"median filter size must be positive and odd", [&](orvo_image* o) { return orvo_median_image(in.get(), 4, o); }},
        {"median filter size must be positive and odd", [&](orvo_image* o) { return orvo_median_image(in.get(), 0, o); }},
    };
    for (const Case& c : cases) {
        ImageResult out;
        EXPECT_EQ(c.call(out.get()), -1) << c.expected;
        EXPECT_EQ(out.message(), c.expected);
        EXPECT_EQ(out.rec.data, nullptr);
        EXPECT_EQ(out.rec.byte_count, 0u);
    }
}

TEST(Filters, OpenCvErrorTextReachesTheMessage)
{
    InputImage in = planar_from_mat(random_mat(10, 10, CV_16SC1, 4));
    ImageResult out;
    EXPECT_EQ(orvo_bilateral_filter_image(in.get(), 5, 10, 10, out.get()), -1);
    EXPECT_NE(out.message().find("bilateralFilter"), std::string::npos) << out.message();
    EXPECT_LE(out.message().size(), 1023u);
    EXPECT_EQ(out.rec.data, nullptr);
}

TEST(Filters, FloatInputsComeBackAsDoubles)
{
    InputImage in = planar_from_mat(random_mat(9, 6, CV_32FC3, 2));
    ImageResult out;
    ASSERT_EQ(orvo_gaussian_blur_image(in.get(), 3, 3, 0, 0, out.get()), 0);
    EXPECT_EQ(out.rec.depth, 6);
    EXPECT_EQ(out.rec.byte_count, 9u * 6u * 3u * 8u);
}

TEST(Filters, Filter2dOutputDepthAndSaturation)
{
    cv::Mat src(4, 4, CV_8UC1, cv::Scalar(200));
    InputImage in = planar_from_mat(src);
    InputImage k = planar_from_mat(cv::Mat(1, 1, CV_64FC1, cv::Scalar(2.0)));
    {
        ImageResult out;
        ASSERT_EQ(orvo_filter2d_image(in.get(), k.get(), 1, out.get()), 0);
        EXPECT_EQ(out.rec.depth, 6);
        EXPECT_DOUBLE_EQ(out.mat().at<double>(1, 1), 400.0);
    }
    for (int flag : {0, 2}) {
        ImageResult out;
        ASSERT_EQ(orvo_filter2d_image(in.get(), k.get(), flag, out.get()), 0);
        EXPECT_EQ(out.rec.depth, 0);
        EXPECT_EQ(out.mat().at<unsigned char>(1, 1), 255);
    }
}

TEST(Filters, MedianOfSizeOneCopiesTheInputAndZeroSigmasAreAllowed)
{
    cv::Mat src = random_mat(13, 11, CV_8UC3, 9);
    InputImage in = planar_from_mat(src);
    ImageResult median;
    ASSERT_EQ(orvo_median_image(in.get(), 1, median.get()), 0);
    EXPECT_EQ(max_abs_diff(median.mat(), src), 0.0);
    ImageResult gauss;
    EXPECT_EQ(orvo_gaussian_blur_image(in.get(), 3, 5, 0, 0, gauss.get()), 0);
}
