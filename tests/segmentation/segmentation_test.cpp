// Segmentation operations against OpenCV called directly on the same data (with OpenCV's random
// generator seeded the same way on both sides), plus the library's own rules: rectangle
// clipping, 1-based cluster labels, 0-based superpixel labels and the watershed colour table.
#include "test_support.hpp"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/ximgproc.hpp>

#include <climits>
#include <cmath>
#include <functional>
#include <set>

using namespace orvo_test;

namespace {

// The area must lie inside the picture, since OpenCV throws on a region that reaches past the
// edge. The clone gives the crop its own tightly packed pixels instead of a view into the full
// picture's rows.
cv::Mat photo_crop(const char* name, cv::Rect area)
{
    return sample_image(name)(area).clone();
}

// The two outputs of one library call, in argument order. GrabCut fills mask then cut-out, k-means
// labels then centres, superpixels labels then contour mask, but watershed puts the colour picture
// first and the flooded markers second. The tests look for error text in first, whichever output
// it is.
struct Pair {
    ImageResult first, second;
};

// A failed call must leave both outputs without pixel memory. The checks are non-fatal, so one run
// reports every field that is wrong, and what names the failing case in the output.
void expect_neither_holds_a_block(const Pair& r, const char* what)
{
    EXPECT_EQ(r.first.rec.data, nullptr) << what;
    EXPECT_EQ(r.second.rec.data, nullptr) << what;
    EXPECT_EQ(r.first.rec.byte_count, 0u) << what;
    EXPECT_EQ(r.second.rec.byte_count, 0u) << what;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// GrabCut
// ---------------------------------------------------------------------------------------------

TEST(GrabCut, MatchesOpenCvOnAPhotoAndMasksTheSegmentedImage)
{
    const cv::Mat src = photo_crop("messi5.jpg", cv::Rect(180, 40, 120, 100));
    InputImage in = planar_from_mat(src);
    // The order is x, y, width, height. This rectangle ends at x 100 and y 95 inside a 120 by 100
    // crop, so neither rounding nor clipping plays a part here.
    const double rect[4] = {20, 10, 80, 85};
    Pair r;
    // grabCut starts its colour models with k-means, which draws from OpenCV's global generator.
    // Each side needs the seed set directly before its own call, because the first run advances
    // the generator and would give the second a different start.
    cv::setRNGSeed(7);
    ASSERT_EQ(orvo_grabcut_image(in.get(), rect, 2, r.first.get(), r.second.get()), 0) << r.first.message();
    EXPECT_EQ(r.first.message(), "");

    cv::setRNGSeed(7);
    cv::Mat mask(src.size(), CV_8UC1, cv::Scalar(0)), bg, fg;
    cv::grabCut(src, mask, cv::Rect(20, 10, 80, 85), bg, fg, 2, cv::GC_INIT_WITH_RECT);
    // The comparisons yield 0 or 255, so dividing by 255 gives the 0/1 mask the library returns.
    // Definite and probable foreground both count as object.
    const cv::Mat expected_mask = ((mask == cv::GC_FGD) | (mask == cv::GC_PR_FGD)) / 255;

    const cv::Mat got_mask = r.first.mat();
    ASSERT_EQ(got_mask.type(), CV_8UC1);
    EXPECT_EQ(max_abs_diff(got_mask, expected_mask), 0.0);
    // An empty mask, or one that fills all 6800 pixels of the rectangle, would make the comparison
    // with OpenCV say little, so both extremes are ruled out.
    EXPECT_GT(cv::countNonZero(got_mask), 100);
    EXPECT_LT(cv::countNonZero(got_mask), 80 * 85);

    const cv::Mat got = r.second.mat();
    ASSERT_EQ(got.type(), CV_8UC3);
    cv::Mat expected = cv::Mat::zeros(src.size(), src.type());
    // Only pixels with a nonzero mask value are copied, so the rest keep the zeros set above. The
    // mask used here has already been matched against OpenCV's.
    src.copyTo(expected, got_mask);
    EXPECT_EQ(max_abs_diff(got, expected), 0.0);
}

// The iterations run one at a time and stop once one changes neither the mask nor the models:
// every count gives OpenCV's own result for that count, and a huge count returns at once.
TEST(GrabCut, EveryIterationCountGivesOpenCvsResultForThatCount)
{
    const cv::Mat src = photo_crop("messi5.jpg", cv::Rect(180, 40, 120, 100));
    InputImage in = planar_from_mat(src);
    const double rect[4] = {20, 10, 80, 85};
    for (int iterations : {1, 3, 6, 15, 40}) {
        Pair r;
        // Reseeding inside the loop makes each count start from the same generator state,
        // independent of the counts tried before it.
        cv::setRNGSeed(7);
        ASSERT_EQ(orvo_grabcut_image(in.get(), rect, iterations, r.first.get(), r.second.get()), 0) << r.first.message();
        cv::setRNGSeed(7);
        cv::Mat mask(src.size(), CV_8UC1, cv::Scalar(0)), bg, fg;
        cv::grabCut(src, mask, cv::Rect(20, 10, 80, 85), bg, fg, iterations, cv::GC_INIT_WITH_RECT);
        const cv::Mat expected = ((mask == cv::GC_FGD) | (mask == cv::GC_PR_FGD)) / 255;
        EXPECT_EQ(max_abs_diff(r.first.mat(), expected), 0.0) << iterations << " iterations";
    }
    Pair huge;
    cv::setRNGSeed(7);
    // Only the status is checked, since a reference run of 2147483647 iterations in OpenCV would
    // be impractical if it carried out each one.
    EXPECT_EQ(orvo_grabcut_image(in.get(), rect, INT_MAX, huge.first.get(), huge.second.get()), 0) << huge.first.message();
}

TEST(GrabCut, RectangleIsRoundedHalfAwayFromZeroAndClippedToTheImage)
{
    const cv::Mat src = photo_crop("messi5.jpg", cv::Rect(200, 60, 100, 100));
    InputImage in = planar_from_mat(src);
    struct Case {
        std::vector<double> rect;
        // This field also steers the loop: an empty rectangle selects the refusal checks, any
        // other is handed to OpenCV as the reference.
        cv::Rect clipped;  // empty: refused
    };
    // The first two rows sit on either side of the limit: from -10, a size of 12 leaves pixels 0
    // and 1, the smallest accepted area, while 11 leaves one pixel and is refused. In the fifth
    // row y runs from -10 to 20 after rounding, which clips to height 20. The 1e12 sizes are cut
    // at the 100 pixel edge, leaving 40 by 30.
    const std::vector<Case> cases = {
        {{-10, -10, 12, 12}, cv::Rect(0, 0, 2, 2)},
        {{-10, -10, 11, 11}, cv::Rect()},
        {{100, 0, 10, 10}, cv::Rect()},      // wholly outside
        {{0, 0, -5, 50}, cv::Rect()},        // negative width
        {{9.5, -9.5, 30, 29.5}, cv::Rect(10, 0, 30, 20)},  // 9.5 -> 10, -9.5 -> -10, 29.5 -> 30
        {{98.5, 0, 5, 50}, cv::Rect()},      // 98.5 -> 99: one column left
        {{60, 70, 1e12, 1e12}, cv::Rect(60, 70, 40, 30)},  // no overflow at the far corner
        {{std::nan(""), 0, 50, 50}, cv::Rect()},
    };
    for (const Case& c : cases) {
        Pair r;
        cv::setRNGSeed(5);
        const int status = orvo_grabcut_image(in.get(), c.rect.data(), 1, r.first.get(), r.second.get());
        if (c.clipped.empty()) {
            EXPECT_EQ(status, -1) << c.rect[0] << " " << c.rect[2];
            EXPECT_EQ(r.first.message(),
                      "grabcut rectangle must overlap the image with at least 2 pixels in each direction");
            expect_neither_holds_a_block(r, "refused rectangle");
            // A refused case has no mask, so the comparisons below must not run for it.
            continue;
        }
        ASSERT_EQ(status, 0) << r.first.message();
        // Everything outside the clipped rectangle is definite background, and the mask is the
        // one OpenCV gives for that rectangle.
        cv::Mat outside = r.first.mat().clone();
        // With the inside blanked, any nonzero pixel still counted must lie outside the clipped
        // rectangle.
        outside(c.clipped).setTo(0);
        EXPECT_EQ(cv::countNonZero(outside), 0) << c.clipped;
        cv::setRNGSeed(5);
        cv::Mat mask(src.size(), CV_8UC1, cv::Scalar(0)), bg, fg;
        // OpenCV receives the rectangle already rounded and clipped, so equal masks show that the
        // library arrived at exactly these whole-pixel bounds.
        cv::grabCut(src, mask, c.clipped, bg, fg, 1, cv::GC_INIT_WITH_RECT);
        EXPECT_EQ(max_abs_diff(r.first.mat(), ((mask == cv::GC_FGD) | (mask == cv::GC_PR_FGD)) / 255), 0.0)
            << c.clipped;
    }
}

TEST(GrabCut, ChecksComeInOrderWithTheirTexts)
{
    InputImage grey = planar_from_mat(cv::Mat(20, 20, CV_8UC1, cv::Scalar(9)));
    InputImage deep = planar_from_mat(cv::Mat(20, 20, CV_16UC3, cv::Scalar(9, 9, 9)));
    InputImage rgb = planar_from_mat(cv::Mat(20, 20, CV_8UC3, cv::Scalar(9, 9, 9)));
    // The record is copied so that changing its depth leaves rgb usable for the other rows.
    orvo_image broken = rgb.record;
    broken.depth = 7;
    const double rect[4] = {2, 2, 10, 10};
    const std::string args = "grabcut requires an image, rectangle, and positive iteration count";
    struct Case {
        const orvo_image* image;
        const double* rect;
        int iterations;
        std::string text;
    };
    // The row with the altered depth expects the general text and not the 8-bit one, which pins
    // the validity check ahead of the check on the kind of image.
    const std::vector<Case> cases = {
        {nullptr, rect, 1, args},
        {rgb.get(), nullptr, 1, args},
        {rgb.get(), rect, 0, args},
        {&broken, rect, 1, "invalid image input"},
        {grey.get(), rect, 1, "grabcut requires an 8-bit RGB image"},
        {deep.get(), rect, 1, "grabcut requires an 8-bit RGB image"},
    };
    for (const Case& c : cases) {
        Pair r;
        EXPECT_EQ(orvo_grabcut_image(c.image, c.rect, c.iterations, r.first.get(), r.second.get()), -1);
        EXPECT_EQ(r.first.message(), c.text);
        // The error text goes to the first output only; the second keeps an empty message.
        EXPECT_EQ(r.second.message(), "");
        expect_neither_holds_a_block(r, c.text.c_str());
    }
    // With the second output missing the call can only report through its status. The first record
    // must keep the filler it held before the call, which the value in rows shows.
    ImageResult only;
    EXPECT_EQ(orvo_grabcut_image(rgb.get(), rect, 1, only.get(), nullptr), -1);
    EXPECT_EQ(only.rec.rows, 0x5a5a5a5a);  // nothing written
    // The filler is replaced by a zeroed record before the result goes out of scope, so that
    // nothing handling it afterwards takes filler for a real pointer or size.
    only.rec = orvo_image{};
}

TEST(GrabCut, FourPlaneImageDropsAlpha)
{
    const cv::Mat bgr = photo_crop("messi5.jpg", cv::Rect(200, 60, 60, 50));
    cv::Mat bgra;
    // The conversion adds a constant alpha of 255 and leaves the three colours unchanged, so both
    // inputs carry the same picture.
    cv::cvtColor(bgr, bgra, cv::COLOR_BGR2BGRA);
    InputImage in4 = planar_from_mat(bgra);
    InputImage in3 = planar_from_mat(bgr);
    const double rect[4] = {5, 5, 50, 40};
    Pair with_alpha, without;
    cv::setRNGSeed(3);
    ASSERT_EQ(orvo_grabcut_image(in4.get(), rect, 1, with_alpha.first.get(), with_alpha.second.get()), 0)
        << with_alpha.first.message();
    cv::setRNGSeed(3);
    ASSERT_EQ(orvo_grabcut_image(in3.get(), rect, 1, without.first.get(), without.second.get()), 0);
    // The cut-out comes back with three channels even for a four-plane input. With equal seeds,
    // identical masks and cut-outs show that alpha did not enter the segmentation.
    EXPECT_EQ(with_alpha.second.rec.channels, 3);
    EXPECT_EQ(max_abs_diff(with_alpha.first.mat(), without.first.mat()), 0.0);
    EXPECT_EQ(max_abs_diff(with_alpha.second.mat(), without.second.mat()), 0.0);
}

// ---------------------------------------------------------------------------------------------
// k-means
// ---------------------------------------------------------------------------------------------

TEST(KMeans, TwoColoursGiveLabelsOneAndTwoAndCentresInOpenCvChannelOrder)
{
    // Left half RGB (200, 30, 10), right half RGB (5, 100, 250), given as an int16 image.
    cv::Mat bgr(6, 10, CV_16SC3, cv::Scalar(10, 30, 200));
    // Columns 5 to 9 get the second colour. The scalars are in blue, green, red order, the reverse
    // of the RGB values named above.
    bgr(cv::Rect(5, 0, 5, 6)).setTo(cv::Scalar(250, 100, 5));
    InputImage in = planar_from_mat(bgr);
    Pair r;
    // No seed is set because which colour becomes cluster 1 is left open; the checks below accept
    // either numbering.
    ASSERT_EQ(orvo_kmeans_image(in.get(), 2, r.first.get(), r.second.get()), 0) << r.first.message();
    const cv::Mat labels = r.first.mat();
    ASSERT_EQ(labels.type(), CV_64FC1);
    ASSERT_EQ(labels.size(), cv::Size(10, 6));
    const double left = labels.at<double>(0, 0), right = labels.at<double>(0, 9);
    // Comparing sets ignores the order but still demands two different labels, exactly 1 and 2.
    EXPECT_EQ(std::set<double>({left, right}), std::set<double>({1.0, 2.0}));
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 10; ++x) ASSERT_EQ(labels.at<double>(y, x), x < 5 ? left : right) << y << " " << x;

    const cv::Mat centres = r.second.mat();
    ASSERT_EQ(centres.type(), CV_64FC1);
    // There is one row per cluster and one column per channel.
    ASSERT_EQ(centres.rows, 2);
    ASSERT_EQ(centres.cols, 3);
    // Labels count from 1 and matrix rows from 0, so label 2 finds its centre in row 1.
    const int l = static_cast<int>(left) - 1, rr = static_cast<int>(right) - 1;
    EXPECT_NEAR(centres.at<double>(l, 0), 10.0, 1e-3);  // blue first
    EXPECT_NEAR(centres.at<double>(l, 1), 30.0, 1e-3);
    EXPECT_NEAR(centres.at<double>(l, 2), 200.0, 1e-3);
    EXPECT_NEAR(centres.at<double>(rr, 0), 250.0, 1e-3);
    EXPECT_NEAR(centres.at<double>(rr, 2), 5.0, 1e-3);
}

TEST(KMeans, MatchesOpenCvOnAPhotoWithTheSameSeed)
{
    const cv::Mat src = photo_crop("fruits.jpg", cv::Rect(100, 100, 90, 70));
    InputImage in = planar_from_mat(src);
    Pair r;
    // The k-means++ start picks its centres at random, so labels and centres agree exactly only if
    // both runs begin from the same generator state.
    cv::setRNGSeed(11);
    ASSERT_EQ(orvo_kmeans_image(in.get(), 4, r.first.get(), r.second.get()), 0) << r.first.message();

    cv::setRNGSeed(11);
    cv::Mat samples, labels, centres;
    // cv::kmeans accepts only 32-bit float samples.
    src.convertTo(samples, CV_32F);
    // The reshape turns the 70 by 90 picture into 6300 rows of three values, one sample per pixel.
    // The stopping rule (100 iterations or a centre shift of 0.1), the 3 attempts and the start
    // method all influence the result, so they have to stay equal to the library's for an exact
    // match.
    cv::kmeans(samples.reshape(1, src.rows * src.cols), 4, labels,
               cv::TermCriteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 100, 0.1), 3, cv::KMEANS_PP_CENTERS,
               centres);
    cv::Mat expected_labels, expected_centres;
    // The 6300 by 1 label column is folded back into 70 rows, and the final argument adds 1,
    // turning OpenCV's 0 to 3 into 1 to 4.
    labels.reshape(1, src.rows).convertTo(expected_labels, CV_64F, 1.0, 1.0);
    centres.convertTo(expected_centres, CV_64F);
    EXPECT_EQ(max_abs_diff(r.first.mat(), expected_labels), 0.0);
    EXPECT_EQ(max_abs_diff(r.second.mat(), expected_centres), 0.0);
}

