// Binary analysis and thresholding against OpenCV called directly and hand-checked cases.
#include "failure_checks.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace orvo_test;

namespace {

// The real photograph as grey uint8, and a binary mask made from it.
cv::Mat grey_photo()
{
    // The static is filled once, on the first call, so the file is loaded and converted to grey a
    // single time per run. Returning a cv::Mat copies only the header, so every caller shares
    // these pixels. Writing into a returned image in place would change the input of the tests
    // that follow.
    static const cv::Mat image = [] {
        cv::Mat grey;
        cv::cvtColor(sample_image("smarties.png"), grey, cv::COLOR_BGR2GRAY);
        return grey;
    }();
    return image;
}

// With THRESH_OTSU the threshold argument 0 is ignored and the level is computed from the
// histogram. Each call fills a new matrix, so a caller owns its mask alone, unlike the shared
// photograph.
cv::Mat photo_mask()
{
    cv::Mat mask;
    cv::threshold(grey_photo(), mask, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    return mask;
}

// Builds the reference for the normalised distance: each pixel's distance to the nearest zero
// pixel, rescaled so that the smallest becomes 0 and the largest 1. The rescaling is done on
// 32-bit floats and the result widened to double last. The order matters because the caller
// compares with a tolerance of zero, and normalising in double would round differently.
cv::Mat normalised_distance(const cv::Mat& mask, int type)
{
    cv::Mat d;
    cv::distanceTransform(mask, d, type, 3, CV_32F);
    cv::normalize(d, d, 0, 1, cv::NORM_MINMAX);
    d.convertTo(d, CV_64F);
    return d;
}

}  // namespace

// The mode numbers are OpenCV's own, which is why the same integer goes to both calls: 0 to 4 are
// the fixed-threshold modes, 8 is Otsu and 16 is triangle. The last two compute the level and
// ignore the 97 passed in.
TEST(Threshold, ModesMatchOpenCvAndReportTheThresholdUsed)
{
    const cv::Mat src = grey_photo();
    InputImage in = planar_from_mat(src);
    for (int mode : {0, 1, 2, 3, 4, 8, 16}) {
        ImageResult out;
        // A threshold on uint8 data is never negative here, so a value of -1 left behind would
        // show that the call did not report one.
        double used = -1;
        ASSERT_EQ(orvo_threshold_image(in.get(), 97, 200, mode, out.get(), &used), 0) << mode << out.message();
        cv::Mat expected;
        const double threshold = cv::threshold(src, expected, 97, 200, mode);
        EXPECT_EQ(used, threshold) << mode;
        // This branch relies on the photograph: neither automatic method may happen to choose
        // exactly 97 for it. Another sample image could break the check without any change in the
        // thresholding.
        if (mode == 8 || mode == 16)
            EXPECT_NE(used, 97.0) << mode;  // computed, not the one passed
        else
            EXPECT_EQ(used, 97.0);
        // Depth 0 is OpenCV's CV_8U, so the result keeps the uint8 type of its input in every
        // mode.
        ASSERT_EQ(out.rec.depth, 0);
        EXPECT_EQ(max_abs_diff(out.mat(), expected), 0.0) << mode;
    }
}

// A fractional threshold is applied, and reported, as its whole part (OpenCV's rule for uint8).
TEST(Threshold, FractionalThresholdIsReportedAsApplied)
{
    // The pixels lie around the cut: 97 > 97 is false and gives 0, while 98 > 97 gives 255.
    // Comparing with 97.5 would give the same pixels, so it is the reported value that shows the
    // fraction was dropped.
    cv::Mat src = (cv::Mat_<uint8_t>(1, 3) << 97, 98, 99);
    InputImage in = planar_from_mat(src);
    ImageResult out;
    double used = 0;
    ASSERT_EQ(orvo_threshold_image(in.get(), 97.5, 255, 0, out.get(), &used), 0);
    EXPECT_EQ(used, 97.0);
    const cv::Mat got = out.mat();
    EXPECT_EQ(got.at<uint8_t>(0, 0), 0);
    EXPECT_EQ(got.at<uint8_t>(0, 1), 255);
}

TEST(Threshold, OtsuOnABimodalImageGivesZeroAndMaxValue)
{
    // The image has 20 rows and 30 columns. The bright rectangle starts at column 10 and is 20
    // wide and 20 high, so 400 pixels hold 210 and the remaining 200 hold 40.
    cv::Mat src(20, 30, CV_8UC1, cv::Scalar(40));
    src(cv::Rect(10, 0, 20, 20)).setTo(210);
    InputImage in = planar_from_mat(src);
    ImageResult out;
    double used = 0;
    ASSERT_EQ(orvo_threshold_image(in.get(), 0, 255, 8, out.get(), &used), 0);
    // Only a range is checked because the comparison is strictly greater-than: every level from 40
    // up to, but not including, 210 separates the two values in the same way.
    EXPECT_GE(used, 40);
    EXPECT_LT(used, 210);
    const cv::Mat got = out.mat();
    // Indices are row, then column: column 5 is in the dark strip and column 25 in the bright
    // rectangle.
    EXPECT_EQ(got.at<uint8_t>(5, 5), 0);
    EXPECT_EQ(got.at<uint8_t>(5, 25), 255);
    EXPECT_EQ(cv::countNonZero(got), 400);
}

// Several cases are wrong in more than one way, and the message returned shows which check ran
// first. A reordering of the checks therefore fails here even if every check is still present.
TEST(Threshold, ChecksInOrder)
{
    InputImage grey = planar_from_mat(cv::Mat(4, 4, CV_8UC1, cv::Scalar(9)));
    InputImage rgb = planar_from_mat(cv::Mat(4, 4, CV_8UC3, cv::Scalar(9)));
    InputImage wide = planar_from_mat(cv::Mat(4, 4, CV_16UC1, cv::Scalar(9)));
    InputImage negative = planar_from_mat(cv::Mat(4, 4, CV_64FC1, cv::Scalar(-1)));
    // The record is copied before its data pointer is cleared, so grey itself stays valid for the
    // other cases.
    orvo_image bad = grey.record;
    bad.data = nullptr;
    struct Case {
        const orvo_image* image;
        double max_value;
        int mode;
        const char* expected;
    };
    // The first case has a null image, a bad maximum and a bad mode, and must report the image.
    // The next two have a valid image with a bad maximum and a bad mode, and must report the mode.
    // The maximum is then tried just outside both ends, at 256 and -0.5. The remaining cases have
    // valid parameters, so the image itself is what gets refused.
    const Case cases[] = {
        {nullptr, 999, 99, "missing threshold image input"},
        {grey.get(), 999, 9, "unsupported threshold mode"},  // Otsu with inverted binary: refused
        {grey.get(), 999, 32, "unsupported threshold mode"},
        {grey.get(), 256, 0, "maximum threshold value must be in the range 0 to 255"},
        {grey.get(), -0.5, 0, "maximum threshold value must be in the range 0 to 255"},
        {&bad, 255, 0, "invalid image input"},
        {rgb.get(), 255, 0, "thresholding requires a single-channel image"},
        {wide.get(), 255, 0, "thresholding requires a uint8 image"},
        {negative.get(), 255, 0, "thresholding requires a uint8 image"},
    };
    for (const Case& c : cases) {
        ImageResult out;
        // The starting value 42 separates two kinds of failure. With both result pointers present,
        // a refused call resets the threshold to 0; when one of them is null, the call returns
        // before writing and 42 survives.
        double used = 42;
        EXPECT_EQ(orvo_threshold_image(c.image, 10, c.max_value, c.mode, out.get(), &used), -1) << c.expected;
        expect_empty_failure(out, c.expected);
        EXPECT_EQ(used, 0.0);
    }
    double used = 42;
    EXPECT_EQ(orvo_threshold_image(grey.get(), 1, 1, 0, nullptr, &used), -1);
    EXPECT_EQ(used, 42.0);  // nothing written
    ImageResult out;
    EXPECT_EQ(orvo_threshold_image(grey.get(), 1, 1, 0, out.get(), nullptr), -1);
    // The pattern 0x5a5a5a5a is what the result record holds before a call, so finding it again
    // proves that the record was not touched.
    EXPECT_EQ(out.rec.rows, 0x5a5a5a5a);  // not even zeroed
    out.rec.data = nullptr;               // the garbage is not a block
}

// Every binary operation reads nonzero elements of any depth as foreground, negatives included,
// and refuses more than one plane.
TEST(BinaryAnalysis, NegativeCountsAsForegroundAndPlanesAreChecked)
{
    // The 5 x 5 block of -1 has NaN at its centre and a corner pixel outside it holds -0.0.
    // Compared with zero, NaN is unequal and -0.0 is equal, so the input must behave exactly like
    // the plain 0/255 reference mask built next.
    cv::Mat src = cv::Mat::zeros(7, 7, CV_64FC1);
    src(cv::Rect(1, 1, 5, 5)).setTo(-1.0);
    src.at<double>(3, 3) = std::numeric_limits<double>::quiet_NaN();  // foreground too
    src.at<double>(0, 0) = -0.0;                                      // background
    cv::Mat reference = cv::Mat::zeros(7, 7, CV_8UC1);
    reference(cv::Rect(1, 1, 5, 5)).setTo(255);
    InputImage in = planar_from_mat(src);
    InputImage rgb = planar_from_mat(cv::Mat(7, 7, CV_8UC3, cv::Scalar(1, 2, 3)));

    // The operations take different arguments, so each is wrapped to one shape, image in and image
    // out, and a single loop can run the same checks on all of them.
    struct Op {
        const char* name;
        std::function<int(const orvo_image*, orvo_image*)> call;
    };
    const std::vector<Op> ops = {
        {"l1", [](const orvo_image* i, orvo_image* o) { return orvo_distance_l1_image(i, o); }},
        {"distance", [](const orvo_image* i, orvo_image* o) { return orvo_distance_transform_image(i, 2, o); }},
        {"fill", [](const orvo_image* i, orvo_image* o) { return orvo_fill_binary_image(i, o); }},
        {"label", [](const orvo_image* i, orvo_image* o) { return orvo_label_binary_image(i, o); }},
        {"components",
         [](const orvo_image* i, orvo_image* o) {
             // Only the label image is compared here, but the function refuses null result
             // pointers, so the count, statistics and centroids need somewhere to go. They are
             // released when the lambda returns.
             int count = 0;
             MatrixResult stats, centroids;
             return orvo_connected_components(i, 4, o, &count, stats.get(), centroids.get());
         }},
    };
    for (const Op& op : ops) {
        ImageResult ours, expected_out;
        ASSERT_EQ(op.call(in.get(), ours.get()), 0) << op.name << ": " << ours.message();
        // The same operation runs on the clean mask, so its own output is the expected value. This
        // tests how foreground is decided, not whether the operation is right; the tests against
        // OpenCV cover that.
        InputImage mask = planar_from_mat(reference);
        ASSERT_EQ(op.call(mask.get(), expected_out.get()), 0) << op.name;
        EXPECT_EQ(max_abs_diff(ours.mat(), expected_out.mat()), 0.0) << op.name;
        // The background stays 0 in every result, the foreground does not.
        EXPECT_EQ(cv::countNonZero(ours.mat().reshape(1) != 0), 25) << op.name;

        // A three-channel image must be refused with the same message by every operation, whatever
        // its other parameters are.
        ImageResult failed;
        EXPECT_EQ(op.call(rgb.get(), failed.get()), -1) << op.name;
        expect_empty_failure(failed, "binary analysis requires a single-channel image");
    }
}

TEST(BinaryAnalysis, ResultsMatchOpenCvCalledDirectly)
{
    const cv::Mat mask = photo_mask();
    InputImage in = planar_from_mat(mask);
    // Each case pairs a library call with a function that computes the reference. The lambdas
    // capture mask and in by reference, so both must outlive the list.
    struct Case {
        const char* name;
        std::function<int(orvo_image*)> ours;
        std::function<cv::Mat()> reference;
    };
    const std::vector<Case> cases = {
        {"l1", [&](orvo_image* o) { return orvo_distance_l1_image(in.get(), o); },
         [&] {
             cv::Mat d;
             cv::distanceTransform(mask, d, cv::DIST_L1, 3, CV_32F);
             d.convertTo(d, CV_64F);
             return d;
         }},
        {"distance L1", [&](orvo_image* o) { return orvo_distance_transform_image(in.get(), 1, o); },
         [&] { return normalised_distance(mask, cv::DIST_L1); }},
        {"distance L2", [&](orvo_image* o) { return orvo_distance_transform_image(in.get(), 2, o); },
         [&] { return normalised_distance(mask, cv::DIST_L2); }},
        {"distance C", [&](orvo_image* o) { return orvo_distance_transform_image(in.get(), 3, o); },
         [&] { return normalised_distance(mask, cv::DIST_C); }},
        {"label", [&](orvo_image* o) { return orvo_label_binary_image(in.get(), o); },
         [&] {
             // The reference uses 4-connectivity because the label operation takes no such
             // parameter and joins pixels only through their sides. Converting the integer labels
             // to double is exact, so zero tolerance is fair.
             cv::Mat l;
             cv::connectedComponents(mask, l, 4, CV_32S);
             l.convertTo(l, CV_64F);
             return l;
         }},
    };
    for (const Case& c : cases) {
        ImageResult out;
        // This OpenCV switch is global rather than per call. It is set before both computations
        // because results compared with zero tolerance must not differ through the choice of code
        // path.
        cv::setUseOptimized(false);
        ASSERT_EQ(c.ours(out.get()), 0) << c.name << ": " << out.message();
        const cv::Mat expected = c.reference();
        // Depth 6 is OpenCV's CV_64F: distances and labels both come back as doubles, whatever the
        // depth of the mask.
        ASSERT_EQ(out.rec.depth, 6) << c.name;
        EXPECT_EQ(max_abs_diff(out.mat(), expected), 0.0) << c.name;
    }
}

TEST(Distance, L1InCornersAndNormalisedRange)
{
    // The only zero is in the centre, so each L1 distance can be worked out by hand. A corner is
    // two rows and two columns away, which gives 2 + 2 = 4, and the pixel at row 2, column 3 is
    // one step away.
    cv::Mat src = cv::Mat::ones(5, 5, CV_8UC1);
    src.at<uint8_t>(2, 2) = 0;
    InputImage in = planar_from_mat(src);
    ImageResult out;
    ASSERT_EQ(orvo_distance_l1_image(in.get(), out.get()), 0);
    const cv::Mat d = out.mat();
    EXPECT_EQ(d.at<double>(2, 2), 0.0);
    for (cv::Point corner : {cv::Point(0, 0), cv::Point(4, 0), cv::Point(0, 4), cv::Point(4, 4)})
        EXPECT_EQ(d.at<double>(corner), 4.0);
    EXPECT_EQ(d.at<double>(2, 3), 1.0);

    // The centre has distance 0 and some other pixel has the largest distance, so after
    // normalising the range must be exactly 0 to 1 for all three methods.
    for (int method : {1, 2, 3}) {
        ImageResult n;
        ASSERT_EQ(orvo_distance_transform_image(in.get(), method, n.get()), 0);
        double lo, hi;
        cv::minMaxLoc(n.mat(), &lo, &hi);
        EXPECT_EQ(lo, 0.0) << method;
        EXPECT_EQ(hi, 1.0) << method;
    }
    // 0 and 4 are the nearest values outside the accepted range, and -1 covers negative numbers.
    for (int method : {0, 4, -1}) {
        ImageResult n;
        EXPECT_EQ(orvo_distance_transform_image(in.get(), method, n.get()), -1);
        expect_empty_failure(n, "distance method must be 1, 2, or 3");
    }
    ImageResult missing;
    // Both the image and the method are wrong here, so the message shows which of the two is
    // examined first.
    EXPECT_EQ(orvo_distance_transform_image(nullptr, 0, missing.get()), -1);
    expect_empty_failure(missing, "missing image input");  // before the method check
}

TEST(Fill, RingBecomesTheFullSquareAndInnerObjectsAreCovered)
{
    cv::Mat ring = cv::Mat::zeros(12, 12, CV_8UC1);
    // The outline is one pixel thick and drawn with 7, the inner object with 1. The expected
    // output holds only 0 and 255, so the input values must not leak into the result.
    cv::rectangle(ring, cv::Rect(2, 2, 8, 8), cv::Scalar(7), 1);
    ring.at<uint8_t>(5, 5) = 1;  // an object inside the hole
    InputImage in = planar_from_mat(ring);
    ImageResult out;
    ASSERT_EQ(orvo_fill_binary_image(in.get(), out.get()), 0);
    ASSERT_EQ(out.rec.depth, 0);
    cv::Mat expected = cv::Mat::zeros(12, 12, CV_8UC1);
    expected(cv::Rect(2, 2, 8, 8)).setTo(255);
    EXPECT_EQ(max_abs_diff(out.mat(), expected), 0.0);

    // An open shape has no hole: unchanged apart from the 0/255 scaling.
    cv::Mat open = cv::Mat::zeros(12, 12, CV_8UC1);
    // The two lines meet at (1, 1) and form an L, which encloses nothing. They are drawn with 3,
    // so multiplying by 85 gives the expected 255.
    cv::line(open, cv::Point(1, 1), cv::Point(10, 1), cv::Scalar(3));
    cv::line(open, cv::Point(1, 1), cv::Point(1, 10), cv::Scalar(3));
    InputImage in_open = planar_from_mat(open);
    ImageResult out_open;
    ASSERT_EQ(orvo_fill_binary_image(in_open.get(), out_open.get()), 0);
    EXPECT_EQ(max_abs_diff(out_open.mat(), open * 85), 0.0);
}

TEST(Labels, FourConnectedLabelsAgainstEightConnectedComponents)
{
    // The two pixels touch only at a corner, the smallest case in which the neighbourhoods
    // disagree: 4-connectivity sees two components and 8-connectivity sees one. The labels follow
    // scan order, so the upper pixel gets 1 and the lower one 2.
    cv::Mat diagonal = cv::Mat::zeros(4, 4, CV_8UC1);
    diagonal.at<uint8_t>(1, 1) = 1;
    diagonal.at<uint8_t>(2, 2) = 1;
    InputImage in = planar_from_mat(diagonal);
    ImageResult labels;
    ASSERT_EQ(orvo_label_binary_image(in.get(), labels.get()), 0);
    EXPECT_EQ(labels.mat().at<double>(1, 1), 1.0);
    EXPECT_EQ(labels.mat().at<double>(2, 2), 2.0);

    for (int connectivity : {4, 8}) {
        ImageResult cc;
        MatrixResult stats, centroids;
        int count = -1;
        ASSERT_EQ(orvo_connected_components(in.get(), connectivity, cc.get(), &count, stats.get(), centroids.get()), 0);
        EXPECT_EQ(count, connectivity == 4 ? 2 : 1);
        // The matrices have one row per component and none for the background. The five statistics
        // columns are left, top, width, height and area; the two centroid columns are x and y.
        EXPECT_EQ(stats.rec.rows, count);
        EXPECT_EQ(stats.rec.cols, 5);
        EXPECT_EQ(centroids.rec.rows, count);
        EXPECT_EQ(centroids.rec.cols, 2);
    }
}

TEST(ConnectedComponents, StatisticsAndCentroidsAreOneBased)
{
    // A single pixel at the origin.
    cv::Mat dot = cv::Mat::zeros(3, 4, CV_8UC1);
    dot.at<uint8_t>(0, 0) = 1;
    InputImage in = planar_from_mat(dot);
    ImageResult labels;
    MatrixResult stats, centroids;
    int count = 0;
    ASSERT_EQ(orvo_connected_components(in.get(), 8, labels.get(), &count, stats.get(), centroids.get()), 0);
    ASSERT_EQ(count, 1);
    // All five values are 1 for different reasons: left and top are 0 + 1 in one-based
    // coordinates, while width, height and area are truly 1.
    for (int c = 0; c < 5; ++c) EXPECT_EQ(stats.at(0, c), 1.0) << c;
    EXPECT_EQ(centroids.at(0, 0), 1.0);
    EXPECT_EQ(centroids.at(0, 1), 1.0);
    EXPECT_EQ(labels.rec.depth, 6);
    EXPECT_EQ(labels.mat().at<double>(0, 0), 1.0);

    // A real mask: every row against OpenCV's, shifted by one.
    const cv::Mat mask = photo_mask();
    InputImage photo = planar_from_mat(mask);
    cv::Mat l, s, c;
    // OpenCV counts the background as label 0 and gives it the first row. That explains both the n
    // - 1 below and the i + 1 in the loop.
    const int n = cv::connectedComponentsWithStats(mask, l, s, c, 8, CV_32S);
    ImageResult photo_labels;
    MatrixResult photo_stats, photo_centroids;
    ASSERT_EQ(orvo_connected_components(photo.get(), 8, photo_labels.get(), &count, photo_stats.get(),
                                        photo_centroids.get()),
              0);
    ASSERT_EQ(count, n - 1);
    // Guards the loop that follows: with no or very few components the row comparison would pass
    // while proving little.
    ASSERT_GT(count, 5);
    ASSERT_EQ(photo_stats.rec.rows, count);
    for (int i = 0; i < count; ++i) {
        // Only positions move to one-based coordinates: left, top and both centroid values gain 1.
        // Width, height and area are sizes and must equal OpenCV's numbers unchanged.
        EXPECT_EQ(photo_stats.at(i, 0), s.at<int>(i + 1, cv::CC_STAT_LEFT) + 1);
        EXPECT_EQ(photo_stats.at(i, 1), s.at<int>(i + 1, cv::CC_STAT_TOP) + 1);
        EXPECT_EQ(photo_stats.at(i, 2), s.at<int>(i + 1, cv::CC_STAT_WIDTH));
        EXPECT_EQ(photo_stats.at(i, 3), s.at<int>(i + 1, cv::CC_STAT_HEIGHT));
        EXPECT_EQ(photo_stats.at(i, 4), s.at<int>(i + 1, cv::CC_STAT_AREA));
        EXPECT_EQ(photo_centroids.at(i, 0), c.at<double>(i + 1, 0) + 1);
        EXPECT_EQ(photo_centroids.at(i, 1), c.at<double>(i + 1, 1) + 1);
    }
    cv::Mat expected_labels;
    // The label values are not shifted. Background stays 0 and component k keeps the value k,
    // which corresponds to row k - 1 of the statistics.
    l.convertTo(expected_labels, CV_64F);
    EXPECT_EQ(max_abs_diff(photo_labels.mat(), expected_labels), 0.0);
}

// With no foreground the call still succeeds. The matrices have zero rows but keep their column
// counts, and their data pointers refer to at least one readable element holding 0. A caller can
// thus tell an empty result from a failed one, where the pointer is null.
TEST(ConnectedComponents, EmptyImageStillOwnsBlocks)
{
    InputImage in = planar_from_mat(cv::Mat::zeros(6, 5, CV_16SC1));
    ImageResult labels;
    MatrixResult stats, centroids;
    int count = 99;
    ASSERT_EQ(orvo_connected_components(in.get(), 4, labels.get(), &count, stats.get(), centroids.get()), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(stats.rec.rows, 0);
    EXPECT_EQ(stats.rec.cols, 5);
    EXPECT_NE(stats.rec.data, nullptr);
    EXPECT_EQ(stats.rec.data[0], 0.0);
    EXPECT_EQ(centroids.rec.rows, 0);
    EXPECT_EQ(centroids.rec.cols, 2);
    EXPECT_NE(centroids.rec.data, nullptr);
    EXPECT_EQ(centroids.rec.data[0], 0.0);
    ASSERT_NE(labels.rec.data, nullptr);
    EXPECT_EQ(cv::countNonZero(labels.mat()), 0);
}

// Two kinds of refusal are kept apart. If a result pointer is null, the call returns before
// writing, so the count stays 7 and the records keep their fill pattern. If the input is bad but
// every result pointer is present, all outputs are cleared: count 0, null data and zero rows.
TEST(ConnectedComponents, ChecksWriteNothingOrReleaseEverything)
{
    InputImage in = planar_from_mat(cv::Mat::ones(3, 3, CV_8UC1));
    InputImage rgb = planar_from_mat(cv::Mat::ones(3, 3, CV_8UC3));
    {
        // A NULL result pointer: -1 and nothing written anywhere.
        ImageResult labels;
        MatrixResult stats;
        int count = 7;
        EXPECT_EQ(orvo_connected_components(in.get(), 4, labels.get(), &count, stats.get(), nullptr), -1);
        EXPECT_EQ(count, 7);
        EXPECT_EQ(labels.rec.rows, 0x5a5a5a5a);
        // Here the missing pointer is the count. The statistics record is passed twice only to
        // fill the last argument, and nothing is written to it.
        EXPECT_EQ(orvo_connected_components(in.get(), 4, labels.get(), nullptr, stats.get(), stats.get()), -1);
        EXPECT_EQ(labels.rec.rows, 0x5a5a5a5a);
        labels.rec.data = nullptr;  // the garbage is not a block
        stats.rec.data = nullptr;
    }
    struct Case {
        const orvo_image* image;
        int connectivity;
        const char* expected;
    };
    // The null image comes with an invalid connectivity of 5 and must still be reported as
    // missing, so the image pointer is checked first.
    const Case cases[] = {
        {nullptr, 5, "missing connected-components image input"},
        {in.get(), 6, "connectivity must be 4 or 8"},
        {rgb.get(), 4, "binary analysis requires a single-channel image"},
    };
    for (const Case& c : cases) {
        ImageResult labels;
        MatrixResult stats, centroids;
        int count = 7;
        EXPECT_EQ(orvo_connected_components(c.image, c.connectivity, labels.get(), &count, stats.get(), centroids.get()),
                  -1);
        expect_empty_failure(labels, c.expected);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(stats.rec.data, nullptr);
        EXPECT_EQ(stats.rec.rows, 0);
        EXPECT_EQ(centroids.rec.data, nullptr);
        // The error text is placed in the label image's record; the statistics record carries
        // none.
        EXPECT_EQ(stats.message(), "");
    }
}

namespace {

// A binary fixture drawn as text: '#' foreground (value 3), anything else background.
cv::Mat drawn(const std::vector<std::string>& rows, int type = CV_8UC1)
{
    // The width is taken from the first string, so there must be at least one row and none may be
    // longer than the first. A shorter row is padded with background, since the matrix starts as
    // zeros.
    cv::Mat m = cv::Mat::zeros(static_cast<int>(rows.size()), static_cast<int>(rows[0].size()), CV_8UC1);
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < rows[r].size(); ++c)
            if (rows[r][c] == '#') m.at<uint8_t>(static_cast<int>(r), static_cast<int>(c)) = 3;
    cv::Mat out;
    m.convertTo(out, type);
    return out;
}

// The same fixture as the 0/255 image the binary operations return.
cv::Mat drawn_mask(const std::vector<std::string>& rows) { return drawn(rows) * 85; }

}  // namespace

// Labels, statistics and centroids equal OpenCV's labelling of the mask as it is, for both
// neighbourhoods, on masks whose runs start and end at the image's edges, run one pixel long
// (noise, a checkerboard) or fill whole lines; on odd and even sizes (the 8-connected labelling
// goes by 2 x 2 blocks); with few components and with many (numbered by sorting or by a table
// of blocks); on inputs of every depth (NaN is foreground, -0 background); and on a result large
// enough to be streamed, with a tail of seven elements.
TEST(ConnectedComponents, EveryResultMatchesOpenCvAroundRunEdges)
{
    // The fixed seed makes the masks repeat from run to run. They all draw from this one
    // generator, so adding or moving a draw changes every mask made after it.
    cv::RNG rng(24);
    const auto noise = [&](int rows, int cols, double density) {
        cv::Mat m(rows, cols, CV_8UC1);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) m.at<uint8_t>(r, c) = rng.uniform(0.0, 1.0) < density ? 255 : 0;
        return m;
    };
    // Signed and floating types are negated so that their foreground is negative. Unsigned types
    // keep their sign, because convertTo saturates: -255 would become 0 and the foreground would
    // vanish.
    const auto as = [](const cv::Mat& m, int type) {
        cv::Mat out;
        m.convertTo(out, type, type == CV_8UC1 || type == CV_16UC1 ? 1.0 : -1.0);
        return out;
    };
    // Few components on a large background: numbered by sorting rather than by a table of blocks.
    cv::Mat sparse = cv::Mat::zeros(101, 203, CV_8UC1);
    // The upper bound of uniform is exclusive, so sides are 1 to 3 pixels. The farthest rectangle
    // starts at column 199 and row 97 and ends within the 203 x 101 image, so none is clipped.
    for (int i = 0; i < 40; ++i)
        cv::rectangle(sparse, cv::Rect(rng.uniform(0, 200), rng.uniform(0, 98), rng.uniform(1, 4), rng.uniform(1, 4)),
                      cv::Scalar(255), cv::FILLED);
    // Pixels with an even row plus column are set, 45 of the 90. Under 4-connectivity each is a
    // component of its own, while under 8-connectivity all join into one, which gives both
    // extremes from one image.
    cv::Mat checker(9, 10, CV_8UC1);
    for (int r = 0; r < checker.rows; ++r)
        for (int c = 0; c < checker.cols; ++c) checker.at<uint8_t>(r, c) = (r + c) % 2 ? 0 : 7;
    cv::Mat special = as(drawn({"#..#.", ".#...", "...##"}), CV_64FC1);
    // The NaN pixel is a bridge. Under 8-connectivity it links the diagonal on the left with the
    // pixel at row 0, column 3, leaving two components in the image. Treated as background, it
    // would leave three.
    special.at<double>(0, 2) = std::numeric_limits<double>::quiet_NaN();
    special.at<double>(2, 0) = -0.0;
    struct Case {
        std::string name;
        cv::Mat input;
    };
    // The small shapes cover single lines, full coverage and runs touching the edges. In the last
    // one, 513 x 1023 = 524799 elements, which is 8 x 65599 + 7, and that gives the tail of seven.
    // Changing either size would lose this remainder.
    std::vector<Case> cases = {
        {"single pixel", cv::Mat::ones(1, 1, CV_8UC1)},
        {"one row", drawn({"##.#..###"})},
        {"one column", drawn({"#", "#", ".", "#"})},
        {"full", cv::Mat(5, 9, CV_8UC1, cv::Scalar(1))},
        {"edges int8", as(drawn({"#..#.#", ".##..#", "#....#", "##.###"}), CV_8SC1)},
        {"checkerboard", checker},
        {"few components", sparse},
        {"sparse noise uint16", as(noise(61, 47, 0.3), CV_16UC1)},
        {"dense noise int16", as(noise(64, 129, 0.6), CV_16SC1)},
        {"noise int32", as(noise(33, 20, 0.5), CV_32SC1)},
        {"noise float32", as(noise(20, 33, 0.5), CV_32FC1)},
        {"NaN and -0", special},
        {"streamed", noise(513, 1023, 0.45)},
    };
    // Sizes run from 1 to 39 in each direction, so odd, even and single-line shapes can all occur,
    // at densities from sparse to crowded.
    for (int i = 0; i < 24; ++i) {
        const int rows = rng.uniform(1, 40), cols = rng.uniform(1, 40);
        cases.push_back({"random " + std::to_string(rows) + " x " + std::to_string(cols),
                         noise(rows, cols, rng.uniform(0.2, 0.8))});
    }
    for (const Case& k : cases) {
        // The reference mask is built by a plain comparison in double, which holds every depth
        // used here exactly. NaN differs from 0.0 and becomes 255; -0.0 equals it and becomes 0.
        // OpenCV's labelling therefore receives a simple uint8 mask with the intended foreground.
        cv::Mat doubles, mask;
        k.input.convertTo(doubles, CV_64F);
        mask = cv::Mat::zeros(k.input.size(), CV_8UC1);
        for (int r = 0; r < mask.rows; ++r)
            for (int c = 0; c < mask.cols; ++c) mask.at<uint8_t>(r, c) = doubles.at<double>(r, c) != 0.0 ? 255 : 0;
        InputImage in = planar_from_mat(k.input);
        for (int connectivity : {4, 8}) {
            const std::string name = k.name + (connectivity == 4 ? ", 4" : ", 8");
            cv::Mat l, s, c;
            const int n = cv::connectedComponentsWithStats(mask, l, s, c, connectivity, CV_32S);
            ImageResult labels;
            MatrixResult stats, centroids;
            int count = -1;
            ASSERT_EQ(orvo_connected_components(in.get(), connectivity, labels.get(), &count, stats.get(),
                                                centroids.get()),
                      0)
                << name << ": " << labels.message();
            // This must stop the test rather than just record a failure, because the loop below
            // uses count to index OpenCV's rows, and a larger count would read past them.
            ASSERT_EQ(count, n - 1) << name;
            ASSERT_EQ(stats.rec.rows, count) << name;
            for (int i = 0; i < count; ++i) {
                const int* row = s.ptr<int>(i + 1);
                EXPECT_EQ(stats.at(i, 0), row[cv::CC_STAT_LEFT] + 1) << name << " " << i;
                EXPECT_EQ(stats.at(i, 1), row[cv::CC_STAT_TOP] + 1) << name << " " << i;
                EXPECT_EQ(stats.at(i, 2), row[cv::CC_STAT_WIDTH]) << name << " " << i;
                EXPECT_EQ(stats.at(i, 3), row[cv::CC_STAT_HEIGHT]) << name << " " << i;
                EXPECT_EQ(stats.at(i, 4), row[cv::CC_STAT_AREA]) << name << " " << i;
                EXPECT_EQ(centroids.at(i, 0), c.at<double>(i + 1, 0) + 1) << name << " " << i;
                EXPECT_EQ(centroids.at(i, 1), c.at<double>(i + 1, 1) + 1) << name << " " << i;
            }
            cv::Mat expected;
            l.convertTo(expected, CV_64F);
            EXPECT_EQ(max_abs_diff(labels.mat(), expected), 0.0) << name;
        }
    }
}

