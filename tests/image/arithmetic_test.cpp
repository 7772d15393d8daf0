// Pixel arithmetic: the three modes against OpenCV called directly, saturation, and the checks.
#include "call_table.hpp"

#include <opencv2/imgproc.hpp>

#include <cmath>

using namespace orvo_test;

namespace {

const cv::Mat& photo()
{
    static const cv::Mat image = sample_image("messi5.jpg");
    return image;
}

// The reference operation called directly (the OpenCV side of each comparison).
void reference(int operation, const cv::Mat& a, cv::InputArray b, cv::Mat& dst)
{
    switch (operation) {
    case 1: cv::add(a, b, dst, cv::noArray(), -1); break;
    case 2: cv::subtract(a, b, dst, cv::noArray(), -1); break;
    case 3: cv::multiply(a, b, dst, 1.0, -1); break;
    case 4: cv::divide(a, b, dst, 1.0, -1); break;
    default: cv::absdiff(a, b, dst); break;
    }
}

InputImage single_value(double v, int depth)
{
    cv::Mat one(1, 1, CV_MAKETYPE(depth, 1));
    one.setTo(cv::Scalar::all(v));
    return planar_from_mat(one);
}

cv::Mat binary_mask(int rows, int cols)
{
    cv::Mat mask(rows, cols, CV_8UC1, cv::Scalar(0));
    cv::circle(mask, cv::Point(cols / 2, rows / 2), std::min(rows, cols) / 3, cv::Scalar(255), cv::FILLED);
    return mask;
}

}  // namespace

// Image pairs of a real photo, uint8 RGB and float32, for every operation; the plane order is
// exercised because the two crops differ per channel.
TEST(Arithmetic, ImagePairsMatchOpenCv)
{
    opencv_as_the_library();
    for (int depth : {CV_8U, CV_16S, CV_32F}) {
        cv::Mat a, b;
        photo()(cv::Rect(40, 30, 120, 90)).convertTo(a, depth);
        photo()(cv::Rect(230, 100, 120, 90)).convertTo(b, depth);
        if (depth != CV_8U) b += cv::Scalar(1, 2, 3);  // no zero divisors in the float quotient
        InputImage in_a = planar_from_mat(a), in_b = planar_from_mat(b);
        for (int op = 1; op <= 5; ++op) {
            cv::Mat expected;
            reference(op, a, b, expected);
            if (depth == CV_32F) expected.convertTo(expected, CV_64F);
            cv::Mat got = result_of([&](orvo_image* o) { return orvo_binary_arithmetic(in_a.get(), in_b.get(), op, o); });
            ASSERT_EQ(got.type(), expected.type()) << "depth " << depth << " op " << op;
            EXPECT_EQ(max_abs_diff(got, expected), 0.0) << "depth " << depth << " op " << op;
        }
    }
}

// A 1 x 1 x 1 operand of any depth is read as a double and applied to every element and plane.
TEST(Arithmetic, SingleValueAppliesToEveryElementWhateverItsDepth)
{
    opencv_as_the_library();
    const cv::Mat a = photo()(cv::Rect(0, 0, 64, 48)).clone();
    InputImage in_a = planar_from_mat(a);
    struct Value {
        double v;
        int depth;
    };
    for (const Value& value : {Value{100, CV_8U}, Value{-7, CV_8S}, Value{3, CV_16U}, Value{-2, CV_16S},
                               Value{40000, CV_32S}, Value{2.5, CV_32F}, Value{0.0, CV_64F}}) {
        InputImage in_b = single_value(value.v, value.depth);
        for (int op = 1; op <= 5; ++op) {
            cv::Mat expected;
            reference(op, a, cv::Scalar::all(value.v), expected);
            cv::Mat got = result_of([&](orvo_image* o) { return orvo_binary_arithmetic(in_a.get(), in_b.get(), op, o); });
            ASSERT_EQ(got.type(), CV_8UC3) << "the first operand fixes the depth";
            EXPECT_EQ(max_abs_diff(got, expected), 0.0) << "value " << value.v << " op " << op;
        }
    }
}