TEST(KMeans, Failures)
{
    InputImage rgb = planar_from_mat(random_mat(4, 4, CV_8UC3));
    InputImage five = planar_from_mat(random_mat(4, 4, CV_8UC(5)));
    const std::string args = "k-means requires an image and at least two clusters";
    struct Case {
        const orvo_image* image;
        int clusters;
        std::string text;  // empty: OpenCV's own text
    };
    // Each of the first three rows meets one of the library's own checks. The last asks for 17
    // clusters from 4 x 4 = 16 pixels, which cv::kmeans itself rejects, so its exception must come
    // back as a status and a message.
    const std::vector<Case> cases = {
        {nullptr, 3, args},
        {rgb.get(), 1, args},
        {five.get(), 2, "unsupported image channel count"},
        {rgb.get(), 17, ""},  // more clusters than pixels
    };
    for (const Case& c : cases) {
        Pair r;
        EXPECT_EQ(orvo_kmeans_image(c.image, c.clusters, r.first.get(), r.second.get()), -1);
        if (c.text.empty())
            EXPECT_NE(r.first.message().find("OpenCV"), std::string::npos) << r.first.message();
        else
            EXPECT_EQ(r.first.message(), c.text);
        // This holds for the OpenCV exception as well: a failure in the middle of the work must
        // leave no pixel memory in either output.
        expect_neither_holds_a_block(r, c.text.c_str());
    }
}