// The connectivity applies to the background, not to the foreground: a hole is background that
// cannot reach the image border by steps of that kind. More permitted steps mean more ways out, so
// 8 can fill less than 4 but never more.
TEST(FillHoles, TheConnectivityOfTheBackgroundDecidesWhatLeaks)
{
    struct Case {
        const char* what;
        std::vector<std::string> image;
        int connectivity;
        std::vector<std::string> expected;
    };
    // A hole whose only way out is a diagonal step between two foreground pixels.
    const std::vector<std::string> diagonal_leak = {".......", ".####..", ".#..#..", ".#..#..", ".###.#.", "......."};
    const std::vector<std::string> ring = {"......", ".####.", ".#..#.", ".####.", "......"};
    const std::vector<std::string> ring_filled = {"......", ".####.", ".####.", ".####.", "......"};
    const std::vector<std::string> border_bay = {"####", "#..#", "#..."};  // open at the bottom right
    // In the diagonal leak the hole covers rows 2 and 3, columns 2 and 3. From (3, 3) the pixels
    // to the right and below are foreground, but (4, 4) is background and leads outside. The
    // diagonal step to it is allowed only under 8, so there the image is unchanged, while under 4
    // the four hole pixels are filled.
    const Case cases[] = {
        {"ring, 4", ring, 4, ring_filled},
        {"ring, 8", ring, 8, ring_filled},
        {"diagonal leak under 4 is sealed", diagonal_leak, 4,
         {".......", ".####..", ".####..", ".####..", ".###.#.", "......."}},
        {"diagonal leak under 8 drains", diagonal_leak, 8, diagonal_leak},
        {"background reaching the border is no hole", border_bay, 4, border_bay},
        {"a single row has no hole", {"#.#.#"}, 4, {"#.#.#"}},
        {"an island inside a hole is covered", {".....", ".###.", ".#.#.", ".###.", "....."}, 8,
         {".....", ".###.", ".###.", ".###.", "....."}},
    };
    for (const Case& c : cases) {
        // Each drawing is tried as uint8 and as double, and both must give the same uint8 0/255
        // result.
        for (int type : {CV_8UC1, CV_64FC1}) {
            InputImage in = planar_from_mat(drawn(c.image, type));
            ImageResult out;
            ASSERT_EQ(orvo_fill_holes_image(in.get(), c.connectivity, out.get()), 0) << c.what << out.message();
            EXPECT_EQ(out.message(), "");
            ASSERT_EQ(out.rec.depth, 0) << c.what;
            EXPECT_EQ(max_abs_diff(out.mat(), drawn_mask(c.expected)), 0.0) << c.what;
        }
    }
    // With 8-connectivity and no diagonal gaps it fills what the contour fill does.
    const cv::Mat mask = photo_mask();
    InputImage photo = planar_from_mat(mask);
    ImageResult holes, contours;
    ASSERT_EQ(orvo_fill_holes_image(photo.get(), 8, holes.get()), 0);
    ASSERT_EQ(orvo_fill_binary_image(photo.get(), contours.get()), 0);
    cv::Mat reached;  // independent: OpenCV's flood of the background from outside, 8-connected
    cv::Mat framed;
    // In the framed image background is 255. The added one-pixel frame joins all background
    // touching the border, so one flood from the corner reaches everything outside. The flood sets
    // that to 0, and what is still 255 is exactly the holes.
    cv::copyMakeBorder(mask == 0, framed, 1, 1, 1, 1, cv::BORDER_CONSTANT, cv::Scalar(255));
    cv::floodFill(framed, cv::Point(0, 0), cv::Scalar(0), nullptr, cv::Scalar(0), cv::Scalar(0), 8);
    // Cropping at (1, 1) removes the frame and restores the alignment with the mask. Combining the
    // remaining holes with the mask gives the filled image.
    cv::Mat expected = mask | framed(cv::Rect(1, 1, mask.cols, mask.rows));
    EXPECT_EQ(max_abs_diff(holes.mat(), expected), 0.0);
    // Without this check a mask lacking holes would let the comparison pass even if nothing were
    // ever filled.
    EXPECT_GT(cv::countNonZero(holes.mat() != mask), 0) << "the photograph's mask has holes to fill";
}

