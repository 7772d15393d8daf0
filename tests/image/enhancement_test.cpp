// Enhancement and restoration against OpenCV called directly, with their depth rules and checks.
#include "failure_checks.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>

#include <functional>
#include <string>
#include <vector>

using namespace orvo_test;

namespace {

// Compares CLAHE, DCT, denoising and inpainting with direct OpenCV calls on a 160 x 120 photo
// crop, read in colour by default or as grey with flag 0. Each test turns its matrix into a record
// with planar_from_mat, calls the library, and reads the ImageResult back as a matrix. Where the
// library changes the depth first, the reference is computed from input converted the same way, so
// the conversion rule is tested along with the operation. Several tests switch off OpenCV's
// optimised paths before comparing; that setting is global and stays in force afterwards. Failing
// calls are checked for their exact text and an empty record.
cv::Mat photo(int flags = 1)
{
    return sample_image("fruits.jpg", flags)(cv::Rect(40, 30, 160, 120)).clone();
}

// Builds a fresh CLAHE object with the 8 x 8 grid the library has to match. It accepts only 8-bit
// and 16-bit unsigned single-channel input, so callers convert other depths first.
cv::Mat reference_clahe(const cv::Mat& src, double clip)
{
    cv::Ptr<cv::CLAHE> clahe = cv::createCLAHE(clip, cv::Size(8, 8));
    cv::Mat dst;
    clahe->apply(src, dst);
    return dst;
}

}  // namespace

TEST(Clahe, DepthRulesForGreyImages)
{
    const cv::Mat grey8 = photo(0);
    cv::Mat grey16;
    // The factor 200 spreads the values up to 255 * 200 = 51000, which fits uint16 but not uint8,
    // so a library that dropped to 8 bits would be noticed.
    grey8.convertTo(grey16, CV_16U, 200);
    cv::Mat grey16s;
    // For example, 50 becomes -50 here and 0 once converted to uint8.
    grey8.convertTo(grey16s, CV_16S, 1, -100);  // negative values clip to 0
    cv::Mat grey64;
    // For example, 200 becomes 300 here and 255 once converted to uint8.
    grey8.convertTo(grey64, CV_64F, 1.5);  // values above 255 saturate

    // `depth` is the depth code the result must carry (0 for uint8, 2 for uint16), and
    // `expected_input` is the matrix that must reach CLAHE after the library's own conversion.
    struct Case {
        const char* name;
        cv::Mat src;
        int depth;
        cv::Mat expected_input;
    };
    cv::Mat clipped16s, saturated64;
    grey16s.convertTo(clipped16s, CV_8U);
    grey64.convertTo(saturated64, CV_8U);
    // Only uint8 and uint16 keep their depth; the signed and floating inputs come back as uint8.
    const Case cases[] = {
        {"uint8", grey8, 0, grey8},
        {"uint16", grey16, 2, grey16},
        {"int16", grey16s, 0, clipped16s},
        {"float64", grey64, 0, saturated64},
    };
    for (const Case& c : cases) {
        InputImage in = planar_from_mat(c.src);
        ImageResult out;
        // Set before the library call and still in force for the reference below, so both use the
        // same code path and can be compared exactly.
        cv::setUseOptimized(false);
        ASSERT_EQ(orvo_clahe_image(in.get(), 3.0, out.get()), 0) << c.name << ": " << out.message();
        EXPECT_EQ(out.rec.depth, c.depth) << c.name;
        EXPECT_EQ(max_abs_diff(out.mat(), reference_clahe(c.expected_input, 3.0)), 0.0) << c.name;
    }
}

