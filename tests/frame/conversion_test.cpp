// Layout conversions between interface records and OpenCV matrices.
#include "frame/frame.hpp"
#include "frame/layout_simd.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <tuple>

using namespace orvo_test;

namespace orvo::simd {
// Sends random matrices and hand-filled planar blocks through the conversion functions and back,
// comparing bytes as well as values. check_round_trip holds the shared path: matrix to planar
// block, block to matrix, matrix to a new record. The RoundTrip tests repeat it per vector level,
// which they set before converting and TearDown resets, while the Conversion tests pin the index
// formula, refused records, widening, strides and release. Records filled by the library own a
// block and go back through orvo_free_decoded_image. PrintTo sits in the enum's own namespace so
// that googletest finds it and names the level in its output.
void PrintTo(Level level, std::ostream* os)
{
    *os << (level == Level::avx2 ? "avx2" : level == Level::ssse3 ? "ssse3" : "scalar");
}
}  // namespace orvo::simd

namespace {

struct Shape {
    int rows, cols;
};

using Level = orvo::simd::Level;

// The ASSERT macros return only from this helper, so callers test HasFatalFailure before going on.
// The planar block comes from the test support and not from the library, so two conversion errors
// that cancel each other out still show in the matrix comparison.
void check_round_trip(int depth, int planes, bool reorder, const Shape& shape)
{
    const cv::Mat expected = random_mat(shape.rows, shape.cols, CV_MAKETYPE(depth, planes), 7 + depth * 10 + planes);
    InputImage in = planar_from_mat(expected, reorder);

    cv::Mat converted;
    char error[64] = "untouched";
    ASSERT_TRUE(orvo::mat_from_image(in.record, converted, error, reorder));
    EXPECT_STREQ(error, "untouched");
    ASSERT_EQ(converted.type(), expected.type());
    EXPECT_EQ(cv::norm(converted, expected, cv::NORM_INF), 0.0);
    // The norm compares values and takes 0.0 and -0.0 as equal; memcmp demands the same bits. It
    // reads each matrix as one run, so it relies on rows without padding.
    EXPECT_EQ(std::memcmp(converted.data, expected.data, expected.total() * expected.elemSize()), 0);

    orvo_image out;
    ASSERT_TRUE(orvo::image_from_mat(converted, &out, reorder));
    // image_from_mat stores float32 as float64, so only the other depths can be compared with the
    // input block directly. For float32 four bytes become eight: 1 x 1 with 3 planes goes from 12
    // to 24 bytes.
    if (depth != CV_32F) {
        EXPECT_EQ(out.depth, depth);
        ASSERT_EQ(out.byte_count, in.record.byte_count);
        EXPECT_EQ(std::memcmp(out.data, in.block.data(), in.block.size()), 0);
    } else {
        EXPECT_EQ(out.depth, CV_64F);
        ASSERT_EQ(out.byte_count, in.record.byte_count * 2);
        const float* original = reinterpret_cast<const float*>(in.block.data());
        const double* widened = static_cast<const double*>(out.data);
        for (size_t i = 0; i < in.block.size() / 4; ++i) ASSERT_EQ(widened[i], static_cast<double>(original[i])) << i;
    }
    orvo_free_decoded_image(&out);
    // image_from_mat_keep_depth is called without a reorder flag and its block is compared with
    // the reordered one, so this check fits only the reorder case.
    if (reorder) {
        orvo_image kept;
        ASSERT_TRUE(orvo::image_from_mat_keep_depth(converted, &kept));
        EXPECT_EQ(kept.depth, depth);
        EXPECT_EQ(kept.channels, planes);
        ASSERT_EQ(kept.byte_count, in.record.byte_count);
        EXPECT_EQ(std::memcmp(kept.data, in.block.data(), in.block.size()), 0);
        orvo_free_decoded_image(&kept);
    }
}

class RoundTrip : public ::testing::TestWithParam<Level> {
protected:
    // The level limit is not held by the fixture object and would stay in force for later tests,
    // so set it back to avx2 after each one.
    void TearDown() override { orvo::simd::limit_level(Level::avx2); }
};

}  // namespace

