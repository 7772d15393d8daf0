// Colour conversion (every code, with its plane rule in and out), Canny and Sobel against OpenCV,
// round trips on real photos, and the checks.
#include "call_table.hpp"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

using namespace orvo_test;

namespace {

// Runs the library's colour conversion, Canny and Sobel on the same pixels as OpenCV and compares
// the results, exactly where both sides do the same arithmetic. A fixed 160 x 120 photo crop,
// built once and shared, feeds most tests. Data goes from an OpenCV matrix through planar_from_mat
// into an interface record, into the library call, and back through result_of, with a flag at each
// end saying whether the colour planes are reversed. The tests against OpenCV call
// opencv_as_the_library before computing references. The failing calls often break several rules
// at once, so the text that comes back shows which check runs first.
const cv::Mat& photo()
{
    // Built on the first call and kept for the whole run. The clone gives the crop its own
    // continuous pixels instead of a view into the full photo; callers get a const reference and
    // must not write to it.
    static const cv::Mat image = sample_image("fruits.jpg")(cv::Rect(150, 120, 160, 120)).clone();
    return image;
}

cv::Mat grey_photo()
{
    cv::Mat grey;
    cv::cvtColor(photo(), grey, cv::COLOR_BGR2GRAY);
    return grey;
}

// One conversion number of the library beside the OpenCV call it must equal. swap_in goes to
// planar_from_mat and swap_out to result_of, so the flags describe the caller's plane order, while
// the OpenCV side works in B, G, R order throughout.
struct Code {
    int code;
    int opencv_code;
    bool swap_in;   // the caller's planes are R, G, B
    bool swap_out;  // the result's planes are R, G, B
    int forward;    // for conversions to RGB: the OpenCV code that makes their input, else -1
};

// Rows with forward -1 start from the photo itself. The others need input already in the source
// space: code 4 takes HSV, so the photo first goes through COLOR_BGR2HSV, and its H, S, V planes
// are passed unswapped. Codes 1 and 2 name the same OpenCV conversion and differ only in swap_in,
// because code 2 takes B, G, R planes.
const Code codes[] = {
    {0, cv::COLOR_BGR2GRAY, true, false, -1},    {1, cv::COLOR_BGR2Lab, true, false, -1},
    {2, cv::COLOR_BGR2Lab, false, false, -1},    {3, cv::COLOR_BGR2HSV, true, false, -1},
    {4, cv::COLOR_HSV2BGR, false, true, cv::COLOR_BGR2HSV},
    {5, cv::COLOR_BGR2YCrCb, true, false, -1},   {6, cv::COLOR_YCrCb2BGR, false, true, cv::COLOR_BGR2YCrCb},
    {7, cv::COLOR_Lab2BGR, false, true, cv::COLOR_BGR2Lab},
    {8, cv::COLOR_GRAY2BGR, false, true, cv::COLOR_BGR2GRAY},
    {9, cv::COLOR_BGR2HLS, true, false, -1},     {10, cv::COLOR_HLS2BGR, false, true, cv::COLOR_BGR2HLS},
    {11, cv::COLOR_BGR2XYZ, true, false, -1},    {12, cv::COLOR_XYZ2BGR, false, true, cv::COLOR_BGR2XYZ},
    {13, cv::COLOR_BGR2Luv, true, false, -1},    {14, cv::COLOR_Luv2BGR, false, true, cv::COLOR_BGR2Luv},
    {15, cv::COLOR_BGR2YUV, true, false, -1},    {16, cv::COLOR_YUV2BGR, false, true, cv::COLOR_BGR2YUV},
};

}  // namespace

// Each code on a real photo, uint8 and float32, equals cv::cvtColor on the same pixels: the
// caller's planes are R, G, B where the code says so and in their own order otherwise.
TEST(ColourConversion, EveryCodeMatchesOpenCvWithItsPlaneRule)
{
    opencv_as_the_library();
    for (int depth : {CV_8U, CV_32F}) {
        cv::Mat bgr;
        // OpenCV's float conversions expect colours in 0..1, hence the division: 255 becomes 1.0.
        // Unscaled float values would give meaningless Lab or HSV references.
        photo().convertTo(bgr, depth, depth == CV_8U ? 1.0 : 1.0 / 255.0);
        for (const Code& c : codes) {
            cv::Mat src = bgr;
            // The forward step runs in the depth under test, so a float round uses float HSV or
            // Lab ranges and not the packed 8-bit ones.
            if (c.forward >= 0) cv::cvtColor(bgr, src, c.forward);
            cv::Mat expected;
            cv::cvtColor(src, expected, c.opencv_code);
            // The library returns float32 work as float64. Widening the reference is exact, so the
            // types match and a difference of zero can still be demanded.
            if (depth == CV_32F) expected.convertTo(expected, CV_64F);
            InputImage in = planar_from_mat(src, c.swap_in);
            cv::Mat got = result_of([&](orvo_image* o) { return orvo_convert_color_image(in.get(), c.code, o); }, c.swap_out);
            // The type is asserted first, because a pixel difference between matrices of different
            // types has no meaning.
            ASSERT_EQ(got.type(), expected.type()) << "code " << c.code << " depth " << depth;
            EXPECT_EQ(max_abs_diff(got, expected), 0.0) << "code " << c.code << " depth " << depth;
        }
    }
}

