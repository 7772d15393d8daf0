// The contour list record (building, reading, releasing) and contour extraction against
// OpenCV's findContours on the same mask.
#include "contour_support.hpp"
#include "contours/contour_list.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <limits>

using namespace orvo_test;

// ListResult starts out filled with 0x5a bytes, so the zeros and the empty message seen here must
// have been written by the builder.
TEST(ContourList, BuildZeroFillsAndEmptyListOwnsOneDouble)
{
    ListResult list;
    ASSERT_TRUE(orvo::build_contour_list(list.get(), 3, 4, {2, 0, 1}));
    EXPECT_EQ(list.rec.contour_count, 3);
    EXPECT_EQ(list.rec.dims, 4);
    EXPECT_EQ(list.message(), "");
    EXPECT_EQ(list.rec.point_counts[0], 2);
    EXPECT_EQ(list.rec.point_counts[1], 0);
    EXPECT_EQ(list.rec.point_counts[2], 1);
    // Four values for each of 2 + 0 + 1 points makes 12 doubles.
    for (int i = 0; i < 12; ++i) EXPECT_EQ(list.rec.coords[i], 0.0) << i;

    ListResult empty;
    ASSERT_TRUE(orvo::build_contour_list(empty.get(), 0, 2, {}));
    EXPECT_EQ(empty.rec.contour_count, 0);
    // Stops the test here on null, because the next line dereferences the pointer.
    ASSERT_NE(empty.rec.coords, nullptr);
    EXPECT_EQ(empty.rec.coords[0], 0.0);  // ASan checks that a whole double is there
}

// Inconsistent arguments are refused before the record is touched, unlike an allocation failure,
// which does write to it.
TEST(ContourList, BuildRefusesInconsistentArgumentsWithoutWriting)
{
    struct Case {
        int n, dims;
        std::vector<int32_t> counts;
    };
    // In order: a negative entry count, zero values per point, one count given for two entries,
    // and a negative point count.
    const std::vector<Case> cases = {{-1, 2, {}}, {1, 0, {1}}, {2, 2, {1}}, {1, 2, {-3}}};
    for (const Case& c : cases) {
        // A plain record rather than a ListResult, whose destructor would try to free the pointers
        // made of fill bytes.
        orvo_contour_list list;
        std::memset(&list, 0x33, sizeof list);
        EXPECT_FALSE(orvo::build_contour_list(&list, c.n, c.dims, c.counts)) << c.n << " " << c.dims;
        // Four untouched 0x33 bytes read as one 32-bit integer.
        EXPECT_EQ(list.contour_count, 0x33333333);
        EXPECT_EQ(list.message[0], 0x33);
    }
    EXPECT_FALSE(orvo::build_contour_list(nullptr, 0, 2, {}));
}

// Four entries of 2^31 - 1 points with 2^30 values each come to nearly 2^63 doubles, or about 2^66
// bytes. That exceeds a 64-bit size, so the failure must be reported, not hidden by a wrapped
// product.
TEST(ContourList, BuildReportsOutOfMemoryForAnImpossibleSize)
{
    ListResult list;
    EXPECT_FALSE(orvo::build_contour_list(list.get(), 4, 1 << 30, {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX}));
    EXPECT_EQ(list.message(), "out of memory");
    // Null pointers and zero counts let the destructor release the record after the failure.
    EXPECT_EQ(list.rec.point_counts, nullptr);
    EXPECT_EQ(list.rec.coords, nullptr);
    EXPECT_EQ(list.rec.contour_count, 0);
    EXPECT_EQ(list.rec.dims, 0);
}