// Every depth, 1 to 5 planes, with and without plane reordering, on sizes that do and do not
// fill whole copy blocks, on every vector path the machine has and the scalar one:
// interface -> cv::Mat matches an independently built matrix, and the way back restores the
// original block byte for byte (float32 widened exactly under image_from_mat).
TEST_P(RoundTrip, PlanesAndValuesSurviveBothDirections)
{
    orvo::simd::limit_level(GetParam());
    // 64 x 96 divides evenly by 32 both ways; 33 x 17 leaves one row past 32 and one column past
    // 16, and 1 x 1 and 130 x 7 keep a side very short.
    const Shape shapes[] = {{1, 1}, {37, 83}, {64, 96}, {130, 7}, {33, 17}};
    for (int depth = 0; depth <= 6; ++depth)
        for (int planes = 1; planes <= 5; ++planes)
            for (bool reorder : {true, false})
                for (const Shape& shape : shapes) {
                    SCOPED_TRACE(::testing::Message() << "depth " << depth << ", planes " << planes << ", reorder "
                                                      << reorder << ", " << shape.rows << "x" << shape.cols);
                    check_round_trip(depth, planes, reorder, shape);
                    if (::testing::Test::HasFatalFailure()) return;
                }
}

// The one-pass conversion to float64 gives the record of converting to CV_64F first and then
// image_from_mat, for int32 (the labels' depth, including values beyond float precision), for
// float32 and for the depths it converts first.
TEST_P(RoundTrip, ConversionToDoubleMatchesConvertingFirst)
{
    orvo::simd::limit_level(GetParam());
    const Shape shapes[] = {{1, 1}, {37, 83}, {64, 96}, {130, 7}};
    for (int depth : {CV_32S, CV_32F, CV_8U, CV_16S})
        for (int planes = 1; planes <= 4; ++planes)
            for (const Shape& shape : shapes) {
                SCOPED_TRACE(::testing::Message() << "depth " << depth << ", planes " << planes << ", " << shape.rows
                                                  << "x" << shape.cols);
                cv::Mat mat = random_mat(shape.rows, shape.cols, CV_MAKETYPE(depth, planes), 3 + depth + planes);
                // 2147483644 fits a double exactly but becomes 2147483648 in a float, so a path
                // that goes through float32 fails the comparison. With several planes this sets
                // the first element of the first pixel.
                if (depth == CV_32S) mat.at<int>(0, 0) = 2147483647 - 3;
                cv::Mat doubles;
                mat.convertTo(doubles, CV_64F);
                orvo_image expected, got;
                ASSERT_TRUE(orvo::image_from_mat(doubles, &expected));
                ASSERT_TRUE(orvo::image_from_mat_as_double(mat, &got));
                EXPECT_EQ(got.depth, CV_64F);
                ASSERT_EQ(got.byte_count, expected.byte_count);
                EXPECT_EQ(std::memcmp(got.data, expected.data, got.byte_count), 0);
                orvo_free_decoded_image(&expected);
                orvo_free_decoded_image(&got);
            }
}

