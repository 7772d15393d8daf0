// Morphology: structuring elements, erosion, dilation and the compound operations, thinning.
#include "frame/frame.hpp"
#include "frame/limits.hpp"

#include <opencv2/imgproc.hpp>
#include <opencv2/ximgproc.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <vector>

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

// ---------------------------------------------------------------------------------------------
// Iterations past the point where nothing changes
//
// OpenCV repeats an erosion or dilation as often as it is told. Repeating it past the point
// where the sequence of images settles (a fixed point, or a short cycle where the element does
// not hold its anchor) changes nothing, so the count handed to OpenCV is cut to the first count
// with the same result; the work is then bounded by the image instead of by the count.
// ---------------------------------------------------------------------------------------------

// x(n) = x(n + length) for every n >= start.
struct Period {
    int64_t start;
    int64_t length;
};

bool same_pixels(const cv::Mat& a, const cv::Mat& b)
{
    const size_t bytes = a.total() * a.elemSize();
    return a.size() == b.size() && a.type() == b.type() && a.isContinuous() && b.isContinuous() &&
           std::memcmp(a.data, b.data, bytes) == 0;
}

// One application of the element (OpenCV's own, one iteration).
struct MorphStep {
    int op;  // cv::MORPH_ERODE or cv::MORPH_DILATE
    const cv::Mat& element;
    cv::Point anchor;
    int border_type;
    cv::Scalar border;
    cv::Mat operator()(const cv::Mat& x) const
    {
        cv::Mat y;
        if (op == cv::MORPH_ERODE)
            cv::erode(x, y, element, anchor, 1, border_type, border);
        else
            cv::dilate(x, y, element, anchor, 1, border_type, border);
        return y;
    }
};

// The element holds every pixel of its box: OpenCV then merges the iterations into one box of
// 1 + n (size - 1) with the anchor at n times its own. Once every non-zero reach of that box
// exceeds three times the image side plus two, it covers a full period of any border beyond
// every pixel, so each window sees the same set of values for every larger n.
bool is_full_box(const cv::Mat& element) { return cv::countNonZero(element) == static_cast<int>(element.total()); }

int64_t box_saturation(const cv::Mat& element, cv::Point anchor, const cv::Size& image)
{
    auto axis = [](int size, int a, int extent) -> int64_t {
        const int64_t reach_needed = 3 * static_cast<int64_t>(extent) + 2;
        int64_t n = 1;
        for (int64_t reach : {static_cast<int64_t>(a), static_cast<int64_t>(size - 1 - a)})
            if (reach > 0) n = std::max(n, (reach_needed + reach - 1) / reach);
        return n;
    };
    const int ax = anchor.x < 0 ? element.cols / 2 : anchor.x, ay = anchor.y < 0 ? element.rows / 2 : anchor.y;
    return std::max(axis(element.cols, ax, image.width), axis(element.rows, ay, image.height));
}

// The period of x(n) = step^n(x0), found by Brent's cycle search, and x(count) itself; stops
// at `count` steps when the sequence has not repeated by then (no reduction then).
Period sequence_period(const MorphStep& step, const cv::Mat& x0, int64_t count, cv::Mat& at_count)
{
    cv::Mat tortoise = x0, hare = step(x0);
    int64_t steps = 1, power = 1, length = 1;
    while (!same_pixels(tortoise, hare)) {
        if (steps >= count) {
            at_count = hare;
            return {count, 1};
        }
        if (power == length) {
            tortoise = hare;
            power *= 2;
            length = 0;
        }
        hare = step(hare);
        ++steps;
        ++length;
    }
    // x(n) = x(n + length) from n = steps - length on.
    const int64_t start = steps - length;
    if (count <= steps) {
        at_count = x0;
        for (int64_t i = 0; i < count; ++i) at_count = step(at_count);
    } else {
        at_count = hare;
        for (int64_t i = 0, rest = (count - steps) % length; i < rest; ++i) at_count = step(at_count);
    }
    return {start, length};
}

