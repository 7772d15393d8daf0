// Shape measures: contours found by the library measured again, hulls and defects against
// OpenCV called directly, wrong list shapes, and the bounding rectangle's caller buffer.
#include "contour_support.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>

using namespace orvo_test;

namespace {

// The square with corners (1,1), (1,11), (11,11), (11,1) in 1-based list coordinates.
const std::vector<std::vector<double>> square = {{1, 1}, {1, 11}, {11, 11}, {11, 1}};

// A concave pentagon (0-based): a notch at (10, 5) in the top edge of a 20 x 20 square.
const std::vector<cv::Point> notched = {{0, 0}, {10, 5}, {20, 0}, {20, 20}, {0, 20}};

}  // namespace

// Measures the same square twice, once as found in an image and once typed in by hand, so
// extraction and measuring must agree on layout and on 1-based coordinates.
TEST(ShapeMeasures, FoundSquareMeasuresAsDrawn)
{
    // An 11 x 11 block of pixels found with segment-end approximation is the square above.
    cv::Mat image = cv::Mat::zeros(20, 20, CV_8UC1);
    // Covers pixels 0 to 10 in both directions, which are 1 to 11 in list coordinates.
    image(cv::Rect(0, 0, 11, 11)).setTo(1);
    InputImage in = planar_from_mat(image);
    ListResult found;
    ASSERT_EQ(orvo_find_contours(in.get(), 0, 2, found.get()), 0) << found.message();
    ASSERT_EQ(found.rec.contour_count, 1);
    auto corners = found.entry(0);
    // Both sides are sorted because the starting corner and direction of the found contour are not
    // what is checked here.
    std::sort(corners.begin(), corners.end());
    auto expected = square;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(corners, expected);

    InputList drawn(2, {square});
    // The cast gives both pointers the same const type, which the braced list needs for its
    // element type to be deduced.
    for (const orvo_contour_list* list : {static_cast<const orvo_contour_list*>(found.get()), drawn.get()}) {
        MatrixResult closed, open, area;
        // The flag 1 adds the side from the last point back to the first; 0 leaves it out.
        ASSERT_EQ(orvo_arc_length(list, 1, closed.get()), 0) << closed.message();
        ASSERT_EQ(orvo_arc_length(list, 0, open.get()), 0);
        ASSERT_EQ(orvo_contour_area(list, 0, area.get()), 0);
        EXPECT_EQ(closed.rec.rows, 1);
        EXPECT_EQ(closed.rec.cols, 1);
        // The contour runs through pixel centres, so a side is 11 - 1 = 10 long: closed 4 * 10 =
        // 40, open 3 * 10 = 30, area 10 * 10 = 100 and not 121.
        EXPECT_DOUBLE_EQ(closed.at(0, 0), 40.0);
        EXPECT_DOUBLE_EQ(open.at(0, 0), 30.0);
        EXPECT_DOUBLE_EQ(area.at(0, 0), 100.0);
        EXPECT_EQ(closed.message(), "");
    }

    // Oriented area: the sign follows the point order.
    auto reversed = square;
    std::reverse(reversed.begin(), reversed.end());
    InputList both(2, {square, reversed});
    MatrixResult oriented;
    // The flag is 7 to show that a non-zero value other than 1 also asks for the signed area.
    ASSERT_EQ(orvo_contour_area(both.get(), 7, oriented.get()), 0);
    ASSERT_EQ(oriented.rec.rows, 2);
    EXPECT_DOUBLE_EQ(std::abs(oriented.at(0, 0)), 100.0);
    EXPECT_DOUBLE_EQ(oriented.at(1, 0), -oriented.at(0, 0));
    // The same square in 0-based coordinates. Reshaping the 4 x 2 matrix to two channels turns
    // each row into one point, as contourArea expects.
    cv::Mat zero_based = (cv::Mat_<int>(4, 2) << 0, 0, 0, 10, 10, 10, 10, 0);
    // Fixes the sign itself; the checks above only show that the two orders have opposite signs.
    EXPECT_DOUBLE_EQ(oriented.at(0, 0), cv::contourArea(zero_based.reshape(2), true));
}