// Pins the plane order with a value known by hand: red weighs 0.299, and 0.299 * 255 = 76.2 gives
// 76. If red were read as blue, the weight 0.114 would give 29.
TEST(ColourConversion, PureRedIsGreySeventySix)
{
    cv::Mat red(4, 5, CV_8UC3, cv::Scalar(0, 0, 255));  // OpenCV order: B, G, R
    InputImage in = planar_from_mat(red);
    ASSERT_EQ(static_cast<const unsigned char*>(in.record.data)[0], 255) << "plane 0 of the interface record is R";
    cv::Mat grey = result_of([&](orvo_image* o) { return orvo_convert_color_image(in.get(), 0, o); });
    ASSERT_EQ(grey.type(), CV_8UC1);
    EXPECT_EQ(grey.at<uchar>(2, 3), 76);
}

// RGB -> HSV -> RGB and RGB -> L*a*b* -> RGB on a real photo give back the R, G, B planes.
TEST(ColourConversion, RoundTripsOfAPhotoReturnItsPlanes)
{
    // HLS (9 then 10) is covered here as well. The 8-bit forms round their values, hue being
    // stored in steps of two degrees, so the planes come back close but not identical.
    InputImage in = planar_from_mat(photo());
    for (const auto& pair : {std::pair<int, int>{3, 4}, std::pair<int, int>{1, 7}, std::pair<int, int>{9, 10}}) {
        ImageResult there;
        ASSERT_EQ(orvo_convert_color_image(in.get(), pair.first, there.get()), 0) << there.message();
        ImageResult back;
        // The first result's record is passed straight in as the second input, so `there` has to
        // stay alive until this call returns.
        ASSERT_EQ(orvo_convert_color_image(there.get(), pair.second, back.get()), 0) << back.message();
        const cv::Mat got = back.mat();
        ASSERT_EQ(got.type(), CV_8UC3);
        cv::Mat diff;
        cv::absdiff(got, photo(), diff);
        const cv::Scalar mean = cv::mean(diff);
        // The bound is on the mean error of each plane, since single pixels may be further off
        // after rounding twice.
        for (int k = 0; k < 3; ++k) EXPECT_LT(mean[k], 1.5) << "codes " << pair.first << "/" << pair.second;
    }
    // Code 2 reads B, G, R planes: the same photo laid out that way gives code 1's result.
    InputImage bgr_planes = planar_from_mat(photo(), false);
    // Both results are read in plane order, so L, a, b are compared as stored and only the input
    // layout differs.
    cv::Mat lab1 = result_of([&](orvo_image* o) { return orvo_convert_color_image(in.get(), 1, o); }, false);
    cv::Mat lab2 = result_of([&](orvo_image* o) { return orvo_convert_color_image(bgr_planes.get(), 2, o); }, false);
    EXPECT_EQ(max_abs_diff(lab1, lab2), 0.0);
}

// cv::cvtColor takes no float64 input, so success here shows that the library converts the depth
// on the way in and again on the way out.
TEST(ColourConversion, Float64InputGivesFloat64Lab)
{
    cv::Mat bgr;
    photo().convertTo(bgr, CV_64F, 1.0 / 255.0);
    InputImage in = planar_from_mat(bgr);
    ImageResult out;
    ASSERT_EQ(orvo_convert_color_image(in.get(), 1, out.get()), 0) << out.message();
    // Depth 6 is CV_64F.
    EXPECT_EQ(out.rec.depth, 6);
    const cv::Mat lab = out.mat(false);
    std::vector<cv::Mat> planes;
    cv::split(lab, planes);
    double low = 0, high = 0;
    cv::minMaxLoc(planes[0], &low, &high);
    // L* of a float image lies in 0..100, not in the 0..255 of the 8-bit form. The lower bound of
    // 50 on the maximum rules out a blank result or one scaled to 0..1.
    EXPECT_GE(low, 0.0);
    EXPECT_LE(high, 100.0);
    EXPECT_GT(high, 50.0);
}

