// Template score maps against OpenCV's matchTemplate called directly, and the order of checks.
#include "test_support.hpp"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <functional>

using namespace orvo_test;

namespace {

// A crop 160 wide and 120 high, loaded once. The clone drops the link to the full photo, and
// callers share its pixels, so they must not modify them.
cv::Mat photo()
{
    static const cv::Mat image = sample_image("messi5.jpg")(cv::Rect(150, 60, 160, 120)).clone();
    return image;
}

}  // namespace

// A patch cut from a photo is found at its 0-based position with the normalised coefficient.
TEST(TemplateMatch, PatchIsFoundWhereItWasCut)
{
    const cv::Mat source = photo();
    // Position and size differ between x and y in both cuts, so swapped axes would fail. The first
    // cut gives a map of 120 - 25 + 1 = 96 rows and 160 - 30 + 1 = 131 columns.
    for (const cv::Rect& cut : {cv::Rect(20, 10, 30, 25), cv::Rect(97, 61, 41, 33)}) {
        InputImage s = planar_from_mat(source), t = planar_from_mat(source(cut).clone());
        ImageResult out;
        ASSERT_EQ(orvo_template_match_image(s.get(), t.get(), 3, out.get()), 0) << out.message();
        EXPECT_EQ(out.rec.rows, source.rows - cut.height + 1);
        EXPECT_EQ(out.rec.cols, source.cols - cut.width + 1);
        EXPECT_EQ(out.rec.channels, 1);
        EXPECT_EQ(out.rec.depth, ORVO_DEPTH_FLOAT32);
        // Widening before the multiplication keeps the product out of int range limits; the first
        // cut needs 96 * 131 * 4 = 50304 bytes.
        EXPECT_EQ(out.rec.byte_count, static_cast<uint64_t>(out.rec.rows) * out.rec.cols * sizeof(float));
        double best = 0;
        cv::Point at;
        // For the normalised coefficient the best match is the maximum, and an exact copy scores 1
        // up to float rounding.
        cv::minMaxLoc(out.mat(), nullptr, &best, nullptr, &at);
        EXPECT_EQ(at.y, cut.y);
        EXPECT_EQ(at.x, cut.x);
        EXPECT_NEAR(best, 1.0, 1e-4);
    }
}

// Every method, on colour and on 16-bit grey input, gives OpenCV's map on the float32 images.
TEST(TemplateMatch, MapsEqualOpenCvForEveryMethod)
{
    cv::Mat grey16;
    cv::cvtColor(photo(), grey16, cv::COLOR_BGR2GRAY);
    // The factor spreads grey levels well past 8 bits without saturating: 255 * 200 = 51000, below
    // the 16-bit limit of 65535.
    grey16.convertTo(grey16, CV_16U, 200.0);
    // The position in this table is the method code passed to the library, so the order must match
    // its codes 0 to 3.
    const int methods[] = {cv::TM_CCORR, cv::TM_CCORR_NORMED, cv::TM_CCOEFF, cv::TM_CCOEFF_NORMED};
    for (const cv::Mat& source : {photo(), grey16}) {
        const cv::Mat templ = source(cv::Rect(40, 30, 23, 17)).clone();
        InputImage s = planar_from_mat(source), t = planar_from_mat(templ);
        cv::Mat s32, t32;
        // OpenCV's matchTemplate takes only 8-bit or float32 images, so the 16-bit source has to
        // be converted before the direct call.
        source.convertTo(s32, CV_MAKETYPE(CV_32F, source.channels()));
        templ.convertTo(t32, CV_MAKETYPE(CV_32F, source.channels()));
        for (int method = 0; method < 4; ++method) {
            ImageResult out;
            ASSERT_EQ(orvo_template_match_image(s.get(), t.get(), method, out.get()), 0) << out.message();
            cv::Mat expected;
            cv::matchTemplate(s32, t32, expected, methods[method]);
            const cv::Mat got = out.mat();
            ASSERT_EQ(got.type(), CV_32FC1);
            // The tolerance scales with the largest score, because plain correlation sums are
            // huge: 23 * 17 pixels in three channels can reach about 76 million, which allows an
            // error near 763. The floor of 1.0 keeps the limit at 1e-5 when the scores are small.
            EXPECT_LE(max_abs_diff(got, expected), 1e-5 * std::max(1.0, cv::norm(expected, cv::NORM_INF)))
                << "method " << method << " channels " << source.channels();
        }
    }
}

TEST(TemplateMatch, TemplateOfTheSourceSizeGivesOneScore)
{
    InputImage s = planar_from_mat(photo());
    ImageResult out;
    // One record serves as both source and template. Method 1 divides the correlation by both
    // norms, which for identical images gives exactly the ratio 1.
    ASSERT_EQ(orvo_template_match_image(s.get(), s.get(), 1, out.get()), 0) << out.message();
    EXPECT_EQ(out.rec.rows, 1);
    EXPECT_EQ(out.rec.cols, 1);
    EXPECT_NEAR(static_cast<const float*>(out.rec.data)[0], 1.0f, 1e-5f);
}