// A foreground pixel belongs to the perimeter if at least one of its 4 or 8 neighbours is
// background, and positions outside the image count as background. In the full 3 x 3 image only
// the centre has all its neighbours inside, so it alone is dropped.
TEST(Perimeter, FourAndEightNeighbourhoodsAndTheImageBorder)
{
    struct Case {
        const char* what;
        std::vector<std::string> image;
        int connectivity;
        std::vector<std::string> expected;
    };
    const std::vector<std::string> square = {".......", ".#####.", ".#####.", ".#####.", ".#####.", "......."};
    const std::vector<std::string> square_edge = {".......", ".#####.", ".#...#.", ".#...#.", ".#####.", "......."};
    // A diamond: its inner pixels next to the notches touch background only diagonally.
    const std::vector<std::string> diamond = {".......", "...#...", "..###..", ".#####.", "..###..", "...#...", "......."};
    // In the diamond, the pixel at row 2, column 3 has foreground on all four sides but background
    // diagonally at (1, 2). Under 4 it is interior and removed; under 8 it stays. Only the centre
    // (3, 3) has eight foreground neighbours.
    const Case cases[] = {
        {"square, 4", square, 4, square_edge},
        {"square, 8", square, 8, square_edge},
        {"diamond, 4 keeps the pixels with only diagonal background", diamond, 4,
         {".......", "...#...", "..#.#..", ".#...#.", "..#.#..", "...#...", "......."}},
        {"diamond, 8 takes them too, all but the centre", diamond, 8,
         {".......", "...#...", "..###..", ".##.##.", "..###..", "...#...", "......."}},
        {"foreground on the image border is perimeter", {"###", "###", "###"}, 4, {"###", "#.#", "###"}},
        {"empty", {"...", "..."}, 8, {"...", "..."}},
    };
    for (const Case& c : cases) {
        // The input is int16 with foreground value 3, yet the result must be uint8 holding 0 and
        // 255, so the output type does not follow the input.
        InputImage in = planar_from_mat(drawn(c.image, CV_16SC1));
        ImageResult out;
        ASSERT_EQ(orvo_perimeter_image(in.get(), c.connectivity, out.get()), 0) << c.what << out.message();
        EXPECT_EQ(out.message(), "");
        ASSERT_EQ(out.rec.depth, 0) << c.what;
        EXPECT_EQ(max_abs_diff(out.mat(), drawn_mask(c.expected)), 0.0) << c.what;
    }
}

