// Morphology and thinning: structuring elements (the diamond built by the library), morphology
// against OpenCV, borders and anchors, thinning, and the checks.
#include "call_table.hpp"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/ximgproc.hpp>

#include <cstdlib>

using namespace orvo_test;

namespace {

// Checks the structuring element, morphology and thinning calls pixel by pixel against OpenCV's
// output, hand-written matrices or a formula. planar_from_mat turns each cv::Mat input into the
// library's record, a lambda makes the call with the output record it is handed, and result_of
// gives back a cv::Mat for max_abs_diff. Where the expected picture comes from an OpenCV filter,
// opencv_as_the_library is called before that filter runs. Refused calls go through
// expect_failures or failure_of, which look at the error text instead of a picture.
cv::Mat element(int shape, int rows, int cols)
{
    return result_of([&](orvo_image* o) { return orvo_create_structuring_element(shape, rows, cols, o); });
}

// The picture is decoded on the first call and then shared. Copying the cv::Mat copies only its
// header, so a test that wrote to its pixels would change the input of the tests after it.
const cv::Mat& grey_photo()
{
    // cv::Rect takes x, y, width, height, so this crop has 120 rows and 150 columns. The clone
    // gives it its own continuous pixels instead of a view into the full picture.
    static const cv::Mat image = sample_image("sudoku.png", cv::IMREAD_GRAYSCALE)(cv::Rect(100, 100, 150, 120)).clone();
    return image;
}

// Dark detail becomes foreground: a pixel turns 255 when it is at least 5 below the mean of its 15
// x 15 neighbourhood, else 0. With a local mean of 120, a value of 115 gives 255 and 116 gives 0.
cv::Mat binary_photo()
{
    cv::Mat binary;
    cv::adaptiveThreshold(grey_photo(), binary, 255, cv::ADAPTIVE_THRESH_MEAN_C, cv::THRESH_BINARY_INV, 15, 5);
    return binary;
}

// Tests fill this by position and often give only the leading values, so the field order matters:
// Morph{1} is one centred dilation, Morph{1, 1, 0, 2} adds anchor row 0, column 2. Reordering the
// fields would change those tests without a compile error.
struct Morph {
    int operation = 0;
    int iterations = 1;
    // -1 stands for the centre of the element. The row comes first here, whereas cv::Point takes
    // the column first.
    int anchor_row = -1, anchor_col = -1;
    int border_type = cv::BORDER_CONSTANT;
    // While this is 1, border_value has no effect; 0 makes border_value count for a constant
    // border.
    int default_border_value = 1;
    double border_value = 0.0;
};

cv::Mat morph(const InputImage& image, const InputImage& el, const Morph& m)
{
    return result_of([&](orvo_image* o) {
        return orvo_morphology_image(image.get(), el.get(), m.operation, m.iterations, m.anchor_row, m.anchor_col,
                                     m.border_type, m.default_border_value, m.border_value, o);
    });
}

}  // namespace

TEST(StructuringElement, RectangleCrossAndEllipseAreOpenCvs)
{
    for (int shape : {cv::MORPH_RECT, cv::MORPH_CROSS, cv::MORPH_ELLIPSE}) {
        // cv::Size is width then height, so Size(5, 3) asks for 3 rows and 5 columns. The unequal
        // sizes would show rows and columns being swapped.
        for (const cv::Size size : {cv::Size(1, 1), cv::Size(5, 3), cv::Size(4, 7), cv::Size(9, 9)}) {
            cv::Mat got = element(shape, size.height, size.width);
            ASSERT_EQ(got.type(), CV_8UC1);
            EXPECT_EQ(max_abs_diff(got, cv::getStructuringElement(shape, size)), 0.0) << shape << " " << size;
        }
    }
    // A fixed answer that does not depend on OpenCV: the middle row 1 and the middle column 2 are
    // filled.
    const cv::Mat cross = (cv::Mat_<uchar>(3, 5) << 0, 0, 1, 0, 0, 1, 1, 1, 1, 1, 0, 0, 1, 0, 0);
    EXPECT_EQ(max_abs_diff(element(cv::MORPH_CROSS, 3, 5), cross), 0.0);
}