TEST(ColourConversion, ChecksComeInOrderWithTheirTexts)
{
    InputImage rgb = planar_from_mat(random_mat(6, 6, CV_8UC3, 1));
    InputImage grey = planar_from_mat(random_mat(6, 6, CV_8UC1, 2));
    InputImage int16 = planar_from_mat(random_mat(6, 6, CV_16SC3, 3));
    // A copy of the record that still points at rgb's pixels, with a byte count one too large for
    // its shape. It is valid only while rgb lives.
    orvo_image bad = rgb.record;
    bad.byte_count += 1;
    // The order is null input, conversion number, record validity, channel count. The first call
    // has both a null image and code 17 and must report the image; the second has a broken record
    // and code 17 and must report the code.
    expect_failures({
        {"missing image input", [](orvo_image* o) { return orvo_convert_color_image(nullptr, 17, o); }},
        {"unsupported color conversion", [&](orvo_image* o) { return orvo_convert_color_image(&bad, 17, o); }},
        {"unsupported color conversion", [&](orvo_image* o) { return orvo_convert_color_image(rgb.get(), -1, o); }},
        {"invalid image input", [&](orvo_image* o) { return orvo_convert_color_image(&bad, 0, o); }},
        {"color conversion requires a single-channel image",
         [&](orvo_image* o) { return orvo_convert_color_image(rgb.get(), 8, o); }},
        {"color conversion requires a 3-channel image",
         [&](orvo_image* o) { return orvo_convert_color_image(grey.get(), 1, o); }},
    });
    // A depth that the conversion does not take fails with OpenCV's own text.
    EXPECT_NE(failure_of([&](orvo_image* o) { return orvo_convert_color_image(int16.get(), 1, o); }).find("depth"),
              std::string::npos);
}

TEST(Canny, MatchesOpenCvOnAPhoto)
{
    const cv::Mat grey = grey_photo();
    InputImage in = planar_from_mat(grey);
    opencv_as_the_library();
    for (int aperture : {3, 5, 7}) {
        // Larger Sobel kernels sum with larger weights, so gradients grow with the aperture and
        // the thresholds for 5 and 7 are ten times higher.
        const double low = aperture == 3 ? 40 : 400, high = aperture == 3 ? 120 : 1200;
        cv::Mat expected;
        cv::Canny(grey, expected, low, high, aperture, false);
        cv::Mat got = result_of([&](orvo_image* o) { return orvo_canny_image(in.get(), low, high, aperture, o); });
        ASSERT_EQ(got.type(), CV_8UC1);
        // Without enough edges in the reference, two blank images would pass as a match.
        EXPECT_GT(cv::countNonZero(expected), 100);
        EXPECT_EQ(max_abs_diff(got, expected), 0.0) << "aperture " << aperture;
    }
}

// Other depths are rounded and saturated to uint8 first: a float image in [0, 1] becomes 0 and 1.
TEST(Canny, OtherDepthsAreConvertedToUint8First)
{
    // The photo scaled to 0..1 rounds at one half: 127/255 = 0.498 becomes 0 and 128/255 = 0.502
    // becomes 1. The low thresholds let these steps of 1 still count as edges; a straight vertical
    // step gives a 3 x 3 Sobel gradient of 4.
    cv::Mat unit;
    grey_photo().convertTo(unit, CV_64F, 1.0 / 255.0);
    cv::Mat as8;
    unit.convertTo(as8, CV_8U);
    InputImage in = planar_from_mat(unit);
    opencv_as_the_library();
    cv::Mat expected;
    cv::Canny(as8, expected, 0.5, 1.0, 3, false);
    cv::Mat got = result_of([&](orvo_image* o) { return orvo_canny_image(in.get(), 0.5, 1.0, 3, o); });
    EXPECT_GT(cv::countNonZero(expected), 0);
    EXPECT_EQ(max_abs_diff(got, expected), 0.0);
}

TEST(Canny, ChecksComeInOrderWithTheirTexts)
{
    InputImage rgb = planar_from_mat(random_mat(6, 6, CV_8UC3, 1));
    InputImage grey = planar_from_mat(random_mat(6, 6, CV_8UC1, 2));
    orvo_image bad = grey.record;
    bad.channels = 0;
    // Each call uses a refused aperture, so the first three show that null input, record validity
    // and channel count are tested before it. Aperture 9 is odd but above the allowed list.
    expect_failures({
        {"missing image input", [](orvo_image* o) { return orvo_canny_image(nullptr, 1, 2, 4, o); }},
        {"invalid image input", [&](orvo_image* o) { return orvo_canny_image(&bad, 1, 2, 4, o); }},
        {"canny requires a single-channel image", [&](orvo_image* o) { return orvo_canny_image(rgb.get(), 1, 2, 4, o); }},
        {"canny aperture must be 1, 3, 5, or 7", [&](orvo_image* o) { return orvo_canny_image(grey.get(), 1, 2, 4, o); }},
        {"canny aperture must be 1, 3, 5, or 7", [&](orvo_image* o) { return orvo_canny_image(grey.get(), 1, 2, 9, o); }},
    });
    // Aperture 1 passes the library's check and is refused by OpenCV.
    EXPECT_NE(failure_of([&](orvo_image* o) { return orvo_canny_image(grey.get(), 1, 2, 1, o); }).find("Aperture"),
              std::string::npos);
}