// ---------------------------------------------------------------------------------------------
// Superpixels
// ---------------------------------------------------------------------------------------------

TEST(Superpixels, MatchOpenCvSlicoWithLabelsFromZero)
{
    const cv::Mat src = photo_crop("fruits.jpg", cv::Rect(50, 60, 120, 90));
    cv::Mat grey;
    cv::cvtColor(src, grey, cv::COLOR_BGR2GRAY);
    // The same parameters run on a colour and a grey image to cover both accepted channel counts.
    for (const cv::Mat& image : {src, grey}) {
        InputImage in = planar_from_mat(image);
        Pair r;
        ASSERT_EQ(orvo_superpixels_image(in.get(), 15, 12.5, 4, r.first.get(), r.second.get()), 0)
            << r.first.message();

        cv::Mat bgr = image;
        // The reference expands grey to three equal channels. The conversion allocates new pixels
        // because the type changes, so the image shared through bgr is not overwritten.
        if (image.channels() == 1) cv::cvtColor(image, bgr, cv::COLOR_GRAY2BGR);
        // OpenCV takes the ruler as a float. 12.5 is exact in both float and double, so the
        // narrowing cannot cause a difference.
        auto slic = cv::ximgproc::createSuperpixelSLIC(bgr, cv::ximgproc::SLICO, 15, 12.5f);
        slic->iterate(4);
        cv::Mat labels, contours, expected_labels;
        slic->getLabels(labels);
        // Passing false selects the thin contour line; the thick one would mark more pixels and no
        // longer match.
        slic->getLabelContourMask(contours, false);
        // Only the type changes here; unlike the k-means labels, no 1 is added.
        labels.convertTo(expected_labels, CV_64F);

        const cv::Mat got = r.first.mat();
        ASSERT_EQ(got.type(), CV_64FC1);
        EXPECT_EQ(max_abs_diff(got, expected_labels), 0.0);
        double lowest = 1, highest = 0;
        cv::minMaxLoc(got, &lowest, &highest);
        EXPECT_EQ(lowest, 0.0);
        // Labels run from 0 to N - 1, so the highest plus one must equal the number of
        // superpixels.
        EXPECT_EQ(highest + 1, slic->getNumberOfSuperpixels());
        const cv::Mat mask = r.second.mat();
        ASSERT_EQ(mask.type(), CV_8UC1);
        EXPECT_EQ(max_abs_diff(mask, contours), 0.0);
        EXPECT_GT(cv::countNonZero(mask), 0);
    }
}