TEST(Arithmetic, IntegerResultsSaturateAndDivisionByZeroGivesZero)
{
    cv::Mat a = (cv::Mat_<uchar>(2, 2) << 154, 155, 200, 50);
    InputImage in_a = planar_from_mat(a);
    InputImage hundred = single_value(100, CV_8U);
    cv::Mat sum = result_of([&](orvo_image* o) { return orvo_binary_arithmetic(in_a.get(), hundred.get(), 1, o); });
    EXPECT_EQ(max_abs_diff(sum, (cv::Mat_<uchar>(2, 2) << 254, 255, 255, 150)), 0.0);
    cv::Mat diff = result_of([&](orvo_image* o) { return orvo_binary_arithmetic(in_a.get(), hundred.get(), 2, o); });
    ASSERT_EQ(diff.type(), CV_8UC1);
    EXPECT_EQ(max_abs_diff(diff, (cv::Mat_<uchar>(2, 2) << 54, 55, 100, 0)), 0.0);

    InputImage zero = single_value(0, CV_8U);
    cv::Mat quotient = result_of([&](orvo_image* o) { return orvo_binary_arithmetic(in_a.get(), zero.get(), 4, o); });
    EXPECT_EQ(cv::countNonZero(quotient), 0);
}

// A 0/255 mask keeps or clears pixels in every depth: the colour planes are multiplied by 0 or 1
// and an alpha plane is kept (neither saturated to the depth's maximum nor refused for float64,
// int8, int16 or int32).
TEST(Arithmetic, MaskKeepsOrClearsColourAndKeepsAlphaInEveryDepth)
{
    const cv::Mat mask = binary_mask(30, 40);
    InputImage in_mask = planar_from_mat(mask);
    for (int channels : {1, 3, 4}) {
        for (int depth : {CV_8U, CV_8S, CV_16U, CV_16S, CV_32S, CV_32F, CV_64F}) {
            cv::Mat a = random_mat(30, 40, CV_MAKETYPE(depth, channels), 11);
            if (depth == CV_32F || depth == CV_64F) a = cv::abs(a) + 1.0;  // finite quotients
            // OpenCV divides int32 through single precision: keep the values exact in it.
            if (depth == CV_32S) a.convertTo(a, CV_32S, 1.0 / 256.0);
            InputImage in_a = planar_from_mat(a);
            cv::Mat product = result_of([&](orvo_image* o) { return orvo_binary_arithmetic(in_a.get(), in_mask.get(), 3, o); });
            cv::Mat quotient = result_of([&](orvo_image* o) { return orvo_binary_arithmetic(in_a.get(), in_mask.get(), 4, o); });
            ASSERT_FALSE(product.empty());
            ASSERT_FALSE(quotient.empty());
            cv::Mat a64, p64, q64;
            a.convertTo(a64, CV_64F);
            product.convertTo(p64, CV_64F);
            quotient.convertTo(q64, CV_64F);
            int wrong = 0;
            for (int r = 0; r < a.rows; ++r)
                for (int c = 0; c < a.cols; ++c)
                    for (int k = 0; k < channels; ++k) {
                        const bool kept = mask.at<uchar>(r, c) == 255 || k == 3;
                        const double original = a64.ptr<double>(r)[c * channels + k];
                        const double p = p64.ptr<double>(r)[c * channels + k];
                        const double q = q64.ptr<double>(r)[c * channels + k];
                        if (p != (kept ? original : 0.0)) ++wrong;
                        // Division by a cleared pixel: 0 in integer depths, infinite in float.
                        if (kept ? q != original : (depth < CV_32F ? q != 0.0 : !std::isinf(q))) ++wrong;
                    }
            EXPECT_EQ(wrong, 0) << channels << " planes, depth " << depth;
        }
    }
}

