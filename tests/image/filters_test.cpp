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

// Tests blur, Gaussian, bilateral, median and 2-D convolution against OpenCV on crops of a photo,
// and also checks the borders of Sobel and the pyramid step. The photo is loaded once; returning a
// cv::Mat copies only its header, so the pixels are shared and the callers clone their crops.
// Tables of closures pair each library call with a reference, and a loop runs them and compares
// matrices. One test trusts OpenCV's border argument; the next pads the image by hand to confirm
// the border without it. The remaining tests use small inputs with results known by hand, failing
// calls with their texts, and the depth of the output.
cv::Mat photo()
{
    static const cv::Mat image = sample_image("messi5.jpg");
    return image;
}

}  // namespace

// Each filter on a real photograph matches the OpenCV call it wraps (reflect-101 borders given
// explicitly; the median filter has no border parameter).
TEST(Filters, ResultsMatchOpenCvCalledDirectly)
{
    // 161 columns by 97 rows: unequal and odd, so a swap of rows and columns cannot go unnoticed.
    const cv::Mat src = photo()(cv::Rect(100, 50, 161, 97)).clone();
    InputImage in = planar_from_mat(src);
    // Three rows by two columns with no symmetry, so a flipped or transposed kernel or a shifted
    // anchor changes the result. With an even width there is no true centre, and OpenCV's default
    // anchor takes column 1.
    cv::Mat kernel = (cv::Mat_<float>(3, 2) << 0.5f, -1.0f, 2.0f, 0.25f, 0.0f, 1.0f);
    InputImage k = planar_from_mat(kernel);

    // `ours` makes the library call and `reference` fills a matrix with the OpenCV result. The
    // closures capture the test's locals by reference, so they must not be used after it ends.
    struct Case {
        const char* name;
        std::function<int(orvo_image*)> ours;
        std::function<void(cv::Mat&)> reference;
    };
    // The library takes kernel sizes as rows then columns, while cv::Size is width then height, so
    // blur 3, 7 pairs with Size(7, 3). The Gaussian sigmas are not reversed: they go x first, as
    // in OpenCV. In the 5 x 3 case, 1.5 therefore belongs to the 3 columns and 0.7 to the 5 rows.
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
        // Must come before both calls, since optimised and plain paths may round differently and
        // the comparison allows no difference.
        cv::setUseOptimized(false);
        ASSERT_EQ(c.ours(out.get()), 0) << c.name << ": " << out.message();
        EXPECT_EQ(out.message(), "") << c.name;
        cv::Mat expected;
        c.reference(expected);
        cv::Mat got = out.mat();
        // A wrong type ends the test here, before the pixels are compared; filter2d with flag 1
        // has to be float64 and the others keep uint8.
        ASSERT_EQ(got.type(), expected.type()) << c.name;
        EXPECT_EQ(max_abs_diff(got, expected), 0.0) << c.name;
    }
}

