// Morphology: structuring elements, erosion, dilation and the compound operations, thinning.
#include "frame/frame.hpp"

#include <opencv2/imgproc.hpp>
#include <opencv2/ximgproc.hpp>

#include <algorithm>
#include <cstdlib>

using orvo::Call;

namespace {

constexpr int shape_diamond = 3;

// The diamond of a rows x cols box, for every size, square or not: with r = rows / 2 and
// c = cols / 2, row i holds d = r - |i - r| pixels on each side of column c, cut at the box.
cv::Mat diamond_element(int rows, int cols)
{
    cv::Mat element = cv::Mat::zeros(rows, cols, CV_8U);
    const int r = rows / 2, c = cols / 2;
    for (int i = 0; i < rows; ++i) {
        const int offset = std::abs(i - r);
        if (offset > r) continue;
        const int d = r - offset;
        const int first = std::max(c - d, 0), last = std::min(c + d + 1, cols) - 1;
        uchar* row = element.ptr<uchar>(i);
        std::fill(row + first, row + last + 1, uchar(1));
    }
    return element;
}

}  // namespace

extern "C" {

ORVO_API int orvo_create_structuring_element(int shape, int element_rows, int element_cols, orvo_image* out)
{
    return orvo::record_call(out, "unknown morphology element failure", [&](Call& call) {
        if (element_rows <= 0 || element_cols <= 0) return call.fail("structuring element size must be positive");
        if (shape < cv::MORPH_RECT || shape > shape_diamond) return call.fail("unsupported structuring element shape");
        const cv::Mat element = shape == shape_diamond
                                    ? diamond_element(element_rows, element_cols)
                                    : cv::getStructuringElement(shape, cv::Size(element_cols, element_rows),
                                                                cv::Point(-1, -1));
        return call.output(element, out, "could not create structuring element");
    });
}

ORVO_API int orvo_morphology_image(const orvo_image* image, const orvo_image* element, int operation, int iterations,
                                   int anchor_row, int anchor_col, int border_type, int default_border_value,
                                   double border_value, orvo_image* out)
{
    return orvo::record_call(out, "unknown morphology failure", [&](Call& call) {
        if (!image || !element) return call.fail("missing image or structuring element input");
        if (iterations <= 0) return call.fail("iterations must be greater than zero");
        call.single_threaded();
        cv::Mat src, kernel;
        if (!call.input(*image, src)) return call.failed();
        if (!call.input(*element, kernel)) return call.failed();
        if (kernel.channels() != 1) return call.fail("structuring element must be a 2D matrix");
        // Nonzero elements belong to the element; OpenCV's filters read only uint8 elements. The
        // hit-or-miss transform reads its element itself (1 foreground, -1 background, 0 either)
        // and gets it unchanged.
        if (kernel.depth() != CV_8U && operation != cv::MORPH_HITMISS) {
            cv::Mat members;
            cv::compare(kernel, 0, members, cv::CMP_NE);
            kernel = members;
        }
        const cv::Point anchor(anchor_col, anchor_row);
        const cv::Scalar border =
            default_border_value != 0 ? cv::morphologyDefaultBorderValue() : cv::Scalar::all(border_value);
        cv::Mat dst;
        if (operation == 0)
            cv::erode(src, dst, kernel, anchor, iterations, border_type, border);
        else if (operation == 1)
            cv::dilate(src, dst, kernel, anchor, iterations, border_type, border);
        else
            cv::morphologyEx(src, dst, operation, kernel, anchor, iterations, border_type, border);
        return call.output(dst, out, "could not convert morphology result");
    });
}

ORVO_API int orvo_thin_image(const orvo_image* image, int method, orvo_image* out)
{
    return orvo::record_call(out, "unknown thinning failure", [&](Call& call) {
        if (!image) return call.fail("missing image input");
        if (method != cv::ximgproc::THINNING_ZHANGSUEN && method != cv::ximgproc::THINNING_GUOHALL)
            return call.fail("unsupported thinning method");
        call.single_threaded();
        cv::Mat src;
        if (!call.input(*image, src)) return call.failed();
        if (src.channels() != 1) return call.fail("thinning expects a single channel image");
        // Foreground is every element above 0; zero and negative values are background.
        cv::Mat binary, dst;
        cv::compare(src, 0, binary, cv::CMP_GT);
        cv::ximgproc::thinning(binary, dst, method);
        return call.output(dst, out, "could not convert thinning result");
    });
}

}  // extern "C"