TEST(Superpixels, Failures)
{
    InputImage rgb = planar_from_mat(random_mat(30, 30, CV_8UC3));
    InputImage two = planar_from_mat(random_mat(30, 30, CV_8UC2));
    InputImage deep = planar_from_mat(random_mat(30, 30, CV_16UC3));
    const std::string args = "superpixels require positive region size, ruler, and iteration count";
    const std::string kind = "superpixels require an 8-bit grayscale or RGB image";
    struct Case {
        const orvo_image* image;
        int region;
        double ruler;
        int iterations;
        std::string text;
    };
    // A region size of 1 is refused although it is positive, and with the same text as a zero
    // ruler or iteration count.
    const std::vector<Case> cases = {
        {nullptr, 10, 10, 1, args}, {rgb.get(), 1, 10, 1, args}, {rgb.get(), 10, 0, 1, args},
        {rgb.get(), 10, 10, 0, args}, {two.get(), 10, 10, 1, kind}, {deep.get(), 10, 10, 1, kind},
    };
    for (const Case& c : cases) {
        Pair r;
        EXPECT_EQ(orvo_superpixels_image(c.image, c.region, c.ruler, c.iterations, r.first.get(), r.second.get()), -1);
        EXPECT_EQ(r.first.message(), c.text);
        expect_neither_holds_a_block(r, c.text.c_str());
    }
}