TEST(Sobel, MatchesOpenCvNormalisedToUnitRange)
{
    const cv::Mat grey = grey_photo();
    InputImage in = planar_from_mat(grey);
    opencv_as_the_library();
    for (const cv::Point orders : {cv::Point(1, 0), cv::Point(0, 1), cv::Point(1, 1), cv::Point(2, 0)}) {
        cv::Mat g, expected;
        cv::Sobel(grey, g, CV_64F, orders.x, orders.y, 3, 1.0, 0.0, cv::BORDER_REFLECT_101);
        // The smallest derivative maps to 0 and the largest to 1, so a zero derivative is usually
        // not 0 in the result: with a range of -400 to 600 it becomes 0.4.
        cv::normalize(g, expected, 0.0, 1.0, cv::NORM_MINMAX);
        cv::Mat got = result_of([&](orvo_image* o) { return orvo_sobel_image(in.get(), orders.x, orders.y, o); });
        ASSERT_EQ(got.type(), CV_64FC1);
        // The starting values are the opposite of what is expected, so the checks below cannot
        // pass on untouched variables.
        double low = 1, high = 0;
        cv::minMaxLoc(got, &low, &high);
        EXPECT_EQ(low, 0.0);
        EXPECT_EQ(high, 1.0);
        // Rescaling can round differently in the last digits, so a tiny tolerance replaces the
        // exact comparison.
        EXPECT_LT(max_abs_diff(got, expected), 1e-12) << orders;
    }
}

TEST(Sobel, ConstantImageGivesZerosAndARampPeaksWhereItIsSteepest)
{
    // With a constant image the minimum equals the maximum, and rescaling by that zero range must
    // give zeros and not NaN.
    InputImage flat = planar_from_mat(cv::Mat(7, 9, CV_16UC1, cv::Scalar(300)));
    cv::Mat zeros = result_of([&](orvo_image* o) { return orvo_sobel_image(flat.get(), 1, 0, o); });
    ASSERT_EQ(zeros.type(), CV_64FC1);
    EXPECT_EQ(cv::countNonZero(zeros), 0);

    // Steps of 1 on the left half, 3 on the right half.
    cv::Mat ramp(5, 12, CV_32FC1);
    // Columns hold 0 1 2 3 4 5 8 11 14 17 20 23. The x derivative is 4 * (right - left): 4 * (20 -
    // 14) = 24 at column 9, the maximum, and 4 * (4 - 2) = 8 at column 3, which rescales to 1/3.
    // At column 0 the reflected neighbour equals column 1, so the derivative is 0.
    for (int c = 0; c < 12; ++c) ramp.col(c).setTo(c < 6 ? c : 5 + 3 * (c - 5));
    InputImage in = planar_from_mat(ramp);
    cv::Mat got = result_of([&](orvo_image* o) { return orvo_sobel_image(in.get(), 1, 0, o); });
    EXPECT_DOUBLE_EQ(got.at<double>(2, 9), 1.0);
    EXPECT_DOUBLE_EQ(got.at<double>(2, 0), 0.0) << "reflect-101 border: no derivative at the edge";
    EXPECT_GT(got.at<double>(2, 3), 0.0);
    EXPECT_LT(got.at<double>(2, 3), got.at<double>(2, 9));
}

TEST(Sobel, ChecksComeInOrderWithTheirTexts)
{
    InputImage rgb = planar_from_mat(random_mat(6, 6, CV_8UC3, 1));
    InputImage grey = planar_from_mat(random_mat(6, 6, CV_8UC1, 2));
    orvo_image bad = grey.record;
    bad.depth = -1;
    // Derivative orders 0, 0 are invalid too, yet the library's own checks report first.
    expect_failures({
        {"missing image input", [](orvo_image* o) { return orvo_sobel_image(nullptr, 0, 0, o); }},
        {"invalid image input", [&](orvo_image* o) { return orvo_sobel_image(&bad, 0, 0, o); }},
        {"sobel requires a single-channel image", [&](orvo_image* o) { return orvo_sobel_image(rgb.get(), 0, 0, o); }},
    });
    // With a good grey image nothing in the library stops orders 0, 0; OpenCV refuses them, and
    // its text is passed on.
    EXPECT_NE(failure_of([&](orvo_image* o) { return orvo_sobel_image(grey.get(), 0, 0, o); }).find("OpenCV"),
              std::string::npos);
}