TEST(Clahe, RgbEqualisesLightnessOnlyAndKeepsGreyNeutral)
{
    const cv::Mat bgr = photo();
    InputImage in = planar_from_mat(bgr);
    ImageResult out;
    ASSERT_EQ(orvo_clahe_image(in.get(), 2.0, out.get()), 0) << out.message();
    cv::Mat lab, expected;
    cv::cvtColor(bgr, lab, cv::COLOR_BGR2Lab);
    std::vector<cv::Mat> planes;
    cv::split(lab, planes);
    // Only the L plane is equalised. The a and b planes go back unchanged, which is what keeps the
    // colours from shifting.
    planes[0] = reference_clahe(planes[0], 2.0);
    cv::merge(planes, lab);
    cv::cvtColor(lab, expected, cv::COLOR_Lab2BGR);
    EXPECT_EQ(out.rec.channels, 3);
    EXPECT_EQ(max_abs_diff(out.mat(), expected), 0.0);

    // A neutral grey ramp (float64 RGB, converted to uint8) stays neutral up to rounding.
    cv::Mat ramp(64, 64, CV_64FC3);
    // Values run from 40 to 40 + 63 + 63 = 166, inside the uint8 range, so the conversion loses
    // nothing and any tint must come from the Lab round trip.
    for (int r = 0; r < 64; ++r)
        for (int c = 0; c < 64; ++c) ramp.at<cv::Vec3d>(r, c) = cv::Vec3d::all(40.0 + r + c);
    InputImage grey_in = planar_from_mat(ramp);
    ImageResult grey_out;
    ASSERT_EQ(orvo_clahe_image(grey_in.get(), 4.0, grey_out.get()), 0);
    EXPECT_EQ(grey_out.rec.depth, 0);
    const cv::Mat got = grey_out.mat();
    std::vector<cv::Mat> rgb;
    cv::split(got, rgb);
    // Going to 8-bit Lab and back rounds each plane separately, so neutral pixels may differ by
    // one step between planes.
    EXPECT_LE(max_abs_diff(rgb[0], rgb[1]), 1.0);
    EXPECT_LE(max_abs_diff(rgb[1], rgb[2]), 1.0);
    // An all-black result would also be neutral, so it is ruled out here.
    EXPECT_GT(max_abs_diff(rgb[0], cv::Mat(64, 64, CV_8UC1, cv::Scalar(0))), 0.0);
}

TEST(Clahe, FailuresAndTinyImages)
{
    InputImage rgba = planar_from_mat(cv::Mat(9, 9, CV_8UC4, cv::Scalar(1, 2, 3, 4)));
    InputImage two = planar_from_mat(cv::Mat(9, 9, CV_16UC2, cv::Scalar(1, 2)));
    // Two and four channels are both refused, whatever the depth; one of the images is uint16,
    // which is fine for a single plane.
    for (const InputImage* in : {&rgba, &two}) {
        ImageResult out;
        EXPECT_EQ(orvo_clahe_image(in->get(), 2.0, out.get()), -1);
        expect_empty_failure(out, "adaptive histogram equalization requires a single-channel or RGB image");
    }
    ImageResult missing;
    EXPECT_EQ(orvo_clahe_image(nullptr, 2.0, missing.get()), -1);
    expect_empty_failure(missing, "missing image input");

    // Images smaller than the 8 x 8 grid and unusual clip limits still work.
    for (double clip : {0.0, -1.0, 1000.0}) {
        InputImage tiny = planar_from_mat(random_mat(3, 2, CV_8UC1, 5));
        ImageResult out;
        EXPECT_EQ(orvo_clahe_image(tiny.get(), clip, out.get()), 0) << clip << ": " << out.message();
        EXPECT_EQ(out.rec.rows, 3);
        EXPECT_EQ(out.rec.cols, 2);
    }
}

TEST(Dct, MatchesOpenCvAndRoundTrips)
{
    // 48 rows by 64 columns, both even, because OpenCV's DCT refuses odd sizes.
    cv::Mat src = photo(0)(cv::Rect(0, 0, 64, 48)).clone();
    InputImage in = planar_from_mat(src);
    ImageResult forward;
    ASSERT_EQ(orvo_dct_image(in.get(), 0, forward.get()), 0) << forward.message();
    ASSERT_EQ(forward.rec.depth, 6);
    cv::Mat src64, expected;
    // The library transforms in float64 whatever the input depth, so the reference does the same.
    src.convertTo(src64, CV_64F);
    cv::dct(src64, expected);
    EXPECT_EQ(max_abs_diff(forward.mat(), expected), 0.0);

    ImageResult other;  // every inverse value but 1 is the forward transform
    ASSERT_EQ(orvo_dct_image(in.get(), 2, other.get()), 0);
    EXPECT_EQ(max_abs_diff(other.mat(), expected), 0.0);

    ImageResult back;
    // The forward record is used as the input of the inverse call. The result is compared with the
    // float64 source and with a small tolerance, since two transforms leave rounding errors.
    ASSERT_EQ(orvo_dct_image(forward.get(), 1, back.get()), 0);
    EXPECT_LT(max_abs_diff(back.mat(), src64), 1e-9);

    // A 1 x 1 image is allowed; an odd size goes to OpenCV, whose text comes back.
    InputImage one = planar_from_mat(cv::Mat(1, 1, CV_32FC1, cv::Scalar(3)));
    ImageResult one_out;
    ASSERT_EQ(orvo_dct_image(one.get(), 0, one_out.get()), 0);
    // With a single element the transform's scale factor is 1, so the value 3 comes back
    // unchanged.
    EXPECT_DOUBLE_EQ(one_out.mat().at<double>(0, 0), 3.0);
    InputImage odd = planar_from_mat(cv::Mat(5, 4, CV_8UC1, cv::Scalar(3)));
    ImageResult odd_out;
    EXPECT_EQ(orvo_dct_image(odd.get(), 0, odd_out.get()), -1);
    EXPECT_NE(odd_out.message().find("Odd-size DCT"), std::string::npos) << odd_out.message();
    EXPECT_EQ(odd_out.rec.data, nullptr);

    // The channel count is the library's own check, so here the exact text is known and no OpenCV
    // text is involved.
    InputImage rgb = planar_from_mat(cv::Mat(4, 4, CV_8UC3, cv::Scalar(3)));
    ImageResult rgb_out;
    EXPECT_EQ(orvo_dct_image(rgb.get(), 0, rgb_out.get()), -1);
    expect_empty_failure(rgb_out, "DCT requires a single-channel matrix");
}