// ---------------------------------------------------------------------------------------------
// Watershed
// ---------------------------------------------------------------------------------------------

namespace {

// The colour table's recurrence written out on its own: RGB of object m (1-based).
cv::Vec3b table_colour(int m)
{
    // Each call starts again from the seed and replays three draws per object, so object m costs
    // 3m draws and a value of m below 1 gives black.
    uint64_t s = 12345;
    auto draw = [&s] {
        // The low 32 bits are the current value and the high 32 bits the carry. The product plus
        // the carry always fits in 64 bits, so nothing is lost.
        s = (s & 0xffffffffu) * 4164903690u + (s >> 32);
        // Only the low byte is kept. For the first draw 12345 ends in byte 57 and the multiplier
        // in byte 10; 57 * 10 = 570, and 570 mod 256 = 58, the red of object 1.
        return static_cast<uint8_t>(s);
    };
    cv::Vec3b rgb;
    for (int i = 0; i < m; ++i) {
        // Separate statements fix the order of the draws. As arguments of one constructor call
        // they could be evaluated in any order and swap the channels.
        const uint8_t r = draw();
        const uint8_t g = draw();
        const uint8_t b = draw();
        rgb = cv::Vec3b(r, g, b);
    }
    return rgb;
}

cv::Mat hand_placed_markers(cv::Size size)
{
    // Zero means undecided, and watershed fills those pixels from the seeds. The seeds reach
    // column 118 and row 84, so a smaller size would cut some of them off.
    cv::Mat markers = cv::Mat::zeros(size, CV_16UC1);
    cv::rectangle(markers, cv::Rect(5, 5, 8, 8), cv::Scalar(1), cv::FILLED);
    cv::rectangle(markers, cv::Rect(60, 40, 10, 6), cv::Scalar(2), cv::FILLED);
    cv::circle(markers, cv::Point(110, 80), 4, cv::Scalar(3), cv::FILLED);
    cv::rectangle(markers, cv::Rect(115, 5, 4, 4), cv::Scalar(9), cv::FILLED);  // above object_count
    return markers;
}

}  // namespace