// Within an entry the x values come first, then the y values. Entry 0 is stored as 3.9, 5 and 7,
// 8, which makes the points (3.9, 7) and (5, 8).
TEST(ContourList, ReadShiftsToZeroBasedAndFollowsEntryOffsets)
{
    // Counts 2, 0, 1: the third entry is read from offsets 4 and 5; values truncate toward zero.
    double coords[] = {3.9, 5, 7, 8, 10.2, 1.0};
    int32_t counts[] = {2, 0, 1};
    orvo_contour_list list{};
    // The record points at arrays on the stack, so it must not be passed to
    // orvo_free_contour_list.
    list.contour_count = 3;
    list.dims = 2;
    list.point_counts = counts;
    list.coords = coords;
    const orvo::ContourPoints read = orvo::read_contour_list(&list);
    ASSERT_EQ(read.size(), 3u);
    ASSERT_EQ(read[0].size(), 2u);
    // 3.9 in 1-based coordinates becomes 2, and 7 becomes 6.
    EXPECT_EQ(read[0][0], cv::Point(2, 6));
    EXPECT_EQ(read[0][1], cv::Point(4, 7));
    EXPECT_TRUE(read[1].empty());
    ASSERT_EQ(read[2].size(), 1u);
    EXPECT_EQ(read[2][0], cv::Point(9, 0));

    // A list whose points do not have two values reads as no contours at all; there is no error to
    // check for.
    for (int dims : {1, 4}) {
        list.dims = dims;
        EXPECT_TRUE(orvo::read_contour_list(&list).empty()) << dims;
    }
    // Put back to 2 so that the negative count below is the only thing wrong with the list.
    list.dims = 2;
    counts[1] = -1;  // breaks the invariants: read as no entries rather than walk off the array
    EXPECT_TRUE(orvo::read_contour_list(&list).empty());
    EXPECT_TRUE(orvo::read_contour_list(nullptr).empty());
}

// Converting a double outside the int range is undefined in C++, so the limits have to be applied
// before the cast.
TEST(ContourList, OutOfRangeValuesAreHeldToTheIntRange)
{
    EXPECT_EQ(orvo::zero_based(1e300), std::numeric_limits<int>::max());
    EXPECT_EQ(orvo::zero_based(-1e300), std::numeric_limits<int>::min());
    EXPECT_EQ(orvo::zero_based(std::nan("")), -1);
    // Rounding down would give -2 here; truncation toward zero gives -1.
    EXPECT_EQ(orvo::zero_based(-0.5), -1);
}

// Releasing nulls the pointers and zeroes the counts, which is what makes another release
// harmless. The message survives, so an error text can still be read afterwards.
TEST(ContourList, FreeIsHarmlessOnZeroedRecordsAndTwice)
{
    orvo_contour_list zeroed{};
    orvo_free_contour_list(&zeroed);
    orvo_free_contour_list(nullptr);
    ListResult list;
    ASSERT_TRUE(orvo::build_contour_list(list.get(), 1, 2, {3}));
    std::strcpy(list.rec.message, "kept");
    orvo_free_contour_list(list.get());
    EXPECT_EQ(list.rec.point_counts, nullptr);
    EXPECT_EQ(list.rec.coords, nullptr);
    EXPECT_EQ(list.rec.contour_count, 0);
    EXPECT_EQ(list.rec.dims, 0);
    EXPECT_EQ(list.message(), "kept");
    // The destructor releases this record once more when the test ends.
    orvo_free_contour_list(list.get());
}

// Runs 16 combinations, passing the same integers to the library and to OpenCV, so the library's
// mode and method numbers must stay equal to OpenCV's constants.
TEST(FindContours, EveryModeAndMethodMatchesOpenCvOnARealPhoto)
{
    cv::Mat grey = sample_image("smarties.png", cv::IMREAD_GRAYSCALE);
    cv::Mat binary;
    // Inverse threshold: pixels above 200 become 0, the others 255.
    cv::threshold(grey, binary, 200, 255, cv::THRESH_BINARY_INV);
    // Non-zero values other than 255 must count as foreground too.
    cv::Mat input = binary / 255 * 7;
    // The library receives the mask of sevens, while OpenCV is given the 255 mask directly.
    InputImage in = planar_from_mat(input);
    for (int mode : {0, 1, 2, 3}) {
        for (int method : {1, 2, 3, 4}) {
            ListResult out;
            ASSERT_EQ(orvo_find_contours(in.get(), mode, method, out.get()), 0) << out.message();
            EXPECT_EQ(out.message(), "");
            std::vector<std::vector<cv::Point>> expected;
            cv::findContours(binary, expected, mode, method);
            ASSERT_EQ(out.rec.dims, 2);
            // Must hold before the loops below, which index both results by the expected sizes.
            ASSERT_EQ(out.rec.contour_count, static_cast<int>(expected.size())) << mode << " " << method;
            // Keeps the comparison from passing on a picture that yields hardly any contours.
            ASSERT_GT(expected.size(), 5u);
            for (size_t i = 0; i < expected.size(); ++i) {
                const auto points = out.entry(static_cast<int>(i));
                ASSERT_EQ(points.size(), expected[i].size());
                for (size_t j = 0; j < points.size(); ++j) {
                    // List coordinates are 1-based: OpenCV's x = 0 is stored as 1.0.
                    ASSERT_EQ(points[j][0], expected[i][j].x + 1.0);
                    ASSERT_EQ(points[j][1], expected[i][j].y + 1.0);
                }
            }
        }
    }
}