// Images of more than 8 MiB are written with whole lines of non-temporal stores (tile by tile
// into a matrix whose rows are whole lines, from the planar block read strip by strip, and strip
// by strip into the planar block); the same round trip holds there, on sizes that leave strips
// and partial tiles on either side, and on tall images whose strips do not fit the stage.
TEST_P(RoundTrip, LargeImagesSurviveTheStreamedPaths)
{
    orvo::simd::limit_level(GetParam());
    struct Case {
        int depth, planes;
        bool reorder;
        Shape shape;
    };
    // Each matrix is over 8388608 bytes: the smallest, 1547 x 1811 x 3, has 8404851. Rows of 1856
    // x 3 = 5568 bytes are exactly 87 lines of 64, whereas 1811 x 3 = 5433 leaves 57 bytes over.
    const Case cases[] = {
        {CV_8U, 3, true, {1547, 1856}},  {CV_8U, 3, true, {1547, 1811}},  {CV_8U, 4, false, {1201, 1888}},
        {CV_8U, 1, true, {2900, 2944}},  {CV_16U, 2, false, {1450, 1451}}, {CV_16S, 3, true, {1001, 1472}},
        {CV_32F, 1, true, {1451, 1456}}, {CV_8U, 3, true, {45001, 67}},   {CV_8U, 3, true, {6000, 512}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "depth " << c.depth << ", planes " << c.planes << ", " << c.shape.rows
                                          << "x" << c.shape.cols);
        check_round_trip(c.depth, c.planes, c.reorder, c.shape);
        if (::testing::Test::HasFatalFailure()) return;
    }
    // 1451 x 1453 int32 values take 8433212 bytes, and twice that as float64, so source and result
    // both lie beyond 8 MiB.
    cv::Mat labels = random_mat(1451, 1453, CV_32SC1, 5);
    cv::Mat doubles;
    labels.convertTo(doubles, CV_64F);
    orvo_image expected, got;
    ASSERT_TRUE(orvo::image_from_mat(doubles, &expected));
    ASSERT_TRUE(orvo::image_from_mat_as_double(labels, &got));
    ASSERT_EQ(got.byte_count, expected.byte_count);
    EXPECT_EQ(std::memcmp(got.data, expected.data, got.byte_count), 0);
    orvo_free_decoded_image(&expected);
    orvo_free_decoded_image(&got);
}

INSTANTIATE_TEST_SUITE_P(EveryPath, RoundTrip, ::testing::Values(Level::avx2, Level::ssse3, Level::none));

// OpenCV keeps colour as B, G, R while the interface stores R as plane 0, so plane 0 must land in
// channel 2 and return from there. Alpha has no partner to swap with and stays at index 3.
TEST(Conversion, RedPlaneBecomesChannelTwoAndComesBackAsPlaneZero)
{
    for (int planes : {3, 4}) {
        const int rows = 3, cols = 2;
        // Plane p starts at byte p * rows * cols: with 3 x 2 pixels R fills bytes 0 to 5 and alpha
        // bytes 18 to 23 of 24.
        std::vector<unsigned char> block(static_cast<size_t>(rows * cols * planes), 0);
        for (int i = 0; i < rows * cols; ++i) block[static_cast<size_t>(i)] = 255;  // R plane
        if (planes == 4)
            for (int i = 0; i < rows * cols; ++i) block[static_cast<size_t>(3 * rows * cols + i)] = 9;  // alpha
        orvo_image in{};
        in.rows = rows;
        in.cols = cols;
        in.channels = planes;
        in.depth = 0;
        in.byte_count = block.size();
        in.data = block.data();
        cv::Mat mat;
        ASSERT_TRUE(orvo::mat_from_image(in, mat, nullptr));
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                const unsigned char* px = mat.ptr(r) + c * planes;
                EXPECT_EQ(px[2], 255);
                EXPECT_EQ(px[0], 0);
                EXPECT_EQ(px[1], 0);
                if (planes == 4) {
                    EXPECT_EQ(px[3], 9);
                }
            }
        orvo_image out;
        ASSERT_TRUE(orvo::image_from_mat(mat, &out));
        EXPECT_EQ(std::memcmp(out.data, block.data(), block.size()), 0);
        orvo_free_decoded_image(&out);
    }
}

TEST(Conversion, InterfaceIndexFormulaOnTheTwoByThreeExample)
{
    // bytes 0..5 hold R in the order (0,0), (1,0), (0,1), (1,1), (0,2), (1,2)
    std::vector<unsigned char> block(18);
    // Each byte holds its own index, so a pixel read from the matrix names the block position it
    // came from: row + 2 * column + 6 * plane. For B of (1,2) that is 1 + 4 + 12 = 17.
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<unsigned char>(i);
    orvo_image in{};
    in.rows = 2;
    in.cols = 3;
    in.channels = 3;
    in.depth = 0;
    in.byte_count = 18;
    in.data = block.data();
    cv::Mat mat;
    ASSERT_TRUE(orvo::mat_from_image(in, mat, nullptr));
    EXPECT_EQ(mat.at<cv::Vec3b>(1, 0)[2], 1);   // R of (1,0)
    EXPECT_EQ(mat.at<cv::Vec3b>(0, 2)[2], 4);   // R of (0,2)
    EXPECT_EQ(mat.at<cv::Vec3b>(0, 0)[1], 6);   // G of (0,0)
    EXPECT_EQ(mat.at<cv::Vec3b>(1, 2)[0], 17);  // B of (1,2)
}