TEST(Watershed, ColourTableFollowsItsRecurrence)
{
    // These literal values anchor the helper, since the tests below use it as their reference.
    EXPECT_EQ(table_colour(1), cv::Vec3b(58, 7, 223));
    EXPECT_EQ(table_colour(2), cv::Vec3b(183, 45, 62));
    EXPECT_EQ(table_colour(3), cv::Vec3b(76, 143, 80));
    // The same draws as OpenCV's own generator with that seed.
    cv::RNG rng(12345);
    for (int m = 1; m <= 5; ++m) {
        // The three initialisers run from left to right, so d1 to d3 are consecutive draws.
        const uint8_t d1 = static_cast<uint8_t>(rng.next()), d2 = static_cast<uint8_t>(rng.next()),
                      d3 = static_cast<uint8_t>(rng.next());
        EXPECT_EQ(table_colour(m), cv::Vec3b(d1, d2, d3)) << m;
    }
}

TEST(Watershed, RegionsOfAPhotoTakeTheirColoursAndBoundariesStayBlack)
{
    const cv::Mat src = photo_crop("fruits.jpg", cv::Rect(150, 120, 130, 100));
    const cv::Mat markers = hand_placed_markers(src.size());
    InputImage in = planar_from_mat(src);
    InputImage seeds = planar_from_mat(markers);
    Pair r;
    ASSERT_EQ(orvo_watershed_image(in.get(), seeds.get(), 3, r.first.get(), r.second.get()), 0) << r.first.message();
    EXPECT_EQ(r.first.message(), "");
    EXPECT_EQ(r.second.message(), "");

    cv::Mat expected;
    // cv::watershed needs 32-bit signed markers and overwrites them in place, so the 16-bit seeds
    // are converted into a separate matrix.
    markers.convertTo(expected, CV_32S);
    cv::watershed(src, expected);
    const cv::Mat flooded = r.second.mat();
    ASSERT_EQ(flooded.type(), CV_32SC1);
    EXPECT_EQ(r.second.rec.depth, ORVO_DEPTH_INT32);
    EXPECT_EQ(max_abs_diff(flooded, expected), 0.0);

    const cv::Mat colour = r.first.mat(false);  // planes as returned: R, G, B
    ASSERT_EQ(colour.type(), CV_8UC3);
    int boundaries = 0;
    std::set<int> seen;
    for (int y = 0; y < src.rows; ++y)
        for (int x = 0; x < src.cols; ++x) {
            const int m = flooded.at<int>(y, x);
            // Both the boundary value -1 and marker 9, which exceeds the count of 3, must come out
            // black.
            const cv::Vec3b want = (m >= 1 && m <= 3) ? table_colour(m) : cv::Vec3b(0, 0, 0);
            ASSERT_EQ(colour.at<cv::Vec3b>(y, x), want) << y << " " << x << " marker " << m;
            boundaries += m == -1;
            seen.insert(m);
        }
    EXPECT_GT(boundaries, 0);
    // No 0 remains, as each pixel ends up in a region or on a boundary. Marker 9 is flooded like
    // the others; the count affects colouring only.
    EXPECT_EQ(seen, std::set<int>({-1, 1, 2, 3, 9}));
    // The arguments are row, then column. Seed 1 covers 5 to 12 both ways; seed 2 covers rows 40
    // to 45 and columns 60 to 69.
    EXPECT_EQ(colour.at<cv::Vec3b>(8, 8), cv::Vec3b(58, 7, 223));    // inside the seed of object 1
    EXPECT_EQ(colour.at<cv::Vec3b>(42, 65), cv::Vec3b(183, 45, 62));  // inside the seed of object 2
}