// Keeps every boundary point of every contour, so long and irregular shapes are measured. Exact
// equality is possible because adding 1 to small whole numbers and taking it off again loses
// nothing in a double.
TEST(ShapeMeasures, MeasuresOfEveryContourOfAPhotoMatchOpenCv)
{
    cv::Mat binary;
    cv::threshold(sample_image("smarties.png", cv::IMREAD_GRAYSCALE), binary, 200, 255, cv::THRESH_BINARY_INV);
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(binary, contours, cv::RETR_LIST, cv::CHAIN_APPROX_NONE);
    InputList list(2, one_based(contours));
    MatrixResult lengths, areas;
    ASSERT_EQ(orvo_arc_length(list.get(), 1, lengths.get()), 0);
    ASSERT_EQ(orvo_contour_area(list.get(), 1, areas.get()), 0);
    // The loop below reads one result row per contour, so the row count has to be right first.
    ASSERT_EQ(lengths.rec.rows, static_cast<int>(contours.size()));
    for (size_t i = 0; i < contours.size(); ++i) {
        EXPECT_EQ(lengths.at(static_cast<int>(i), 0), cv::arcLength(contours[i], true)) << i;
        EXPECT_EQ(areas.at(static_cast<int>(i), 0), cv::contourArea(contours[i], true)) << i;
    }
}

// Four values per point cannot be read as x and y. The measures treat such a list as empty and
// succeed with a 0 x 1 matrix, whereas a null list is an error.
TEST(ShapeMeasures, ListsThatReadAsNoContours)
{
    InputList four(4, {{{1, 2, 3, 4}, {5, 6, 7, 8}}});
    MatrixResult length;
    ASSERT_EQ(orvo_arc_length(four.get(), 1, length.get()), 0);
    EXPECT_EQ(length.rec.rows, 0);
    EXPECT_EQ(length.rec.cols, 1);
    // Even with no rows the matrix owns one zero double, so the next line may read it.
    ASSERT_NE(length.rec.data, nullptr);
    EXPECT_EQ(length.rec.data[0], 0.0);

    MatrixResult missing;
    EXPECT_EQ(orvo_contour_area(nullptr, 0, missing.get()), -1);
    EXPECT_EQ(missing.message(), "missing contour list input");
    EXPECT_EQ(missing.rec.data, nullptr);
    EXPECT_EQ(orvo_arc_length(four.get(), 1, nullptr), -1);
}