// Two one-plane uint8 images of which the second holds only 0 and 255 use mask mode, not
// saturation at 255; a single 128 makes it an ordinary operand again.
TEST(Arithmetic, OnePlaneMaskModeAndWhatIsNoMask)
{
    const cv::Mat a = random_mat(20, 24, CV_8UC1, 5);
    cv::Mat mask = binary_mask(20, 24);
    InputImage in_a = planar_from_mat(a), in_mask = planar_from_mat(mask);
    cv::Mat got = result_of([&](orvo_image* o) { return orvo_binary_arithmetic(in_a.get(), in_mask.get(), 3, o); });
    cv::Mat expected = cv::Mat::zeros(a.size(), CV_8UC1);
    a.copyTo(expected, mask);
    EXPECT_EQ(max_abs_diff(got, expected), 0.0);

    mask.at<uchar>(0, 0) = 128;
    InputImage not_mask = planar_from_mat(mask);
    opencv_as_the_library();
    cv::Mat saturated;
    cv::multiply(a, mask, saturated);
    got = result_of([&](orvo_image* o) { return orvo_binary_arithmetic(in_a.get(), not_mask.get(), 3, o); });
    EXPECT_EQ(max_abs_diff(got, saturated), 0.0);

    InputImage rgb = planar_from_mat(random_mat(20, 24, CV_8UC3, 6));
    EXPECT_EQ(failure_of([&](orvo_image* o) { return orvo_binary_arithmetic(rgb.get(), not_mask.get(), 3, o); }),
              "The two input images do not have same channel number.");
    // Sum and difference never take mask mode.
    EXPECT_EQ(failure_of([&](orvo_image* o) { return orvo_binary_arithmetic(rgb.get(), in_mask.get(), 1, o); }),
              "The two input images do not have same channel number.");
}

TEST(Arithmetic, ChecksComeInOrderWithTheirTexts)
{
    InputImage a = planar_from_mat(random_mat(6, 8, CV_8UC3, 1));
    InputImage same = planar_from_mat(random_mat(6, 8, CV_8UC3, 2));
    InputImage wide = planar_from_mat(random_mat(6, 9, CV_8UC3, 3));
    InputImage int16 = planar_from_mat(random_mat(6, 8, CV_16SC3, 4));
    InputImage value = single_value(3, CV_8U);
    orvo_image bad = a.record;
    bad.depth = 7;
    orvo_image bad_value = value.record;
    bad_value.data = nullptr;
    expect_failures({
        {"missing image input", [&](orvo_image* o) { return orvo_binary_arithmetic(nullptr, a.get(), 9, o); }},
        {"missing image input", [&](orvo_image* o) { return orvo_binary_arithmetic(a.get(), nullptr, 1, o); }},
        {"invalid image input", [&](orvo_image* o) { return orvo_binary_arithmetic(&bad, a.get(), 1, o); }},
        {"invalid image input", [&](orvo_image* o) { return orvo_binary_arithmetic(a.get(), &bad_value, 1, o); }},
        {"unsupported arithmetic operation", [&](orvo_image* o) { return orvo_binary_arithmetic(a.get(), value.get(), 6, o); }},
        {"The two input images do not have same image size.",
         [&](orvo_image* o) { return orvo_binary_arithmetic(a.get(), wide.get(), 6, o); }},
        {"The two input images do not have same type.",
         [&](orvo_image* o) { return orvo_binary_arithmetic(a.get(), int16.get(), 1, o); }},
        {"unsupported arithmetic operation", [&](orvo_image* o) { return orvo_binary_arithmetic(a.get(), same.get(), 0, o); }},
    });
    EXPECT_EQ(orvo_binary_arithmetic(nullptr, nullptr, 0, nullptr), -1);
}

// A mask against a two-plane image is left to OpenCV, whose text reaches the caller.
TEST(Arithmetic, MaskAgainstTwoPlanesFailsWithOpenCvText)
{
    InputImage a = planar_from_mat(random_mat(10, 10, CV_8UC2, 7));
    InputImage mask = planar_from_mat(binary_mask(10, 10));
    const std::string text = failure_of([&](orvo_image* o) { return orvo_binary_arithmetic(a.get(), mask.get(), 3, o); });
    EXPECT_NE(text.find("OpenCV"), std::string::npos) << text;
}