TEST(Denoise, MatchesOpenCvForGreyAndColour)
{
    const cv::Mat bgr = photo();
    cv::Mat grey;
    cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
    InputImage in_grey = planar_from_mat(grey);
    InputImage in_bgr = planar_from_mat(bgr);
    cv::setUseOptimized(false);

    ImageResult out_grey;
    // For grey images only the first strength matters: the colour strength 1.0 does not appear in
    // the reference call, and the results must still be equal.
    ASSERT_EQ(orvo_denoise_image(in_grey.get(), 12.0, 1.0, 5, 15, out_grey.get()), 0) << out_grey.message();
    cv::Mat expected_grey;
    cv::fastNlMeansDenoising(grey, expected_grey, 12.0f, 5, 15);
    EXPECT_EQ(max_abs_diff(out_grey.mat(), expected_grey), 0.0);

    ImageResult out_bgr;
    // The two strengths differ so that swapping them would show, and the same holds for the
    // template window 3 and the search window 11.
    ASSERT_EQ(orvo_denoise_image(in_bgr.get(), 9.0, 7.0, 3, 11, out_bgr.get()), 0) << out_bgr.message();
    cv::Mat expected_bgr;
    cv::fastNlMeansDenoisingColored(bgr, expected_bgr, 9.0f, 7.0f, 3, 11);
    EXPECT_EQ(out_bgr.rec.channels, 3);
    EXPECT_EQ(max_abs_diff(out_bgr.mat(), expected_bgr), 0.0);
}

TEST(Denoise, ChecksInOrder)
{
    InputImage grey = planar_from_mat(cv::Mat(8, 8, CV_8UC1, cv::Scalar(3)));
    InputImage floats = planar_from_mat(cv::Mat(8, 8, CV_32FC1, cv::Scalar(3)));
    InputImage two = planar_from_mat(cv::Mat(8, 8, CV_8UC2, cv::Scalar(3)));
    // The image pointers are borrowed from the InputImage objects above, which must outlive the
    // table.
    struct Case {
        const orvo_image* image;
        double strength, color_strength;
        int template_window, search_window;
        const char* expected;
    };
    // Strengths are checked before window sizes: the second row has strength 0 and an even window
    // of 4, and must report the strength. The search window -7 is odd but negative, so both
    // conditions are needed. Depth and channel count come up only with valid parameters.
    const Case cases[] = {
        {nullptr, 0, 0, 0, 0, "missing image input"},
        {grey.get(), 0, 3, 4, 3, "denoise strength values must be positive"},
        {grey.get(), 3, 0, 3, 3, "denoise strength values must be positive"},  // grey: still checked
        {grey.get(), 3, 3, 4, 7, "denoise window sizes must be positive and odd"},
        {grey.get(), 3, 3, 3, -7, "denoise window sizes must be positive and odd"},
        {floats.get(), 3, 3, 3, 7, "denoise currently supports uint8 images"},
        {two.get(), 3, 3, 3, 7, "denoise supports single-channel or RGB images"},
    };
    for (const Case& c : cases) {
        ImageResult out;
        EXPECT_EQ(orvo_denoise_image(c.image, c.strength, c.color_strength, c.template_window, c.search_window, out.get()),
                  -1)
            << c.expected;
        expect_empty_failure(out, c.expected);
    }
}