// Each case spoils a fresh copy of one valid record, so a refusal comes from that case's own
// change. The buffer variant must refuse the same records and also shows how the text is cut.
TEST(Conversion, InvalidRecordsAreRejectedWithTheirText)
{
    static unsigned char block[64];
    orvo_image good{};
    good.rows = 2;
    good.cols = 4;
    good.channels = 3;
    good.depth = 3;
    good.byte_count = 2 * 4 * 3 * 2;
    good.data = block;

    struct Case {
        const char* what;
        void (*spoil)(orvo_image&);
    };
    const Case cases[] = {
        {"byte_count one short", [](orvo_image& i) { i.byte_count -= 1; }},
        {"byte_count one long", [](orvo_image& i) { i.byte_count += 1; }},
        {"NULL data", [](orvo_image& i) { i.data = nullptr; }},
        {"rows 0", [](orvo_image& i) { i.rows = 0; }},
        {"cols negative", [](orvo_image& i) { i.cols = -4; }},
        {"channels 0", [](orvo_image& i) { i.channels = 0; }},
        {"depth 7", [](orvo_image& i) { i.depth = 7; }},
        {"depth -1", [](orvo_image& i) { i.depth = -1; }},
        // 2^30 x 2^30 x 16 x 1 wraps to 0 modulo 2^64
        {"wrapping size product",
         [](orvo_image& i) {
             i.rows = 1 << 30;
             i.cols = 1 << 30;
             i.channels = 16;
             i.depth = 0;
             // A plain 64-bit product would be 0 and agree with this count, so comparing the two
             // would not reject the record.
             i.byte_count = 0;
         }},
        // (2^30 + 1) x 2^30 x 16 x 1 wraps to 2^34
        {"wrapping size product matching the wrapped count",
         [](orvo_image& i) {
             i.rows = (1 << 30) + 1;
             i.cols = 1 << 30;
             i.channels = 16;
             i.depth = 0;
             // The wrapped product is nonzero and equals this count, so neither a check for zero
             // nor one for a differing count catches it.
             i.byte_count = 1ull << 34;
         }},
        {"more channels than OpenCV carries",
         [](orvo_image& i) {
             i.rows = 1;
             i.cols = 1;
             i.channels = 1000;
             i.depth = 0;
             i.byte_count = 1000;
         }},
    };
    for (const Case& c : cases) {
        orvo_image bad = good;
        c.spoil(bad);
        cv::Mat mat;
        char error[64] = "";
        EXPECT_FALSE(orvo::mat_from_image(bad, mat, error)) << c.what;
        EXPECT_STREQ(error, "invalid image input") << c.what;
        // Capacity 6 leaves room for five characters and the terminator.
        char small[6] = "xxxxx";
        EXPECT_FALSE(orvo::mat_from_image_to_buffer(bad, mat, small, sizeof small)) << c.what;
        EXPECT_STREQ(small, "inval") << c.what;
        EXPECT_FALSE(orvo::mat_from_image_to_buffer(bad, mat, nullptr, 64)) << c.what;
    }
    cv::Mat mat;
    // The unspoiled record passes, which shows that the refusals above come from the spoiled
    // fields.
    EXPECT_TRUE(orvo::mat_from_image(good, mat, nullptr));
}