// The period of op repeated on x0: the box rule for a full element, the search otherwise.
Period repeat_period(const MorphStep& step, const cv::Mat& x0, int64_t count, cv::Mat* at_count)
{
    if (is_full_box(step.element)) {
        const bool anchor_inside = step.anchor == cv::Point(-1, -1) ||
                                   cv::Rect(0, 0, step.element.cols, step.element.rows).contains(step.anchor);
        if (!anchor_inside) return {count, 1};  // OpenCV refuses the anchor itself
        const int64_t saturated = box_saturation(step.element, step.anchor, x0.size());
        if (at_count) {
            const int n = static_cast<int>(std::min(count, saturated));
            if (step.op == cv::MORPH_ERODE)
                cv::erode(x0, *at_count, step.element, step.anchor, n, step.border_type, step.border);
            else
                cv::dilate(x0, *at_count, step.element, step.anchor, n, step.border_type, step.border);
        }
        return {saturated, 1};
    }
    cv::Mat settled;
    const Period p = sequence_period(step, x0, count, settled);
    if (at_count) *at_count = settled;
    return p;
}

// The smallest count with the same result as `count` for every sequence of `periods`.
int equivalent_count(int count, const std::vector<Period>& periods)
{
    if (periods.empty()) return 1;  // nothing the count reaches
    int64_t start = 0, length = 1;
    for (const Period& p : periods) {
        start = std::max(start, p.start);
        length = std::lcm(length, p.length);
        if (length > count) return count;
    }
    if (count <= start) return count;
    return static_cast<int>(start + (count - start) % length);
}

// The iteration count for OpenCV that gives the result of `iterations`: each erosion and
// dilation OpenCV's operation performs is followed on its own input.
int settled_iterations(const cv::Mat& src, const cv::Mat& element, int operation, int iterations, cv::Point anchor,
                       int border_type, const cv::Scalar& border)
{
    if (iterations <= 1 || element.empty() || element.total() == 1) return iterations;
    const MorphStep erode{cv::MORPH_ERODE, element, anchor, border_type, border};
    const MorphStep dilate{cv::MORPH_DILATE, element, anchor, border_type, border};
    std::vector<Period> periods;
    cv::Mat first;
    switch (operation) {
    case cv::MORPH_ERODE:
        periods.push_back(repeat_period(erode, src, iterations, nullptr));
        break;
    case cv::MORPH_DILATE:
        periods.push_back(repeat_period(dilate, src, iterations, nullptr));
        break;
    case cv::MORPH_OPEN:
    case cv::MORPH_TOPHAT:
        periods.push_back(repeat_period(erode, src, iterations, &first));
        periods.push_back(repeat_period(dilate, first, iterations, nullptr));
        break;
    case cv::MORPH_CLOSE:
    case cv::MORPH_BLACKHAT:
        periods.push_back(repeat_period(dilate, src, iterations, &first));
        periods.push_back(repeat_period(erode, first, iterations, nullptr));
        break;
    case cv::MORPH_GRADIENT:
        periods.push_back(repeat_period(erode, src, iterations, nullptr));
        periods.push_back(repeat_period(dilate, src, iterations, nullptr));
        break;
    case cv::MORPH_HITMISS: {
        // OpenCV erodes the image with the element's 1s and its complement with the -1s.
        if (src.type() != CV_8UC1) return 1;  // refused by OpenCV whatever the count
        cv::Mat hits, misses, complement;
        cv::compare(element, 1, hits, cv::CMP_EQ);
        cv::compare(element, -1, misses, cv::CMP_EQ);
        cv::bitwise_not(src, complement);
        if (cv::countNonZero(hits) > 0)
            periods.push_back(repeat_period({cv::MORPH_ERODE, hits, anchor, border_type, border}, src, iterations, nullptr));
        if (cv::countNonZero(misses) > 0)
            periods.push_back(
                repeat_period({cv::MORPH_ERODE, misses, anchor, border_type, border}, complement, iterations, nullptr));
        break;
    }
    default:
        return 1;  // OpenCV refuses the operation whatever the count
    }
    return equivalent_count(iterations, periods);
}

}  // namespace

extern "C" {

ORVO_API int orvo_create_structuring_element(int shape, int element_rows, int element_cols, orvo_image* out)
{
    return orvo::record_call(out, "unknown morphology element failure", [&](Call& call) {
        if (element_rows <= 0 || element_cols <= 0) return call.fail("structuring element size must be positive");
        if (shape < cv::MORPH_RECT || shape > shape_diamond) return call.fail("unsupported structuring element shape");
        if (!orvo::result_fits(call, element_rows, element_cols, 1, 1, 0,
                               "structuring element must not exceed 268435456 elements"))
            return call.failed();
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
        iterations = settled_iterations(src, kernel, operation, iterations, anchor, border_type, border);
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