// The empty entry stands second on purpose: a wrong offset or a skipped row there would shift the
// results of the single point and the triangle after it.
TEST(ShapeMeasures, AnEmptyEntryMeasuresAsOpenCvsEmptyPointSet)
{
    // Each entry against OpenCV given the same points as a typed point set; the empty one gets
    // OpenCV's answer for an empty set and leaves the others' measures standing.
    const std::vector<std::vector<cv::Point>> shapes = {notched, {}, {{3, 4}}, {{2, 2}, {9, 2}, {5, 7}}};
    InputList list(2, one_based(shapes));
    MatrixResult closed, open, area;
    ASSERT_EQ(orvo_arc_length(list.get(), 1, closed.get()), 0) << closed.message();
    ASSERT_EQ(orvo_arc_length(list.get(), 0, open.get()), 0) << open.message();
    ASSERT_EQ(orvo_contour_area(list.get(), 1, area.get()), 0) << area.message();
    ListResult hull_points, hull_indices;
    // The third argument selects the output: 0 gives hull points with two values each, 1 gives
    // hull positions with one value each.
    ASSERT_EQ(orvo_convex_hull(list.get(), 0, 0, hull_points.get()), 0) << hull_points.message();
    ASSERT_EQ(orvo_convex_hull(list.get(), 0, 1, hull_indices.get()), 0) << hull_indices.message();
    ASSERT_EQ(closed.rec.rows, 4);
    ASSERT_EQ(hull_points.rec.contour_count, 4);
    ASSERT_EQ(hull_indices.rec.contour_count, 4);
    for (size_t i = 0; i < shapes.size(); ++i) {
        const int e = static_cast<int>(i);
        // OpenCV takes an empty set as a typed 0-row column with a data address.
        cv::Point placeholder;
        // With false the matrix borrows the vector's memory instead of copying it, so shapes must
        // stay alive while points is used. The placeholder supplies an address only; with 0 rows
        // it is not read.
        const cv::Mat points = shapes[i].empty() ? cv::Mat(0, 1, CV_32SC2, &placeholder) : cv::Mat(shapes[i], false);
        EXPECT_EQ(closed.at(e, 0), cv::arcLength(points, true)) << i;
        EXPECT_EQ(open.at(e, 0), cv::arcLength(points, false)) << i;
        EXPECT_EQ(area.at(e, 0), cv::contourArea(points, true)) << i;
        std::vector<cv::Point> expected_points;
        std::vector<int> expected_indices;
        // The last argument of convexHull chooses between points (true) and indices (false), and
        // the output vector's type has to match it.
        cv::convexHull(points, expected_points, false, true);
        cv::convexHull(points, expected_indices, false, false);
        std::vector<std::vector<double>> want_points, want_indices;
        for (const cv::Point& p : expected_points) want_points.push_back({p.x + 1.0, p.y + 1.0});
        // Indices are shifted to 1-based like coordinates: OpenCV's 0 is expected as 1.
        for (int index : expected_indices) want_indices.push_back({index + 1.0});
        EXPECT_EQ(hull_points.entry(e), want_points) << i;
        EXPECT_EQ(hull_indices.entry(e), want_indices) << i;
    }
    // Literal values beside the comparison with OpenCV, so the result for an empty entry is stated
    // outright.
    EXPECT_EQ(closed.at(1, 0), 0.0);
    EXPECT_EQ(area.at(1, 0), 0.0);
    EXPECT_EQ(hull_points.rec.point_counts[1], 0);
    EXPECT_EQ(hull_indices.rec.point_counts[1], 0);
    EXPECT_GT(closed.at(0, 0), 0.0);

    // Defects of the same list against its hulls: the empty entry has none, the notch its one.
    ListResult defects;
    // Takes the index form of the hulls, not the point form, and pairs the two lists entry by
    // entry.
    ASSERT_EQ(orvo_convexity_defects(list.get(), hull_indices.get(), defects.get()), 0) << defects.message();
    ASSERT_EQ(defects.rec.contour_count, 4);
    EXPECT_EQ(defects.rec.point_counts[0], 1);
    EXPECT_EQ(defects.rec.point_counts[1], 0);
}