// The border each filter documents, against a reference that does not depend on the filter's
// own border handling: the image padded by hand with that border, filtered, and cut back to
// the image. Each case also differs from the other candidate border, so it tells them apart.
TEST(Filters, EachBorderIsTheDocumentedOne)
{
    const cv::Mat src = photo()(cv::Rect(37, 91, 45, 33)).clone();
    cv::Mat grey;
    cv::cvtColor(src, grey, cv::COLOR_BGR2GRAY);
    InputImage in = planar_from_mat(src);
    InputImage in_grey = planar_from_mat(grey);
    // The 15 weights have no symmetry, so a mirrored or transposed kernel would not give the same
    // result.
    cv::Mat kernel = (cv::Mat_<float>(3, 5) << 0.5f, -1.0f, 2.0f, 0.25f, 0.0f, 1.0f, 3.0f, -2.0f, 0.5f, 1.5f, 0.0f,
                      -0.5f, 1.0f, 2.0f, -1.0f);
    InputImage k = planar_from_mat(kernel);

    // pad_rows and pad_cols are the filter's reach on each side, for example 2 and 3 for a 5 x 7
    // box. With that much padding, the filter's own border handling touches only pixels that `cut`
    // removes.
    struct Case {
        const char* name;
        std::function<int(orvo_image*)> ours;
        const cv::Mat* input;
        int pad_rows, pad_cols;
        std::function<cv::Mat(const cv::Mat&)> filter;  // on the padded image
        std::function<cv::Mat(const cv::Mat&)> cut;     // the filtered padded image back to the image
        int border;                                     // the one the header states
    };
    // Returns a function that removes r rows and c columns from each side. It captures r and c by
    // value because it is used after this call has returned.
    auto centre = [&](int r, int c) {
        return [r, c](const cv::Mat& m) { return m(cv::Rect(c, r, m.cols - 2 * c, m.rows - 2 * r)).clone(); };
    };
    // Rescales to 0..1 as the library's Sobel does. It has to run after the cut: an extreme value
    // in the padding ring would otherwise change the scale of the whole image.
    auto unit_range = [](cv::Mat m) {
        double lo = 0, hi = 0;
        cv::minMaxLoc(m, &lo, &hi);
        return cv::Mat((m - lo) / (hi - lo));
    };
    // The pyramid row cuts differently because pyrDown keeps each second pixel. With 2 pixels of
    // padding, the image's first pixel is at padded index 2 and lands at output index 1, so the
    // cut starts at (1, 1). A 45 x 33 crop gives (45 + 1) / 2 = 23 columns and (33 + 1) / 2 = 17
    // rows. Both median rows expect replicated edges, unlike the rest.
    const std::vector<Case> cases = {
        {"box 5x7", [&](orvo_image* o) { return orvo_blur_image(in.get(), 5, 7, o); }, &src, 2, 3,
         [](const cv::Mat& m) { cv::Mat d; cv::blur(m, d, cv::Size(7, 5)); return d; }, centre(2, 3),
         cv::BORDER_REFLECT_101},
        {"gaussian 7x5", [&](orvo_image* o) { return orvo_gaussian_blur_image(in.get(), 7, 5, 1.5, 2.0, o); }, &src, 3, 2,
         [](const cv::Mat& m) { cv::Mat d; cv::GaussianBlur(m, d, cv::Size(5, 7), 1.5, 2.0); return d; }, centre(3, 2),
         cv::BORDER_REFLECT_101},
        {"bilateral 7", [&](orvo_image* o) { return orvo_bilateral_filter_image(in.get(), 7, 40.0, 3.0, o); }, &src, 3,
         3, [](const cv::Mat& m) { cv::Mat d; cv::bilateralFilter(m, d, 7, 40.0, 3.0); return d; }, centre(3, 3),
         cv::BORDER_REFLECT_101},
        {"filter2d 3x5", [&](orvo_image* o) { return orvo_filter2d_image(in.get(), k.get(), 1, o); }, &src, 1, 2,
         [&](const cv::Mat& m) { cv::Mat d; cv::filter2D(m, d, CV_64F, kernel); return d; }, centre(1, 2),
         cv::BORDER_REFLECT_101},
        {"median 3", [&](orvo_image* o) { return orvo_median_image(in.get(), 3, o); }, &src, 1, 1,
         [](const cv::Mat& m) { cv::Mat d; cv::medianBlur(m, d, 3); return d; }, centre(1, 1), cv::BORDER_REPLICATE},
        {"median 7", [&](orvo_image* o) { return orvo_median_image(in.get(), 7, o); }, &src, 3, 3,
         [](const cv::Mat& m) { cv::Mat d; cv::medianBlur(m, d, 7); return d; }, centre(3, 3), cv::BORDER_REPLICATE},
        {"sobel x", [&](orvo_image* o) { return orvo_sobel_image(in_grey.get(), 1, 0, o); }, &grey, 1, 1,
         [](const cv::Mat& m) { cv::Mat d; cv::Sobel(m, d, CV_64F, 1, 0, 3); return d; },
         [&](const cv::Mat& m) { return unit_range(centre(1, 1)(m)); }, cv::BORDER_REFLECT_101},
        {"pyramid down", [&](orvo_image* o) { return orvo_pyramid_image(in.get(), 0, o); }, &src, 2, 2,
         [](const cv::Mat& m) { cv::Mat d; cv::pyrDown(m, d); return d; },
         [&](const cv::Mat& m) { return m(cv::Rect(1, 1, (src.cols + 1) / 2, (src.rows + 1) / 2)).clone(); },
         cv::BORDER_REFLECT_101},
    };
    for (const Case& c : cases) {
        cv::setUseOptimized(false);
        ImageResult out;
        ASSERT_EQ(c.ours(out.get()), 0) << c.name << ": " << out.message();
        const cv::Mat got = out.mat();
        // Both borders are tried for each filter. The stated one must match, and the other must
        // not, or the case would say nothing about the border.
        for (int border : {cv::BORDER_REFLECT_101, cv::BORDER_REPLICATE}) {
            cv::Mat padded;
            // The border is made here, on the input, so the reference does not rely on the border
            // argument of the filter under test.
            cv::copyMakeBorder(*c.input, padded, c.pad_rows, c.pad_rows, c.pad_cols, c.pad_cols, border);
            // Filter first, then cut: cutting before filtering would bring the filter's own border
            // back into the result.
            cv::Mat expected = c.cut(c.filter(padded));
            if (expected.depth() == CV_32F) expected.convertTo(expected, CV_64F);
            ASSERT_EQ(got.size(), expected.size()) << c.name;
            ASSERT_EQ(got.type(), expected.type()) << c.name;
            // The two limits are far apart on purpose: up to 1e-12 counts as rounding, and above
            // 1e-6 as a real difference. For uint8 results any difference is at least 1.
            const double difference = max_abs_diff(got, expected);
            if (border == c.border)
                EXPECT_LE(difference, 1e-12) << c.name << " with its documented border";
            else
                EXPECT_GT(difference, 1e-6) << c.name << ": the other border gives the same result";
        }
    }
}