TEST(TemplateMatch, ChecksComeInOrderWithTheirTexts)
{
    const cv::Mat source = photo();
    cv::Mat grey;
    cv::cvtColor(source, grey, cv::COLOR_BGR2GRAY);
    // The grey template is small enough to fit, so its plane count is what sets it apart from the
    // colour source.
    InputImage s = planar_from_mat(source), g = planar_from_mat(grey(cv::Rect(0, 0, 8, 8)).clone());
    InputImage small = planar_from_mat(source(cv::Rect(0, 0, 8, 8)).clone());
    // Only 4 columns wide but one row taller than the source, so a check of the width alone would
    // let it through.
    InputImage tall = planar_from_mat(cv::Mat(source.rows + 1, 4, CV_8UC3, cv::Scalar::all(1)));
    orvo_image bad = small.record;
    // One byte too many must be refused too, so the count has to match the dimensions exactly and
    // not merely be large enough.
    bad.byte_count += 1;
    struct Case {
        const char* text;
        std::function<int(orvo_image*)> call;
    };
    // Some calls carry two faults to pin the order. Method 9 is also invalid, yet the bad record
    // and the channel mismatch are reported first; an oversized template with method 4 reports the
    // size. Codes 4 and -1 then sit just outside the valid range.
    const std::vector<Case> cases = {
        {"missing source image or template", [&](orvo_image* o) { return orvo_template_match_image(nullptr, small.get(), 1, o); }},
        {"missing source image or template", [&](orvo_image* o) { return orvo_template_match_image(s.get(), nullptr, 1, o); }},
        {"invalid image input", [&](orvo_image* o) { return orvo_template_match_image(&bad, small.get(), 1, o); }},
        {"invalid image input", [&](orvo_image* o) { return orvo_template_match_image(s.get(), &bad, 9, o); }},
        {"source image and template must have the same channel count",
         [&](orvo_image* o) { return orvo_template_match_image(s.get(), g.get(), 9, o); }},
        {"template must fit inside the source image", [&](orvo_image* o) { return orvo_template_match_image(s.get(), tall.get(), 1, o); }},
        {"template must fit inside the source image", [&](orvo_image* o) { return orvo_template_match_image(small.get(), s.get(), 4, o); }},
        {"unsupported template matching method", [&](orvo_image* o) { return orvo_template_match_image(s.get(), small.get(), 4, o); }},
        {"unsupported template matching method", [&](orvo_image* o) { return orvo_template_match_image(s.get(), small.get(), -1, o); }},
    };
    for (const Case& c : cases) {
        // A fresh result for each case keeps a text from an earlier failure from satisfying the
        // comparison.
        ImageResult out;
        EXPECT_EQ(c.call(out.get()), -1) << c.text;
        EXPECT_EQ(out.message(), c.text);
        EXPECT_EQ(out.rec.data, nullptr);
        EXPECT_EQ(out.rec.byte_count, 0u);
    }
    EXPECT_EQ(orvo_template_match_image(s.get(), small.get(), 1, nullptr), -1);
}

// Every depth code is accepted with up to four planes; OpenCV's normalisation refuses five
// planes with its own text.
TEST(TemplateMatch, EveryDepthAndUnusualPlaneCountsAreHandled)
{
    for (int depth = 0; depth <= 6; ++depth)
        for (int planes : {1, 2, 4, 5}) {
            const cv::Mat source = random_mat(20, 18, CV_MAKETYPE(depth, planes), 3);
            // The patch is 5 wide and 7 high, so the map is 20 - 7 + 1 = 14 by 18 - 5 + 1 = 14,
            // and its peak belongs at x 4, y 6.
            const cv::Mat templ = source(cv::Rect(4, 6, 5, 7)).clone();
            InputImage s = planar_from_mat(source), t = planar_from_mat(templ);
            ImageResult out;
            const int status = orvo_template_match_image(s.get(), t.get(), 3, out.get());
            if (planes <= 4) {
                ASSERT_EQ(status, 0) << "depth " << depth << " planes " << planes << ": " << out.message();
                EXPECT_EQ(out.rec.rows, 14);
                EXPECT_EQ(out.rec.cols, 14);
                cv::Point at;
                cv::minMaxLoc(out.mat(), nullptr, nullptr, nullptr, &at);
                EXPECT_EQ(at, cv::Point(4, 6)) << "depth " << depth << " planes " << planes;
            } else {
                EXPECT_EQ(status, -1);
                // OpenCV's exception text names the library, so finding that name shows the
                // message came from there and is not one of the fixed texts checked above.
                EXPECT_NE(out.message().find("OpenCV"), std::string::npos) << out.message();
                EXPECT_EQ(out.rec.data, nullptr);
            }
        }
}
