// The bounds on the work a caller's values size: settled morphology iterations give OpenCV's own
// result, hole filling gives the contour-drawing result in linear time, non-finite pixels stay
// inside the windows that hold them, degenerate point sets and non-finite angles fail, and the
// window and result bounds refuse only what lies past them.
#include "call_table.hpp"

#include <opencv2/imgproc.hpp>

#include <cfloat>
#include <climits>
#include <cmath>
#include <limits>

using namespace orvo_test;

namespace {

const double nan_value = std::numeric_limits<double>::quiet_NaN();
const double inf_value = std::numeric_limits<double>::infinity();

cv::Mat noise(int rows, int cols, int type, unsigned seed, double low = 0, double high = 256)
{
    cv::Mat m(rows, cols, type);
    cv::RNG rng(seed);
    rng.fill(m, cv::RNG::UNIFORM, low, high);
    return m;
}

cv::Mat morph(const cv::Mat& image, const cv::Mat& element, int operation, int iterations, cv::Point anchor,
              int border_type, int default_border)
{
    InputImage in = planar_from_mat(image), el = planar_from_mat(element);
    return result_of([&](orvo_image* o) {
        return orvo_morphology_image(in.get(), el.get(), operation, iterations, anchor.y, anchor.x, border_type,
                                     default_border, 7, o);
    });
}

cv::Mat opencv_morph(const cv::Mat& image, const cv::Mat& element, int operation, int iterations, cv::Point anchor,
                     int border_type, int default_border)
{
    const cv::Scalar border = default_border ? cv::morphologyDefaultBorderValue() : cv::Scalar::all(7);
    cv::Mat out;
    if (operation == 0)
        cv::erode(image, out, element, anchor, iterations, border_type, border);
    else if (operation == 1)
        cv::dilate(image, out, element, anchor, iterations, border_type, border);
    else
        cv::morphologyEx(image, out, operation, element, anchor, iterations, border_type, border);
    return out;
}

// The drawing the hole fill replaced: every outer and hole boundary drawn filled.
cv::Mat filled_by_contours(const cv::Mat& binary)
{
    std::vector<std::vector<cv::Point>> contours;
    std::vector<cv::Vec4i> hierarchy;
    cv::findContours(binary, contours, hierarchy, cv::RETR_CCOMP, cv::CHAIN_APPROX_SIMPLE);
    cv::Mat filled = cv::Mat::zeros(binary.size(), CV_8UC1);
    for (size_t i = 0; i < contours.size(); ++i)
        cv::drawContours(filled, contours, static_cast<int>(i), cv::Scalar(255), cv::FILLED, cv::LINE_8, hierarchy, 0);
    return filled;
}

// The outputs farther than `reach` (rows, cols) from (row, col) are all finite.
int non_finite_outside(const cv::Mat& result, int row, int col, int reach_rows, int reach_cols)
{
    cv::Mat values;
    result.convertTo(values, CV_64F);
    values = values.reshape(1, values.rows);
    int count = 0;
    const int planes = result.channels();
    for (int r = 0; r < values.rows; ++r)
        for (int c = 0; c < values.cols; ++c) {
            const int pixel_col = c / planes;
            if (std::abs(r - row) <= reach_rows && std::abs(pixel_col - col) <= reach_cols) continue;
            if (!std::isfinite(values.at<double>(r, c))) ++count;
        }
    return count;
}

}  // namespace