// Marker values far up the table (and the largest int marker with a count of 2147483647) take
// their colours from the same recurrence, computed per marker that occurs.
TEST(Watershed, HighMarkersTakeTheirColoursFromTheSameTable)
{
    const cv::Mat src = photo_crop("fruits.jpg", cv::Rect(150, 120, 130, 100));
    // 32-bit markers are needed because three of the four values do not fit in 16 bits.
    cv::Mat markers(src.size(), CV_32S, cv::Scalar(0));
    cv::rectangle(markers, cv::Rect(5, 5, 6, 6), cv::Scalar(777), cv::FILLED);
    cv::rectangle(markers, cv::Rect(60, 40, 10, 6), cv::Scalar(123456), cv::FILLED);
    cv::circle(markers, cv::Point(110, 80), 4, cv::Scalar(3000001), cv::FILLED);
    cv::rectangle(markers, cv::Rect(115, 5, 4, 4), cv::Scalar(INT_MAX), cv::FILLED);
    InputImage in = planar_from_mat(src), seeds = planar_from_mat(markers);
    Pair r;
    ASSERT_EQ(orvo_watershed_image(in.get(), seeds.get(), INT_MAX, r.first.get(), r.second.get()), 0) << r.first.message();
    const cv::Mat colour = r.first.mat(false);
    EXPECT_EQ(colour.at<cv::Vec3b>(7, 7), table_colour(777));
    EXPECT_EQ(colour.at<cv::Vec3b>(42, 65), table_colour(123456));
    EXPECT_EQ(colour.at<cv::Vec3b>(80, 110), table_colour(3000001));
    // The helper would need over six billion draws for this marker, so the test only asks for a
    // colour other than black.
    EXPECT_NE(colour.at<cv::Vec3b>(7, 117), cv::Vec3b(0, 0, 0));  // coloured, not left black
}

TEST(Watershed, ObjectCountLimitsTheColouredRegions)
{
    const cv::Mat src = photo_crop("fruits.jpg", cv::Rect(150, 120, 130, 100));
    InputImage in = planar_from_mat(src);
    InputImage seeds = planar_from_mat(hand_placed_markers(src.size()));
    // A count of 0 leaves the whole picture black, 1 colours only object 1, and 1073741824 also
    // takes in marker 9.
    for (int count : {0, 1, 1 << 30}) {
        Pair r;
        ASSERT_EQ(orvo_watershed_image(in.get(), seeds.get(), count, r.first.get(), r.second.get()), 0)
            << r.first.message();
        const cv::Mat colour = r.first.mat(false);
        const cv::Mat flooded = r.second.mat();
        for (int y = 0; y < src.rows; ++y)
            for (int x = 0; x < src.cols; ++x) {
                const int m = flooded.at<int>(y, x);
                const bool coloured = m >= 1 && m <= count;
                // This test of black against not black relies on the table colours of markers 1,
                // 2, 3 and 9 all being nonzero, so a new seed value must meet that too.
                ASSERT_EQ(colour.at<cv::Vec3b>(y, x) != cv::Vec3b(0, 0, 0), coloured) << count << " " << m;
            }
    }
}