TEST(FillHolesAndPerimeter, ChecksInOrder)
{
    InputImage grey = planar_from_mat(cv::Mat(4, 4, CV_8UC1, cv::Scalar(9)));
    InputImage rgb = planar_from_mat(cv::Mat(4, 4, CV_8UC3, cv::Scalar(9)));
    orvo_image bad = grey.record;
    // One extra byte makes the size disagree with the rest of the record while the data pointer
    // stays valid. The copy leaves grey itself unchanged.
    bad.byte_count += 1;
    struct Case {
        const orvo_image* image;
        int connectivity;
        const char* expected;
    };
    // The damaged record appears twice. With connectivity 6 the connectivity is reported, and with
    // 4 the record is, so the order is null pointer, then connectivity, then the contents of the
    // image.
    const Case cases[] = {
        {nullptr, 6, "missing image input"},
        {&bad, 6, "connectivity must be 4 or 8"},
        {grey.get(), 0, "connectivity must be 4 or 8"},
        {grey.get(), -8, "connectivity must be 4 or 8"},
        {&bad, 4, "invalid image input"},
        {rgb.get(), 8, "binary analysis requires a single-channel image"},
    };
    // Both functions have the same signature, which lets them share one list and one set of cases.
    // A change to either signature would stop this loop from compiling.
    for (auto fn : {orvo_fill_holes_image, orvo_perimeter_image}) {
        for (const Case& c : cases) {
            ImageResult out;
            EXPECT_EQ(fn(c.image, c.connectivity, out.get()), -1) << c.expected;
            expect_empty_failure(out, c.expected);
        }
        EXPECT_EQ(fn(grey.get(), 4, nullptr), -1);
    }
}