// Counts far past the point where the images settle give exactly OpenCV's result for that count
// (computed here at a size where OpenCV's own loop is still quick): full boxes (merged by OpenCV
// into one box), crosses and ellipses (fixed points), an element without its anchor (a
// two-cycle under a reflecting border), every operation, borders and depths.
TEST(MorphologyLimits, SettledIterationsGiveOpenCvsResultForTheFullCount)
{
    opencv_as_the_library();
    const cv::Mat shift = (cv::Mat_<uchar>(1, 3) << 1, 0, 0);
    const std::vector<cv::Mat> elements = {cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3)),
                                           cv::getStructuringElement(cv::MORPH_CROSS, cv::Size(3, 3)),
                                           cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(5, 3)), shift};
    const cv::Mat grey = noise(13, 17, CV_8UC1, 3);
    const cv::Mat binary = noise(13, 17, CV_8UC1, 4, 0, 2) * 255;
    const cv::Mat floats = noise(13, 17, CV_32FC3, 5, -10, 10);
    for (int iterations : {3, 41, 97}) {
        for (size_t e = 0; e < elements.size(); ++e) {
            for (int operation = 0; operation <= 7; ++operation) {
                for (int border : {cv::BORDER_CONSTANT, cv::BORDER_REFLECT, cv::BORDER_REFLECT_101, cv::BORDER_REPLICATE}) {
                    for (int default_border : {0, 1}) {
                        const cv::Mat& image = operation == cv::MORPH_HITMISS ? binary : (e % 2 ? floats : grey);
                        const cv::Point anchor = e == 0 && border == cv::BORDER_REFLECT ? cv::Point(0, 2) : cv::Point(-1, -1);
                        const cv::Mat got = morph(image, elements[e], operation, iterations, anchor, border, default_border);
                        const cv::Mat expected =
                            opencv_morph(image, elements[e], operation, iterations, anchor, border, default_border);
                        ASSERT_FALSE(got.empty());
                        EXPECT_EQ(max_abs_diff(got, expected), 0.0)
                            << "element " << e << " operation " << operation << " iterations " << iterations
                            << " border " << border << " default " << default_border;
                    }
                }
            }
        }
    }
}

// 2147483647 iterations: every operation returns at once with the settled image.
TEST(MorphologyLimits, HugeIterationCountsReturnTheSettledImage)
{
    opencv_as_the_library();
    const cv::Mat grey = noise(40, 50, CV_8UC1, 9);
    const cv::Mat cross = cv::getStructuringElement(cv::MORPH_CROSS, cv::Size(3, 3));
    for (const cv::Mat& element : {cross, cv::Mat(cv::Mat::ones(3, 3, CV_8U))}) {
        // The erosion of a connected image with a neutral border settles at its minimum.
        const cv::Mat eroded = morph(grey, element, 0, INT_MAX, cv::Point(-1, -1), cv::BORDER_CONSTANT, 1);
        double low = 0, high = 0;
        cv::minMaxLoc(grey, &low);
        cv::minMaxLoc(eroded, nullptr, &high);
        EXPECT_EQ(high, low);
        // Opening and closing at 10^7 equal them at 200 (past the point where they settle).
        for (int operation : {2, 3, 4})
            EXPECT_EQ(max_abs_diff(morph(grey, element, operation, 10000000, cv::Point(-1, -1), cv::BORDER_REFLECT_101, 1),
                                   opencv_morph(grey, element, operation, 200, cv::Point(-1, -1), cv::BORDER_REFLECT_101, 1)),
                      0.0)
                << operation;
    }
}

// The linear fill is the contour drawing's image on shapes, noise of every density and
// checkerboards (where every background pixel is a hole of its own).
TEST(FillLimits, FloodFillEqualsTheContourDrawing)
{
    std::vector<cv::Mat> images;
    for (int density = 1; density <= 9; ++density) {
        cv::Mat n = noise(61, 47, CV_8UC1, 100 + density, 0, 10);
        images.push_back(n < density);
    }
    cv::Mat board(40, 41, CV_8UC1);
    for (int r = 0; r < board.rows; ++r)
        for (int c = 0; c < board.cols; ++c) board.at<uchar>(r, c) = ((r + c) & 1) ? 255 : 0;
    images.push_back(board);
    images.push_back(255 - board);
    cv::Mat rings = cv::Mat::zeros(50, 60, CV_8UC1);
    cv::rectangle(rings, cv::Rect(5, 5, 30, 30), cv::Scalar(255), 1);
    cv::rectangle(rings, cv::Rect(12, 12, 10, 10), cv::Scalar(255), 2);
    cv::circle(rings, cv::Point(45, 25), 10, cv::Scalar(255), 1);
    cv::line(rings, cv::Point(0, 49), cv::Point(59, 40), cv::Scalar(255), 1);
    images.push_back(rings);
    images.push_back(cv::Mat::zeros(7, 9, CV_8UC1));
    images.push_back(cv::Mat(7, 9, CV_8UC1, cv::Scalar(255)));
    for (size_t i = 0; i < images.size(); ++i) {
        InputImage in = planar_from_mat(images[i]);
        const cv::Mat got = result_of([&](orvo_image* o) { return orvo_fill_binary_image(in.get(), o); });
        EXPECT_EQ(max_abs_diff(got, filled_by_contours(images[i])), 0.0) << "image " << i;
    }
}