// The diamond: row i holds columns c - d .. c + d with d = r - |i - r|, r = rows / 2,
// c = cols / 2, cut at the edges, for square and non-square sizes alike.
TEST(StructuringElement, DiamondForEverySize)
{
    // Shape 3 selects the diamond. With one row and one column r, c and d are all 0, which leaves
    // the single cell set.
    EXPECT_EQ(max_abs_diff(element(3, 1, 1), cv::Mat::ones(1, 1, CV_8U)), 0.0);
    const cv::Mat five = (cv::Mat_<uchar>(5, 5) << 0, 0, 1, 0, 0,  //
                          0, 1, 1, 1, 0,                           //
                          1, 1, 1, 1, 1,                           //
                          0, 1, 1, 1, 0,                           //
                          0, 0, 1, 0, 0);
    EXPECT_EQ(max_abs_diff(element(3, 5, 5), five), 0.0);
    // The reach comes from the rows alone: r = 1 and c = 3, so row 1 holds columns 2 .. 4 and the
    // outer columns stay empty however wide the element is.
    const cv::Mat wide = (cv::Mat_<uchar>(3, 7) << 0, 0, 0, 1, 0, 0, 0,  //
                          0, 0, 1, 1, 1, 0, 0,                          //
                          0, 0, 0, 1, 0, 0, 0);
    EXPECT_EQ(max_abs_diff(element(3, 3, 7), wide), 0.0);
    // Here r = 2 and c = 1. Row 2 would hold columns -1 .. 3 and is cut to 0 .. 2, which makes it
    // equal to rows 1 and 3.
    const cv::Mat tall = (cv::Mat_<uchar>(5, 3) << 0, 1, 0,  //
                          1, 1, 1,                          //
                          1, 1, 1,                          //
                          1, 1, 1,                          //
                          0, 1, 0);
    EXPECT_EQ(max_abs_diff(element(3, 5, 3), tall), 0.0);
    // With even sizes the centre is at row 2, column 2, past the middle. Row 2 would reach column
    // 4 and is cut to 0 .. 3, and there is no row 4 to mirror row 0, so the shape is lopsided.
    const cv::Mat even = (cv::Mat_<uchar>(4, 4) << 0, 0, 1, 0,  //
                          0, 1, 1, 1,                          //
                          1, 1, 1, 1,                          //
                          0, 1, 1, 1);
    EXPECT_EQ(max_abs_diff(element(3, 4, 4), even), 0.0);
    EXPECT_EQ(max_abs_diff(element(3, 1, 5), (cv::Mat_<uchar>(1, 5) << 0, 0, 1, 0, 0)), 0.0);

    for (const cv::Size size : {cv::Size(11, 11), cv::Size(8, 13), cv::Size(13, 6), cv::Size(2, 2)}) {
        const cv::Mat got = element(3, size.height, size.width);
        const int r = size.height / 2, c = size.width / 2;
        int wrong = 0;
        // The same rule as one inequality: a cell is set when its row and column distances from
        // the centre add up to at most r. For 2 x 2, r = c = 1, so cell (0, 0) has distance 2 and
        // is the only empty one.
        for (int i = 0; i < size.height; ++i)
            for (int j = 0; j < size.width; ++j)
                wrong += got.at<uchar>(i, j) != (std::abs(i - r) + std::abs(j - c) <= r ? 1 : 0);
        EXPECT_EQ(wrong, 0) << size;
    }
}