TEST(Inpaint, MatchesOpenCvWithABinarisedMask)
{
    const cv::Mat bgr = photo();
    cv::Mat damaged = bgr.clone();
    cv::Mat mask = cv::Mat::zeros(bgr.size(), CV_64FC1);
    // The same line is drawn in the image and in the mask, so the mask covers exactly the damaged
    // pixels.
    cv::line(damaged, cv::Point(10, 10), cv::Point(150, 100), cv::Scalar(255, 255, 255), 3);
    cv::line(mask, cv::Point(10, 10), cv::Point(150, 100), cv::Scalar(0.5), 3);  // 0.5 counts as masked
    // Each nonzero mask value counts as masked, giving 255 there and 0 elsewhere. Converting 0.5
    // by rounding would give 0 and leave the mask empty.
    cv::Mat mask8 = mask != 0;
    InputImage in = planar_from_mat(damaged);
    InputImage in_mask = planar_from_mat(mask);
    // Method 0 is cv::INPAINT_NS and 1 is cv::INPAINT_TELEA; the number goes to OpenCV unchanged.
    for (int method : {0, 1}) {
        ImageResult out;
        cv::setUseOptimized(false);
        ASSERT_EQ(orvo_inpaint_image(in.get(), in_mask.get(), 3.0, method, out.get()), 0) << out.message();
        cv::Mat expected;
        cv::inpaint(damaged, mask8, expected, 3.0, method);
        EXPECT_EQ(out.rec.depth, 0);
        EXPECT_EQ(max_abs_diff(out.mat(), expected), 0.0) << method;
        // The line is gone: the repaired pixels are no longer white.
        EXPECT_NE(out.mat().at<cv::Vec3b>(cv::Point(80, 55)), cv::Vec3b(255, 255, 255));
    }

    // A float64 grey image is converted to uint8 first (saturating).
    cv::Mat grey64;
    cv::cvtColor(damaged, grey64, cv::COLOR_BGR2GRAY);
    // The scaling leaves the uint8 range at both ends: white becomes 255 * 1.2 - 10 = 296 and
    // black becomes -10, which must saturate to 255 and 0.
    grey64.convertTo(grey64, CV_64F, 1.2, -10);
    InputImage in_grey = planar_from_mat(grey64);
    ImageResult out_grey;
    ASSERT_EQ(orvo_inpaint_image(in_grey.get(), in_mask.get(), 2.0, 1, out_grey.get()), 0);
    cv::Mat grey8, expected_grey;
    grey64.convertTo(grey8, CV_8U);
    cv::inpaint(grey8, mask8, expected_grey, 2.0, 1);
    EXPECT_EQ(max_abs_diff(out_grey.mat(), expected_grey), 0.0);
}

TEST(Inpaint, ChecksInOrder)
{
    InputImage image = planar_from_mat(cv::Mat(8, 8, CV_8UC3, cv::Scalar(3)));
    InputImage rgba = planar_from_mat(cv::Mat(8, 8, CV_8UC4, cv::Scalar(3)));
    InputImage mask = planar_from_mat(cv::Mat(8, 8, CV_8UC1, cv::Scalar(1)));
    InputImage small_mask = planar_from_mat(cv::Mat(8, 7, CV_8UC1, cv::Scalar(1)));
    InputImage rgb_mask = planar_from_mat(cv::Mat(8, 8, CV_8UC3, cv::Scalar(1)));
    // The copy shares the mask's pixels and differs only in its depth code, which the library must
    // refuse.
    orvo_image bad = mask.record;
    bad.depth = 7;
    struct Case {
        const orvo_image* image;
        const orvo_image* mask;
        int method;
        const char* expected;
    };
    // The third row combines two broken records with method 2 and must report the method, so
    // records are examined only after it. The mask's channel count and size are then checked; 8 x
    // 7 against 8 x 8 is a mismatch in columns alone.
    const Case cases[] = {
        {nullptr, mask.get(), 0, "missing image or mask input"},
        {image.get(), nullptr, 0, "missing image or mask input"},
        {&bad, &bad, 2, "inpaint method must be 0 or 1"},  // before any conversion
        {image.get(), &bad, 0, "invalid image input"},
        {image.get(), rgb_mask.get(), 0, "mask must be single-channel"},
        {image.get(), small_mask.get(), 0, "mask size must match source image size"},
    };
    for (const Case& c : cases) {
        ImageResult out;
        EXPECT_EQ(orvo_inpaint_image(c.image, c.mask, 3, c.method, out.get()), -1) << c.expected;
        expect_empty_failure(out, c.expected);
    }
    // Four planes reach OpenCV, which refuses them with its own text.
    ImageResult out;
    EXPECT_EQ(orvo_inpaint_image(rgba.get(), mask.get(), 3, 0, out.get()), -1);
    EXPECT_NE(out.message().find("inpaint"), std::string::npos) << out.message();
    EXPECT_EQ(out.rec.data, nullptr);
}