// Uses a small known shape and a long one from a photo, and checks both output forms in both
// directions.
TEST(ConvexHull, IndicesAndPointsOfAConcaveShapeMatchOpenCv)
{
    std::vector<cv::Point> photo_contour;
    {
        cv::Mat binary;
        cv::threshold(sample_image("smarties.png", cv::IMREAD_GRAYSCALE), binary, 200, 255, cv::THRESH_BINARY_INV);
        std::vector<std::vector<cv::Point>> contours;
        cv::findContours(binary, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
        // Picks the contour with the most points, not the largest area. The copy is needed because
        // contours ends with this block.
        photo_contour = *std::max_element(contours.begin(), contours.end(),
                                          [](const auto& a, const auto& b) { return a.size() < b.size(); });
    }
    const std::vector<std::vector<cv::Point>> shapes = {notched, photo_contour};
    InputList list(2, one_based(shapes));
    for (int clockwise : {0, 1}) {
        ListResult indices, points;
        ASSERT_EQ(orvo_convex_hull(list.get(), clockwise, 1, indices.get()), 0) << indices.message();
        ASSERT_EQ(orvo_convex_hull(list.get(), clockwise, 0, points.get()), 0) << points.message();
        ASSERT_EQ(indices.rec.dims, 1);
        ASSERT_EQ(points.rec.dims, 2);
        ASSERT_EQ(indices.rec.contour_count, 2);
        ASSERT_EQ(points.rec.contour_count, 2);
        for (int i = 0; i < 2; ++i) {
            std::vector<int> expected_indices;
            std::vector<cv::Point> expected_points;
            cv::convexHull(shapes[static_cast<size_t>(i)], expected_indices, clockwise != 0, false);
            cv::convexHull(shapes[static_cast<size_t>(i)], expected_points, clockwise != 0, true);
            const auto got_indices = indices.entry(i);
            const auto got_points = points.entry(i);
            ASSERT_EQ(got_indices.size(), expected_indices.size());
            ASSERT_EQ(got_points.size(), expected_points.size());
            // Compared position by position, so the order of the hull counts as well, and with it
            // the effect of the clockwise flag.
            for (size_t j = 0; j < got_indices.size(); ++j) EXPECT_EQ(got_indices[j][0], expected_indices[j] + 1.0);
            for (size_t j = 0; j < got_points.size(); ++j) {
                EXPECT_EQ(got_points[j][0], expected_points[j].x + 1.0);
                EXPECT_EQ(got_points[j][1], expected_points[j].y + 1.0);
            }
        }
        // The notch (position 2) is not on the hull of the pentagon; the other four are.
        auto first = indices.entry(0);
        // Sorting drops the direction and starting point, leaving only the question of which
        // positions belong to the hull.
        std::sort(first.begin(), first.end());
        EXPECT_EQ(first, (std::vector<std::vector<double>>{{1}, {3}, {4}, {5}}));
    }
}

// Unlike the measures, which read a list with four values per point as empty, the hull refuses it.
// A null list gets the same text.
TEST(ConvexHull, ListShapes)
{
    InputList four(4, {{{1, 2, 3, 4}}});
    ListResult refused;
    EXPECT_EQ(orvo_convex_hull(four.get(), 0, 0, refused.get()), -1);
    EXPECT_EQ(refused.message(), "invalid contour list");
    EXPECT_EQ(refused.rec.coords, nullptr);

    ListResult missing;
    EXPECT_EQ(orvo_convex_hull(nullptr, 0, 0, missing.get()), -1);
    EXPECT_EQ(missing.message(), "invalid contour list");

    InputList none(2, {});
    ListResult empty;
    ASSERT_EQ(orvo_convex_hull(none.get(), 0, 1, empty.get()), 0) << empty.message();
    EXPECT_EQ(empty.rec.contour_count, 0);
    // One value per point because indices were asked for, even though there is no entry to hold
    // any.
    EXPECT_EQ(empty.rec.dims, 1);
    ASSERT_NE(empty.rec.coords, nullptr);

    // A convex quadrilateral: its hull indices are the four positions in some order.
    InputList quad(2, {square});
    ListResult idx;
    ASSERT_EQ(orvo_convex_hull(quad.get(), 0, 1, idx.get()), 0);
    auto positions = idx.entry(0);
    // Where the hull starts does not matter here, only that no corner is missing.
    std::sort(positions.begin(), positions.end());
    EXPECT_EQ(positions, (std::vector<std::vector<double>>{{1}, {2}, {3}, {4}}));
}

// A defect row holds start, end and farthest position, all 1-based, then the depth in 1/256 pixel.
// The segment and the triangle have no notch, yet still need their own entries to keep the lists
// aligned.
TEST(ConvexityDefects, NotchDepthIsFixedPointAndPositionsAreOneBased)
{
    const std::vector<std::vector<double>> triangle = {{1, 1}, {11, 1}, {1, 11}};
    const std::vector<std::vector<double>> segment = {{1, 1}, {5, 5}};
    InputList contours(2, {one_based({notched})[0], segment, triangle});
    ListResult hull;
    ASSERT_EQ(orvo_convex_hull(contours.get(), 0, 1, hull.get()), 0);
    ListResult defects;
    ASSERT_EQ(orvo_convexity_defects(contours.get(), hull.get(), defects.get()), 0) << defects.message();
    EXPECT_EQ(defects.message(), "");
    ASSERT_EQ(defects.rec.dims, 4);
    ASSERT_EQ(defects.rec.contour_count, 3);  // one entry per contour, even without defects
    // The next step reads row 0 of this entry, so the test stops here if there is none.
    ASSERT_EQ(defects.rec.point_counts[0], 1);
    EXPECT_EQ(defects.rec.point_counts[1], 0);
    EXPECT_EQ(defects.rec.point_counts[2], 0);

    // The notch at (10, 5) lies 5 pixels below the hull edge from (0, 0) to (20, 0).
    const auto row = defects.entry(0)[0];
    // Start and end depend on the direction of the hull, so they are taken from OpenCV. The
    // farthest position and the depth are written out.
    std::vector<int> hull0;
    cv::convexHull(notched, hull0, false, false);
    std::vector<cv::Vec4i> expected;
    cv::convexityDefects(notched, hull0, expected);
    ASSERT_EQ(expected.size(), 1u);
    // A depth of 5 pixels is stored as 5 * 256 = 1280; the notch is index 1 in OpenCV and position
    // 2 in the list.
    EXPECT_EQ(row, (std::vector<double>{expected[0][0] + 1.0, expected[0][1] + 1.0, 2.0, 5.0 * 256}));
    EXPECT_EQ(expected[0][2], 1);
}

// A hull list that cannot be read as indices is reported with the same text as a differing number
// of entries.
TEST(ConvexityDefects, EntryCountsMustAgree)
{
    InputList contours(2, {one_based({notched})[0]});
    InputList two_hulls(1, {{{1}, {3}, {4}}, {{1}, {2}, {3}}});
    // Has one entry, like the contour list; what rules it out is having two values per point
    // instead of one.
    InputList hull_as_points(2, {{{1, 1}, {3, 3}, {4, 4}}});
    const std::string text = "contour and hull-index lists must have the same number of entries";
    // The null needs the cast, since a bare nullptr would keep the element type of the braced list
    // from being deduced.
    for (const orvo_contour_list* hull :
         {two_hulls.get(), hull_as_points.get(), static_cast<const orvo_contour_list*>(nullptr)}) {
        ListResult out;
        EXPECT_EQ(orvo_convexity_defects(contours.get(), hull, out.get()), -1);
        EXPECT_EQ(out.message(), text);
        EXPECT_EQ(out.rec.coords, nullptr);
    }
    ListResult out;
    EXPECT_EQ(orvo_convexity_defects(nullptr, two_hulls.get(), out.get()), -1);
    EXPECT_EQ(out.message(), text);

    // An index outside the contour is OpenCV's to refuse; nothing is left owned.
    InputList outside(1, {{{1}, {3}, {40}}});
    ListResult bad;
    // Position 40 is index 39 in OpenCV, while the pentagon only has indices 0 to 4. The entry
    // counts agree, so the call gets past that check.
    EXPECT_EQ(orvo_convexity_defects(contours.get(), outside.get(), bad.get()), -1);
    EXPECT_NE(bad.message().find("OpenCV"), std::string::npos) << bad.message();
    EXPECT_EQ(bad.rec.coords, nullptr);
    EXPECT_EQ(bad.rec.point_counts, nullptr);
}

// The rectangle is x, y, width, height with a 0-based corner, unlike the 1-based contour lists.
TEST(BoundingRect, ZeroBasedCornerOfTheNonZeroPixels)
{
    cv::Mat image = cv::Mat::zeros(10, 8, CV_8UC1);
    image.at<uint8_t>(4, 2) = 9;  // 1-based row 5, column 3
    InputImage in = planar_from_mat(image);
    double rect[4] = {-1, -1, -1, -1};
    char text[16] = "untouched";
    ASSERT_EQ(orvo_bounding_rect(in.get(), rect, text, sizeof text), 0);
    // Row 4, column 2 gives x = 2 and y = 4; a single pixel is 1 wide and 1 high.
    EXPECT_EQ(std::vector<double>(rect, rect + 4), (std::vector<double>{2, 4, 1, 1}));
    EXPECT_STREQ(text, "untouched");  // the buffer is written only on failure

    // A one-column two-plane int32 image is a point set.
    cv::Mat points = (cv::Mat_<cv::Vec2i>(3, 1) << cv::Vec2i(3, 7), cv::Vec2i(10, 2), cv::Vec2i(5, 5));
    InputImage pts = planar_from_mat(points);
    // A null buffer of size 0 is accepted.
    ASSERT_EQ(orvo_bounding_rect(pts.get(), rect, nullptr, 0), 0);
    // x runs from 3 to 10 and y from 2 to 7. Both ends count, so the width is 10 - 3 + 1 = 8 and
    // the height 7 - 2 + 1 = 6.
    EXPECT_EQ(std::vector<double>(rect, rect + 4), (std::vector<double>{3, 2, 8, 6}));
}

// This function has no result record, so its text goes to a buffer of the caller's with a given
// size, and a failure sets the rectangle to zeros.
TEST(BoundingRect, FailuresGoToTheCallerBuffer)
{
    double rect[4] = {5, 5, 5, 5};
    // The size of 64 must not lead to a write when the pointer is null.
    EXPECT_EQ(orvo_bounding_rect(nullptr, rect, nullptr, 64), -1);  // no buffer: status only
    EXPECT_EQ(std::vector<double>(rect, rect + 4), (std::vector<double>(4, 0.0)));

    char text[64];
    EXPECT_EQ(orvo_bounding_rect(nullptr, rect, text, sizeof text), -1);
    EXPECT_STREQ(text, "missing bounding rectangle image input");
    char tiny[8] = "zzzzzzz";
    EXPECT_EQ(orvo_bounding_rect(nullptr, rect, tiny, 8), -1);
    // Eight bytes hold the first seven characters and the terminator, so a long text is cut but
    // stays a valid string.
    EXPECT_STREQ(tiny, "missing");
    std::strcpy(tiny, "zzzzzzz");
    // With size 0 not even a terminator may be written, so the refilled buffer has to come back
    // unchanged.
    EXPECT_EQ(orvo_bounding_rect(nullptr, rect, tiny, 0), -1);
    EXPECT_STREQ(tiny, "zzzzzzz");

    InputImage doubles = planar_from_mat(cv::Mat::ones(4, 4, CV_64FC1));
    // A shallow copy: clearing its data pointer leaves the pixels with doubles, which is used
    // again below.
    orvo_image broken = doubles.record;
    broken.data = nullptr;
    char big[1024];
    EXPECT_EQ(orvo_bounding_rect(&broken, rect, big, sizeof big), -1);
    EXPECT_STREQ(big, "invalid image input");
    // The record itself is valid, so the library passes it on; OpenCV rejects the float64 pixels
    // and its text is handed back.
    EXPECT_EQ(orvo_bounding_rect(doubles.get(), rect, big, sizeof big), -1);
    EXPECT_NE(std::string(big).find("OpenCV"), std::string::npos) << big;
    // A null rectangle is refused by status, since there is nowhere to put the four values.
    EXPECT_EQ(orvo_bounding_rect(doubles.get(), nullptr, big, sizeof big), -1);
}