// Every operation on a real photo equals OpenCV's own call with the same element, anchor,
// iterations and border.
TEST(Morphology, OperationsMatchOpenCv)
{
    const cv::Mat src = grey_photo();
    const cv::Mat binary = binary_photo();
    const cv::Mat el = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(5, 3));
    InputImage in = planar_from_mat(src), in_binary = planar_from_mat(binary), in_el = planar_from_mat(el);
    opencv_as_the_library();
    // The numbers are OpenCV's own operation codes, from erosion (0) to hit-or-miss (7).
    for (int operation = 0; operation <= 7; ++operation) {
        // Hit-or-miss looks for a pattern of foreground and background, so it gets the two-valued
        // picture; the other operations run on grey values.
        const cv::Mat& image = operation == cv::MORPH_HITMISS ? binary : src;
        const Morph m{operation, 2, -1, -1, cv::BORDER_REPLICATE, 0, 0.0};
        cv::Mat expected;
        if (operation == 0)
            cv::erode(image, expected, el, cv::Point(-1, -1), 2, cv::BORDER_REPLICATE, cv::Scalar::all(0));
        else if (operation == 1)
            cv::dilate(image, expected, el, cv::Point(-1, -1), 2, cv::BORDER_REPLICATE, cv::Scalar::all(0));
        else
            cv::morphologyEx(image, expected, operation, el, cv::Point(-1, -1), 2, cv::BORDER_REPLICATE,
                             cv::Scalar::all(0));
        cv::Mat got = morph(operation == cv::MORPH_HITMISS ? in_binary : in, in_el, m);
        EXPECT_EQ(max_abs_diff(got, expected), 0.0) << "operation " << operation;
    }
}

// A colour image with a one-plane element is processed plane by plane, planes kept in order.
TEST(Morphology, ColourImagesArePlaneByPlane)
{
    const cv::Mat src = sample_image("baboon.jpg")(cv::Rect(0, 0, 80, 60)).clone();
    InputImage in = planar_from_mat(src), el = planar_from_mat(cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3)));
    opencv_as_the_library();
    cv::Mat expected;
    // The arguments left out take OpenCV's defaults, which are a centred anchor, one iteration and
    // a neutral constant border. Morph{1} asks the library for the same.
    cv::dilate(src, expected, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3)));
    EXPECT_EQ(max_abs_diff(morph(in, el, Morph{1}), expected), 0.0);
}

TEST(Morphology, DefaultBorderIsNeutralAndAConstantBorderErodes)
{
    // A flat image makes the border the only thing that can change a pixel.
    const cv::Mat src(6, 7, CV_8UC1, cv::Scalar(200));
    InputImage in = planar_from_mat(src), el = planar_from_mat(cv::Mat::ones(3, 3, CV_8U));
    EXPECT_EQ(max_abs_diff(morph(in, el, Morph{0, 1, -1, -1, cv::BORDER_CONSTANT, 1, 0.0}), src), 0.0);

    // Now the outside counts as 0, and the minimum over a 3 x 3 window is 0 wherever the window
    // leaves the image, which is the outermost ring of pixels.
    cv::Mat got = morph(in, el, Morph{0, 1, -1, -1, cv::BORDER_CONSTANT, 0, 0.0});
    cv::Mat ring(6, 7, CV_8UC1, cv::Scalar(0));
    ring(cv::Rect(1, 1, 5, 4)).setTo(200);
    EXPECT_EQ(max_abs_diff(got, ring), 0.0);
    // At the corner the minimum of 200 and the border's 90 is 90. The window around (3, 3) stays
    // inside the image, so that pixel keeps 200.
    got = morph(in, el, Morph{0, 1, -1, -1, cv::BORDER_CONSTANT, 0, 90.0});
    EXPECT_EQ(got.at<uchar>(0, 0), 90);
    EXPECT_EQ(got.at<uchar>(3, 3), 200);
}

// Anchor (0, 0) of a 3 x 3 element puts the dilated dot one pixel up and to the left of where the
// centred element puts it.
TEST(Morphology, AnchorIsRowThenColumn)
{
    cv::Mat src = cv::Mat::zeros(9, 9, CV_8U);
    src.at<uchar>(4, 4) = 255;
    InputImage in = planar_from_mat(src);
    // Only the top left cell is set, so dilation copies each pixel from the place of that cell
    // relative to the anchor. Centred, it lies one row up and one column left, and the dot moves
    // from (4, 4) to (5, 5); with anchor (0, 0) it stays put.
    InputImage el = planar_from_mat((cv::Mat_<uchar>(3, 3) << 1, 0, 0, 0, 0, 0, 0, 0, 0));
    cv::Mat centred = morph(in, el, Morph{1});
    cv::Mat corner = morph(in, el, Morph{1, 1, 0, 0});
    EXPECT_EQ(centred.at<uchar>(5, 5), 255);
    EXPECT_EQ(corner.at<uchar>(4, 4), 255);
    EXPECT_EQ(cv::countNonZero(corner), 1);
    // An asymmetric anchor tells rows from columns: anchor row 0, column 2.
    cv::Mat row0col2 = morph(in, el, Morph{1, 1, 0, 2});
    // The set cell lies two columns left of the anchor, so the dot moves to column 6. With row and
    // column swapped it would land at (6, 4).
    EXPECT_EQ(row0col2.at<uchar>(4, 6), 255);
}