TEST(Filters, HorizontalBoxBlurAveragesAlongRowsWithReflectedBorders)
{
    cv::Mat src = (cv::Mat_<double>(2, 5) << 0, 5, 10, 15, 20, 1, 1, 1, 1, 1);
    InputImage in = planar_from_mat(src);
    ImageResult out;
    // One row by five columns averages along the row only. Column 2 is (0 + 5 + 10 + 15 + 20) / 5
    // = 10. At column 0, reflect-101 gives (10 + 5 + 0 + 5 + 10) / 5 = 6, where repeating the edge
    // pixel would give (0 + 0 + 0 + 5 + 10) / 5 = 3.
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
    // Shares the pixels of `in` but claims one byte fewer than its shape needs, which makes the
    // record invalid without touching the data.
    orvo_image bad = in.record;
    bad.byte_count -= 1;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    (void)nan;

    struct Case {
        const char* expected;
        std::function<int(orvo_image*)> call;
    };
    // Many calls break more than one rule to fix the order. Null input wins over bad parameters;
    // an even Gaussian size wins over sigma -1; a bilateral diameter of 0 wins over negative
    // sigmas. For filter2d, a broken image record is reported before the three-channel kernel.
    // Zero is refused for bilateral sigmas but not for Gaussian ones, so the Gaussian calls use
    // -0.5.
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
        // A failed call must leave no block behind, so the pointer and the byte count are both
        // checked.
        EXPECT_EQ(out.rec.data, nullptr);
        EXPECT_EQ(out.rec.byte_count, 0u);
    }
}

TEST(Filters, OpenCvErrorTextReachesTheMessage)
{
    // OpenCV's bilateral filter takes uint8 and float32 only. The library does not check the depth
    // itself, so int16 reaches OpenCV and fails there.
    InputImage in = planar_from_mat(random_mat(10, 10, CV_16SC1, 4));
    ImageResult out;
    EXPECT_EQ(orvo_bilateral_filter_image(in.get(), 5, 10, 10, out.get()), -1);
    EXPECT_NE(out.message().find("bilateralFilter"), std::string::npos) << out.message();
    // OpenCV's texts can be long; the message may hold at most 1023 characters.
    EXPECT_LE(out.message().size(), 1023u);
    EXPECT_EQ(out.rec.data, nullptr);
}

TEST(Filters, FloatInputsComeBackAsDoubles)
{
    InputImage in = planar_from_mat(random_mat(9, 6, CV_32FC3, 2));
    ImageResult out;
    ASSERT_EQ(orvo_gaussian_blur_image(in.get(), 3, 3, 0, 0, out.get()), 0);
    // Depth 6 is float64. The size follows from 9 rows, 6 columns, 3 channels and 8 bytes each,
    // 1296 in all; float32 output would take half of that.
    EXPECT_EQ(out.rec.depth, 6);
    EXPECT_EQ(out.rec.byte_count, 9u * 6u * 3u * 8u);
}

TEST(Filters, Filter2dOutputDepthAndSaturation)
{
    cv::Mat src(4, 4, CV_8UC1, cv::Scalar(200));
    InputImage in = planar_from_mat(src);
    // A 1 x 1 kernel only multiplies, so neighbours and borders have no influence and each pixel
    // is 200 * 2 = 400 before any conversion.
    InputImage k = planar_from_mat(cv::Mat(1, 1, CV_64FC1, cv::Scalar(2.0)));
    {
        ImageResult out;
        // Flag 1 asks for float64 output, which can hold 400.
        ASSERT_EQ(orvo_filter2d_image(in.get(), k.get(), 1, out.get()), 0);
        EXPECT_EQ(out.rec.depth, 6);
        EXPECT_DOUBLE_EQ(out.mat().at<double>(1, 1), 400.0);
    }
    // Flags 0 and 2 both keep the input's uint8 depth, so 400 saturates to 255. Wrapping around
    // would give 144.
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
    // A window of one pixel has itself as its median, so the smallest allowed size must return the
    // input unchanged.
    ASSERT_EQ(orvo_median_image(in.get(), 1, median.get()), 0);
    EXPECT_EQ(max_abs_diff(median.mat(), src), 0.0);
    ImageResult gauss;
    // Only negative sigmas are refused. With 0, OpenCV derives the sigma from the kernel size,
    // here 0.8 for 3 and 1.1 for 5.
    EXPECT_EQ(orvo_gaussian_blur_image(in.get(), 3, 5, 0, 0, gauss.get()), 0);
}