// Finding nothing is a success: the list has no entries but still says two values per point and
// owns one zero double.
TEST(FindContours, EmptyImageAndSinglePixel)
{
    InputImage zeros = planar_from_mat(cv::Mat::zeros(9, 7, CV_8UC1));
    ListResult none;
    ASSERT_EQ(orvo_find_contours(zeros.get(), 0, 2, none.get()), 0);
    EXPECT_EQ(none.rec.contour_count, 0);
    EXPECT_EQ(none.rec.dims, 2);
    ASSERT_NE(none.rec.coords, nullptr);
    EXPECT_EQ(none.rec.coords[0], 0.0);

    // A float64 image with 0.5 at 0-based row 4, column 2: one point at x = 3, y = 5.
    cv::Mat one = cv::Mat::zeros(9, 7, CV_64FC1);
    // Foreground means non-zero: converting 0.5 to an integer type before the test would turn it
    // into background.
    one.at<double>(4, 2) = 0.5;
    InputImage in = planar_from_mat(one);
    ListResult dot;
    ASSERT_EQ(orvo_find_contours(in.get(), 0, 2, dot.get()), 0) << dot.message();
    ASSERT_EQ(dot.rec.contour_count, 1);
    ASSERT_EQ(dot.rec.point_counts[0], 1);
    EXPECT_EQ(dot.rec.coords[0], 3.0);
    EXPECT_EQ(dot.rec.coords[1], 5.0);
}

// The first three cases are caught by the library with its own texts; the last three must carry an
// error text from OpenCV.
TEST(FindContours, FailuresCarryTheirTextsAndOwnNothing)
{
    InputImage rgb = planar_from_mat(cv::Mat::ones(5, 5, CV_8UC3));
    InputImage grey = planar_from_mat(cv::Mat::ones(5, 5, CV_8UC1));
    // A shallow copy that still uses the pixels owned by grey; only its byte count is made
    // inconsistent.
    orvo_image broken = grey.record;
    broken.byte_count += 1;
    struct Case {
        const char* name;
        const orvo_image* image;
        int mode, method;
        std::string text;  // empty: OpenCV's own text
    };
    const std::vector<Case> cases = {
        {"missing", nullptr, 0, 2, "missing contour image input"},
        {"broken", &broken, 0, 2, "invalid image input"},
        {"three planes", rgb.get(), 0, 2, "contour detection requires a single-channel image"},
        {"bad mode", grey.get(), 9, 2, ""},
        {"bad method", grey.get(), 0, 9, ""},
        {"flood fill on a mask", grey.get(), 4, 2, ""},
    };
    for (const Case& c : cases) {
        // A new garbage-filled record for each case, so the null pointers checked below show that
        // the failing call itself cleared it.
        ListResult out;
        EXPECT_EQ(orvo_find_contours(c.image, c.mode, c.method, out.get()), -1) << c.name;
        if (c.text.empty())
            EXPECT_NE(out.message().find("OpenCV"), std::string::npos) << c.name << ": " << out.message();
        else
            EXPECT_EQ(out.message(), c.text) << c.name;
        EXPECT_EQ(out.rec.point_counts, nullptr) << c.name;
        EXPECT_EQ(out.rec.coords, nullptr) << c.name;
        EXPECT_EQ(out.rec.contour_count, 0) << c.name;
    }
    // Without an output record there is nowhere to put a text, so only the status tells of the
    // failure.
    EXPECT_EQ(orvo_find_contours(nullptr, 0, 2, nullptr), -1);
}