// Elements of any depth: nonzero elements belong to the element, as for uint8.
TEST(Morphology, ElementsOfAnyDepthActLikeTheirNonzeroPattern)
{
    const cv::Mat src = grey_photo();
    const cv::Mat pattern = (cv::Mat_<uchar>(3, 3) << 0, 1, 0, 1, 1, 1, 0, 0, 1);
    InputImage in = planar_from_mat(src), el8 = planar_from_mat(pattern);
    const cv::Mat reference = morph(in, el8, Morph{0});
    for (int depth : {CV_8S, CV_16U, CV_16S, CV_32S, CV_32F, CV_64F}) {
        cv::Mat el;
        // Unsigned 16-bit needs the positive factor: -2.5 would saturate to 0 and leave the
        // element empty. In the integer depths 2.5 is rounded but stays nonzero.
        pattern.convertTo(el, depth, depth == CV_16U ? 2.5 : -2.5);  // negative where the depth allows
        InputImage in_el = planar_from_mat(el);
        EXPECT_EQ(max_abs_diff(morph(in, in_el, Morph{0}), reference), 0.0) << "depth " << depth;
    }
}

// The hit-or-miss transform keeps its element's three values: 1 foreground, -1 background.
TEST(Morphology, HitOrMissReadsSignedElements)
{
    const cv::Mat binary = binary_photo();
    // A 0 matches either value. The pattern finds foreground pixels with foreground to the left
    // and below, and background above, to the right and at the upper right.
    const cv::Mat corner = (cv::Mat_<int>(3, 3) << 0, -1, -1, 1, 1, -1, 0, 1, 0);
    InputImage in = planar_from_mat(binary);
    opencv_as_the_library();
    cv::Mat expected;
    cv::morphologyEx(binary, expected, cv::MORPH_HITMISS, corner);
    // Without a hit in the expected picture, an all-zero result would pass the comparisons below.
    ASSERT_GT(cv::countNonZero(expected), 0);
    // Signed depths only, because -1 would saturate to 0 in an unsigned one and lose its meaning.
    for (int depth : {CV_8S, CV_32S, CV_64F}) {
        cv::Mat el;
        corner.convertTo(el, depth);
        InputImage in_el = planar_from_mat(el);
        EXPECT_EQ(max_abs_diff(morph(in, in_el, Morph{cv::MORPH_HITMISS, 1, -1, -1, cv::BORDER_CONSTANT, 1, 0.0}),
                               expected),
                  0.0)
            << "depth " << depth;
    }
}