// A NaN or an infinity reaches only the outputs whose window holds it: the box blur (whose
// running sums would carry it along the row), the Gaussian, the median, a large caller kernel
// (which OpenCV filters through the DFT), the pyramid, the resize and the warp.
TEST(NonFinitePixels, StayInsideTheWindowsThatHoldThem)
{
    opencv_as_the_library();
    const int row = 9, col = 13;
    for (double odd : {nan_value, inf_value, -inf_value}) {
        for (int type : {CV_32FC1, CV_64FC1, CV_32FC3}) {
            cv::Mat m = noise(24, 30, type, 7, 0, 1);
            cv::Mat one(1, 1, CV_64FC(m.channels()), cv::Scalar::all(odd));
            one.convertTo(one, m.depth());
            one.copyTo(m(cv::Rect(col, row, 1, 1)));
            InputImage in = planar_from_mat(m);
            const std::string what = std::to_string(odd) + " type " + std::to_string(type);

            const cv::Mat box = result_of([&](orvo_image* o) { return orvo_blur_image(in.get(), 3, 5, o); });
            EXPECT_EQ(non_finite_outside(box, row, col, 1, 2), 0) << "box " << what;
            EXPECT_GT(non_finite_outside(box, -100, -100, 0, 0), 0) << "box keeps the odd value in its window " << what;
            const cv::Mat gauss = result_of([&](orvo_image* o) { return orvo_gaussian_blur_image(in.get(), 5, 3, 1.2, 0.8, o); });
            EXPECT_EQ(non_finite_outside(gauss, row, col, 2, 1), 0) << "Gaussian " << what;
            if (m.depth() == CV_32F) {  // OpenCV's median takes float32 only
                const cv::Mat median = result_of([&](orvo_image* o) { return orvo_median_image(in.get(), 5, o); });
                EXPECT_EQ(non_finite_outside(median, row, col, 2, 2), 0) << "median " << what;
            }
            InputImage kernel = planar_from_mat(cv::Mat(cv::Mat::ones(9, 11, CV_64F) / 99.0));
            const cv::Mat large = result_of([&](orvo_image* o) { return orvo_filter2d_image(in.get(), kernel.get(), 1, o); });
            EXPECT_EQ(non_finite_outside(large, row, col, 4, 5), 0) << "9 x 11 kernel " << what;
            const cv::Mat down = result_of([&](orvo_image* o) { return orvo_pyramid_image(in.get(), 0, o); });
            EXPECT_EQ(non_finite_outside(down, row / 2, col / 2, 2, 2), 0) << "pyramid " << what;
            const cv::Mat cubic = result_of([&](orvo_image* o) { return orvo_resize_image(in.get(), 24, 30, 2, o); });
            EXPECT_EQ(non_finite_outside(cubic, row, col, 2, 2), 0) << "bicubic " << what;
            InputImage shift = planar_from_mat((cv::Mat_<double>(2, 3) << 1, 0, 3, 0, 1, 2));
            const cv::Mat warped = result_of([&](orvo_image* o) { return orvo_affine_transform_image(in.get(), shift.get(), 24, 30, o); });
            EXPECT_EQ(non_finite_outside(warped, row + 2, col + 3, 1, 1), 0) << "warp " << what;
        }
    }
}

// Where the box blur takes its window path, finite images keep OpenCV's own box filter.
TEST(NonFinitePixels, FiniteImagesKeepOpenCvsBoxFilter)
{
    opencv_as_the_library();
    const cv::Mat m = noise(24, 30, CV_32FC3, 8, -5, 5);
    InputImage in = planar_from_mat(m);
    cv::Mat expected;
    cv::blur(m, expected, cv::Size(5, 3));
    EXPECT_EQ(max_abs_diff(result_of([&](orvo_image* o) { return orvo_blur_image(in.get(), 3, 5, o); }), expected), 0.0);
    // The window path agrees with it to rounding.
    cv::Mat odd = m.clone();
    odd.at<cv::Vec3f>(0, 0)[0] = std::numeric_limits<float>::infinity();
    InputImage in_odd = planar_from_mat(odd);
    const cv::Mat got = result_of([&](orvo_image* o) { return orvo_blur_image(in_odd.get(), 3, 5, o); });
    cv::Mat diff, wide;
    expected.convertTo(wide, CV_64F);
    cv::absdiff(got(cv::Rect(4, 4, 26, 20)), wide(cv::Rect(4, 4, 26, 20)), diff);
    double worst = 0;
    cv::minMaxLoc(diff.reshape(1), nullptr, &worst);
    EXPECT_LT(worst, 1e-5);
}