TEST(Conversion, FloatResultsWidenUnlessDepthIsKept)
{
    cv::Mat f = random_mat(5, 7, CV_32FC3, 3);
    orvo_image wide, kept;
    ASSERT_TRUE(orvo::image_from_mat(f, &wide));
    EXPECT_EQ(wide.depth, 6);
    EXPECT_EQ(wide.byte_count, 5u * 7u * 3u * 8u);
    cv::Mat back = mat_from_planar(wide);
    cv::Mat f64;
    f.convertTo(f64, CV_64F);
    EXPECT_EQ(cv::norm(back, f64, cv::NORM_INF), 0.0);
    ASSERT_TRUE(orvo::image_from_mat_keep_depth(f, &kept));
    EXPECT_EQ(kept.depth, 5);
    EXPECT_EQ(kept.byte_count, 5u * 7u * 3u * 4u);
    EXPECT_EQ(cv::norm(mat_from_planar(kept), f, cv::NORM_INF), 0.0);
    orvo_free_decoded_image(&wide);
    orvo_free_decoded_image(&kept);

    cv::Mat i32 = random_mat(4, 4, CV_32SC1, 5);
    for (bool keep : {false, true}) {
        orvo_image out;
        ASSERT_TRUE(keep ? orvo::image_from_mat_keep_depth(i32, &out) : orvo::image_from_mat(i32, &out));
        EXPECT_EQ(out.depth, 4);
        EXPECT_EQ(out.byte_count, 4u * 4u * 4u);
        orvo_free_decoded_image(&out);
    }
}

TEST(Conversion, EmptyMatrixOrNullRecordFailsWithoutText)
{
    orvo_image out;
    // A nonzero fill tells an untouched record from one that was cleared before the matrix was
    // looked at.
    std::memset(&out, 0x33, sizeof out);
    EXPECT_FALSE(orvo::image_from_mat(cv::Mat(), &out));
    EXPECT_EQ(static_cast<unsigned char>(out.message[0]), 0x33);  // record untouched
    EXPECT_FALSE(orvo::image_from_mat_keep_depth(cv::Mat(), &out));
    EXPECT_EQ(static_cast<unsigned char>(out.message[0]), 0x33);
    EXPECT_FALSE(orvo::image_from_mat(cv::Mat::ones(2, 2, CV_8U), nullptr));
}

TEST(Conversion, PaddedMatrixRowsAreReadThroughTheStride)
{
    cv::Mat big = random_mat(40, 50, CV_16UC3, 11);
    // Rect takes x, y, width, height, so the view has 17 rows of 21 pixels. A row holds 21 * 6 =
    // 126 bytes but rows start 50 * 6 = 300 bytes apart, and reading on past a row would pick up
    // pixels of the surrounding matrix.
    cv::Mat roi = big(cv::Rect(3, 5, 21, 17));
    ASSERT_FALSE(roi.isContinuous());
    orvo_image out;
    ASSERT_TRUE(orvo::image_from_mat(roi, &out));
    EXPECT_EQ(cv::norm(mat_from_planar(out), roi, cv::NORM_INF), 0.0);
    orvo_free_decoded_image(&out);
}

TEST(Conversion, ReleaseFunctionsAcceptNullAndRepeatedCalls)
{
    orvo_free_decoded_image(nullptr);
    orvo_free_double_matrix(nullptr);
    orvo_free_keypoint_matrix(nullptr);
    orvo_free_match_matrix(nullptr);

    orvo_image image{};
    image.rows = 3;
    image.cols = 2;
    image.channels = 1;
    image.byte_count = 6;
    // The release function takes over this block, so it comes from malloc and the test does not
    // free it itself.
    image.data = std::malloc(6);
    std::strcpy(image.message, "kept");
    orvo_free_decoded_image(&image);
    EXPECT_EQ(image.data, nullptr);
    EXPECT_EQ(image.byte_count, 0u);
    // Releasing an image resets the block pointer and byte count but leaves rows and the text; the
    // matrix releases below also zero rows and cols.
    EXPECT_EQ(image.rows, 3);
    EXPECT_STREQ(image.message, "kept");
    orvo_free_decoded_image(&image);

    for (auto release : {orvo_free_double_matrix, orvo_free_keypoint_matrix, orvo_free_match_matrix}) {
        orvo_matrix m{};
        m.rows = 2;
        m.cols = 2;
        m.data = static_cast<double*>(std::malloc(4 * sizeof(double)));
        std::strcpy(m.message, "kept");
        release(&m);
        EXPECT_EQ(m.data, nullptr);
        EXPECT_EQ(m.rows, 0);
        EXPECT_EQ(m.cols, 0);
        EXPECT_STREQ(m.message, "kept");
        release(&m);
    }
}