TEST(Morphology, ChecksComeInOrderWithTheirTexts)
{
    InputImage in = planar_from_mat(random_mat(8, 8, CV_8UC3, 1));
    InputImage el = planar_from_mat(cv::Mat::ones(3, 3, CV_8U));
    InputImage rgb_el = planar_from_mat(cv::Mat::ones(3, 3, CV_8UC3));
    // The copy keeps the valid size and type fields, so the null data pointer is all that sets it
    // apart from the good image.
    orvo_image bad = in.record;
    bad.data = nullptr;
    // The returned lambda holds copies of the pointers, not of the records, so the records must
    // outlive the calls.
    auto call = [](const orvo_image* image, const orvo_image* element, int operation, int iterations) {
        return [=](orvo_image* o) {
            return orvo_morphology_image(image, element, operation, iterations, -1, -1, 0, 1, 0.0, o);
        };
    };
    // Several entries break two rules at once to fix the order of the checks. Shape 4 with 0 rows
    // must report the size, a bad image with 0 iterations the iterations, and a bad image with
    // thinning method 2 the method.
    expect_failures({
        {"structuring element size must be positive", [](orvo_image* o) { return orvo_create_structuring_element(4, 0, 3, o); }},
        {"structuring element size must be positive", [](orvo_image* o) { return orvo_create_structuring_element(0, 3, -1, o); }},
        {"unsupported structuring element shape", [](orvo_image* o) { return orvo_create_structuring_element(4, 3, 3, o); }},
        {"unsupported structuring element shape", [](orvo_image* o) { return orvo_create_structuring_element(-1, 3, 3, o); }},
        {"missing image or structuring element input", call(in.get(), nullptr, 0, 0)},
        {"missing image or structuring element input", call(nullptr, el.get(), 0, 1)},
        {"iterations must be greater than zero", call(&bad, el.get(), 0, 0)},
        {"invalid image input", call(&bad, rgb_el.get(), 0, 1)},
        {"invalid image input", call(in.get(), &bad, 0, 1)},
        {"structuring element must be a 2D matrix", call(in.get(), rgb_el.get(), 0, 1)},
        {"missing image input", [](orvo_image* o) { return orvo_thin_image(nullptr, 5, o); }},
        {"unsupported thinning method", [&](orvo_image* o) { return orvo_thin_image(&bad, 2, o); }},
        {"invalid image input", [&](orvo_image* o) { return orvo_thin_image(&bad, 0, o); }},
        {"thinning expects a single channel image", [&](orvo_image* o) { return orvo_thin_image(in.get(), 1, o); }},
    });
    // Unknown operations and border modes are OpenCV's to refuse.
    EXPECT_NE(failure_of(call(in.get(), el.get(), 8, 1)).find("OpenCV"), std::string::npos);
    EXPECT_NE(failure_of([&](orvo_image* o) { return orvo_morphology_image(in.get(), el.get(), 0, 1, -1, -1, 99, 1, 0, o); })
                  .find("OpenCV"),
              std::string::npos);
    // Without an output record there is nowhere to put a message, so only the return value can be
    // checked.
    EXPECT_EQ(orvo_create_structuring_element(0, 3, 3, nullptr), -1);
}

// Both thinning methods on a real binary image equal OpenCV's; the input is binarised at > 0
// whatever its depth.
TEST(Thinning, MatchesOpenCvForBothMethods)
{
    const cv::Mat binary = binary_photo();
    cv::Mat as_float;
    binary.convertTo(as_float, CV_32F, 0.01);  // foreground 2.55, background 0
    InputImage in = planar_from_mat(binary), in_float = planar_from_mat(as_float);
    opencv_as_the_library();
    for (int method : {cv::ximgproc::THINNING_ZHANGSUEN, cv::ximgproc::THINNING_GUOHALL}) {
        cv::Mat expected;
        cv::ximgproc::thinning(binary, expected, method);
        cv::Mat got = result_of([&](orvo_image* o) { return orvo_thin_image(in.get(), method, o); });
        ASSERT_EQ(got.type(), CV_8UC1);
        EXPECT_EQ(max_abs_diff(got, expected), 0.0) << "method " << method;
        // The float picture is compared with the result for the 8-bit one. Its foreground of 2.55
        // is far below 255, so a cut at mid-range would lose it.
        EXPECT_EQ(max_abs_diff(result_of([&](orvo_image* o) { return orvo_thin_image(in_float.get(), method, o); }), expected),
                  0.0);
    }
}

TEST(Thinning, NegativeValuesAreBackground)
{
    cv::Mat src = cv::Mat::zeros(20, 20, CV_16S);
    // -5 is nonzero, so a test for nonzero instead of > 0 would take this square as foreground.
    src(cv::Rect(4, 4, 12, 12)).setTo(-5);
    InputImage in = planar_from_mat(src);
    cv::Mat got = result_of([&](orvo_image* o) { return orvo_thin_image(in.get(), 0, o); });
    ASSERT_EQ(got.type(), CV_8UC1);
    EXPECT_EQ(cv::countNonZero(got), 0);
    src(cv::Rect(4, 4, 12, 12)).setTo(5);
    InputImage positive = planar_from_mat(src);
    // The control: the same square with +5 leaves a skeleton, so the empty result above comes from
    // the sign and not from thinning the shape away.
    EXPECT_GT(cv::countNonZero(result_of([&](orvo_image* o) { return orvo_thin_image(positive.get(), 0, o); })), 0);
}