// Sobel normalises by the finite derivatives: the odd pixel's neighbourhood carries it, the rest
// of the image keeps values in [0, 1].
TEST(NonFinitePixels, SobelNormalisesByTheFiniteDerivatives)
{
    cv::Mat m = noise(20, 20, CV_64FC1, 3, 0, 1);
    m.at<double>(10, 10) = inf_value;
    InputImage in = planar_from_mat(m);
    const cv::Mat got = result_of([&](orvo_image* o) { return orvo_sobel_image(in.get(), 1, 0, o); });
    EXPECT_EQ(non_finite_outside(got, 10, 10, 1, 1), 0);
    cv::Mat far = got(cv::Rect(0, 0, 20, 8));
    double low = 0, high = 0;
    cv::minMaxLoc(far, &low, &high);
    EXPECT_GE(low, 0.0);
    EXPECT_LE(high, 1.0);
    EXPECT_GT(high, low);
}

// The bilateral filter refuses what OpenCV's float path cannot take.
TEST(NonFinitePixels, BilateralFilterRefusesNonFiniteAndOverflowingRanges)
{
    for (float odd : {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                      std::numeric_limits<float>::quiet_NaN(), FLT_MAX}) {
        cv::Mat m = noise(16, 16, CV_32FC3, 2, 0, 1);
        m.at<cv::Vec3f>(3, 4) = cv::Vec3f(odd, odd, odd);
        if (odd == FLT_MAX) m.at<cv::Vec3f>(5, 5) = cv::Vec3f(-FLT_MAX, 0, 0);
        InputImage in = planar_from_mat(m);
        EXPECT_EQ(failure_of([&](orvo_image* o) { return orvo_bilateral_filter_image(in.get(), 5, 20, 5, o); }),
                  "bilateral filter pixel values must be finite and span less than the float32 range");
    }
    const cv::Mat fine = noise(16, 16, CV_32FC1, 2, -1e30, 1e30);
    InputImage in = planar_from_mat(fine);
    opencv_as_the_library();
    cv::Mat expected;
    cv::bilateralFilter(fine, expected, 5, 20, 5);
    EXPECT_EQ(max_abs_diff(result_of([&](orvo_image* o) { return orvo_bilateral_filter_image(in.get(), 5, 20, 5, o); }),
                           expected),
              0.0);
}