TEST(Watershed, FloatMarkersAreRoundedBeforeFlooding)
{
    const cv::Mat src = photo_crop("fruits.jpg", cv::Rect(150, 120, 60, 50));
    cv::Mat markers = cv::Mat::zeros(src.size(), CV_64FC1);
    markers(cv::Rect(2, 2, 5, 5)).setTo(1.4);    // -> 1
    // This seed tells rounding from truncation: cutting off 1.6 would give 1, whereas 1.4 gives 1
    // either way.
    markers(cv::Rect(40, 30, 5, 5)).setTo(1.6);  // -> 2
    InputImage in = planar_from_mat(src);
    InputImage seeds = planar_from_mat(markers);
    Pair r;
    ASSERT_EQ(orvo_watershed_image(in.get(), seeds.get(), 2, r.first.get(), r.second.get()), 0) << r.first.message();
    const cv::Mat flooded = r.second.mat();
    EXPECT_EQ(flooded.at<int>(4, 4), 1);
    EXPECT_EQ(flooded.at<int>(32, 42), 2);
}

TEST(Watershed, Failures)
{
    InputImage rgb = planar_from_mat(random_mat(10, 12, CV_8UC3));
    InputImage rgba = planar_from_mat(random_mat(10, 12, CV_8UC4));
    InputImage seeds = planar_from_mat(cv::Mat::zeros(10, 12, CV_32SC1));
    InputImage small = planar_from_mat(cv::Mat::zeros(10, 11, CV_32SC1));
    InputImage two = planar_from_mat(cv::Mat::zeros(10, 12, CV_32SC2));
    // Only the copied record loses its data pointer; seeds itself stays valid for the other rows.
    orvo_image broken = seeds.record;
    broken.data = nullptr;
    const std::string size_text = "watershed markers must be a single-channel image with the same size as the source";
    struct Case {
        const orvo_image* image;
        const orvo_image* markers;
        int count;
        std::string text;
    };
    // A four-plane picture is refused here, whereas GrabCut accepts one and ignores alpha. The
    // small markers are one column short, and two has the right size but an extra channel.
    const std::vector<Case> cases = {
        {nullptr, seeds.get(), 1, "missing watershed input"},
        {rgb.get(), nullptr, 1, "missing watershed input"},
        {rgb.get(), seeds.get(), -1, "object count must be non-negative"},
        {rgb.get(), &broken, 1, "invalid image input"},
        {rgba.get(), seeds.get(), 1, "watershed requires an 8-bit RGB image"},
        {rgb.get(), small.get(), 1, size_text},
        {rgb.get(), two.get(), 1, size_text},
    };
    for (const Case& c : cases) {
        Pair r;
        EXPECT_EQ(orvo_watershed_image(c.image, c.markers, c.count, r.first.get(), r.second.get()), -1);
        EXPECT_EQ(r.first.message(), c.text);
        EXPECT_EQ(r.second.message(), "");
        expect_neither_holds_a_block(r, c.text.c_str());
    }
    // This time the first output is missing, the one that would carry the text, so the status is
    // the only report and the second record must stay untouched.
    ImageResult only;
    EXPECT_EQ(orvo_watershed_image(rgb.get(), seeds.get(), 1, nullptr, only.get()), -1);
    EXPECT_EQ(only.rec.rows, 0x5a5a5a5a);
    only.rec = orvo_image{};
}

// OpenCV's SLIC lays no seed along a side shorter than half the region size and then reads
// outside its seed grid (a crash); such region sizes, and a NaN ruler, fail with texts.
TEST(Superpixels, RegionSizeOfTwiceTheShorterSideOrMoreAndNaNRulerAreRefused)
{
    // The image has 200 rows and 20 columns, so the shorter side sets the limit at 40: region size
    // 39 is the largest accepted and 40 the first refused.
    InputImage tall = planar_from_mat(random_mat(200, 20, CV_8UC3, 5));
    ImageResult labels, contour;
    ASSERT_EQ(orvo_superpixels_image(tall.get(), 39, 10, 1, labels.get(), contour.get()), 0) << labels.message();
    // The largest int is included because the comparison with twice the side must also hold there
    // without overflowing.
    for (int region : {40, 41, 400, 2147483647}) {
        ImageResult l, c;
        EXPECT_EQ(orvo_superpixels_image(tall.get(), region, 10, 1, l.get(), c.get()), -1);
        EXPECT_EQ(l.message(), "superpixel region size must be less than twice the smaller image side") << region;
        EXPECT_EQ(c.rec.data, nullptr);
    }
    ImageResult l, c;
    // Region size 8 is acceptable for this image, leaving the ruler as the only fault. NaN
    // compares false with every number, so a plain test for a ruler of zero or less would let it
    // through.
    EXPECT_EQ(orvo_superpixels_image(tall.get(), 8, std::nan(""), 1, l.get(), c.get()), -1);
    EXPECT_EQ(l.message(), "superpixels require positive region size, ruler, and iteration count");
}