// The matrices from point pairs are OpenCV's to the bit where a transform exists, and a text
// where none does.
TEST(TransformMatrices, EqualOpenCvsAndRefuseDegeneratePoints)
{
    cv::RNG rng(4);
    for (int trial = 0; trial < 50; ++trial) {
        cv::Mat s3(3, 2, CV_64F), t3(3, 2, CV_64F), s4(4, 2, CV_64F), t4(4, 2, CV_64F);
        for (cv::Mat* m : {&s3, &t3, &s4, &t4}) rng.fill(*m, cv::RNG::UNIFORM, -100, 100);
        std::vector<cv::Point2f> a, b, c, d;
        for (int i = 0; i < 3; ++i) {
            a.emplace_back(static_cast<float>(s3.at<double>(i, 0)), static_cast<float>(s3.at<double>(i, 1)));
            b.emplace_back(static_cast<float>(t3.at<double>(i, 0)), static_cast<float>(t3.at<double>(i, 1)));
        }
        for (int i = 0; i < 4; ++i) {
            c.emplace_back(static_cast<float>(s4.at<double>(i, 0)), static_cast<float>(s4.at<double>(i, 1)));
            d.emplace_back(static_cast<float>(t4.at<double>(i, 0)), static_cast<float>(t4.at<double>(i, 1)));
        }
        InputImage is3 = planar_from_mat(s3), it3 = planar_from_mat(t3), is4 = planar_from_mat(s4), it4 = planar_from_mat(t4);
        EXPECT_EQ(max_abs_diff(result_of([&](orvo_image* o) { return orvo_get_affine_transform_matrix(is3.get(), it3.get(), o); }),
                               cv::getAffineTransform(a.data(), b.data())),
                  0.0);
        EXPECT_EQ(max_abs_diff(result_of([&](orvo_image* o) { return orvo_get_perspective_transform_matrix(is4.get(), it4.get(), o); }),
                               cv::getPerspectiveTransform(c.data(), d.data(), cv::DECOMP_LU)),
                  0.0);
    }
    InputImage line = planar_from_mat((cv::Mat_<double>(3, 2) << 0, 0, 2, 1, 4, 2));
    InputImage good = planar_from_mat((cv::Mat_<double>(3, 2) << 0, 0, 1, 0, 0, 1));
    EXPECT_EQ(failure_of([&](orvo_image* o) { return orvo_get_affine_transform_matrix(line.get(), good.get(), o); }),
              "affine transform points must not be collinear");
    InputImage square = planar_from_mat((cv::Mat_<double>(4, 2) << 0, 0, 1, 0, 1, 1, 0, 1));
    InputImage three_in_line = planar_from_mat((cv::Mat_<double>(4, 2) << 0, 0, 1, 1, 2, 2, 0, 5));
    EXPECT_EQ(failure_of([&](orvo_image* o) { return orvo_get_perspective_transform_matrix(three_in_line.get(), square.get(), o); }),
              "perspective transform points must not include three collinear points");
    // Onto three points in a line the system is solvable: a (degenerate) transform exists.
    EXPECT_FALSE(result_of([&](orvo_image* o) {
        return orvo_get_perspective_transform_matrix(square.get(), three_in_line.get(), o);
    }).empty());
}

// The window rule: max(2 x extent + 1, 255) along each axis; one past it fails with the text.
TEST(WindowLimits, RefuseOnlyPastTwiceTheImagePlusOneOr255)
{
    const cv::Mat small = noise(20, 150, CV_8UC1, 6);
    InputImage in = planar_from_mat(small);
    const std::vector<std::pair<int, int>> fits = {{255, 1}, {1, 301}, {255, 301}};
    for (const auto& k : fits) EXPECT_FALSE(result_of([&](orvo_image* o) { return orvo_blur_image(in.get(), k.first, k.second, o); }).empty());
    expect_failures({
        {"kernel size must be at most twice the image size plus one, or 255", [&](orvo_image* o) { return orvo_blur_image(in.get(), 256, 3, o); }},
        {"kernel size must be at most twice the image size plus one, or 255", [&](orvo_image* o) { return orvo_blur_image(in.get(), 3, 302, o); }},
        {"Gaussian kernel size must be at most twice the image size plus one, or 255",
         [&](orvo_image* o) { return orvo_gaussian_blur_image(in.get(), 257, 3, 0, 0, o); }},
        {"median filter size must be at most twice the smaller image side plus one, or 255",
         [&](orvo_image* o) { return orvo_median_image(in.get(), 257, o); }},
        {"bilateral filter diameter must be at most twice the smaller image side plus one, or 255",
         [&](orvo_image* o) { return orvo_bilateral_filter_image(in.get(), 256, 10, 10, o); }},
        {"target image must not exceed 268435456 bytes or 64 times the input image",
         [&](orvo_image* o) { return orvo_resize_image(in.get(), INT_MAX, 1, 0, o); }},
        {"structuring element must not exceed 268435456 elements",
         [&](orvo_image* o) { return orvo_create_structuring_element(0, INT_MAX, 1, o); }},
        {"rotation angle must be finite", [&](orvo_image* o) { return orvo_rotate_image(in.get(), nan_value, 0, o); }},
    });
    EXPECT_FALSE(result_of([&](orvo_image* o) { return orvo_median_image(in.get(), 255, o); }).empty());
    EXPECT_FALSE(result_of([&](orvo_image* o) { return orvo_resize_image(in.get(), 8192, 8192, 0, o); }).empty());
}
