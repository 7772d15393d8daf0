// Pixel arithmetic: two images, an image and a single value, or an image and a binary mask.
#include "frame/frame.hpp"

#include <opencv2/core.hpp>

#include <vector>

using orvo::Call;

namespace {

// The five operations on A and a second operand that is either an image or a scalar; false for
// an operation code outside 1..5. Output depth -1: the result takes A's depth.
bool apply_operation(int operation, const cv::Mat& a, cv::InputArray b, cv::Mat& dst)
{
    switch (operation) {
    case 1:
        cv::add(a, b, dst, cv::noArray(), -1);
        return true;
    case 2:
        cv::subtract(a, b, dst, cv::noArray(), -1);
        return true;
    case 3:
        cv::multiply(a, b, dst, 1.0, -1);
        return true;
    case 4:
        cv::divide(a, b, dst, 1.0, -1);
        return true;
    case 5:
        cv::absdiff(a, b, dst);
        return true;
    default:
        return false;
    }
}

// A one-plane uint8 image holding only 0 and 255.
bool is_binary_mask(const cv::Mat& b)
{
    if (b.type() != CV_8UC1) return false;
    for (int r = 0; r < b.rows; ++r) {
        const uchar* row = b.ptr<uchar>(r);
        for (int c = 0; c < b.cols; ++c)
            if (row[c] != 0 && row[c] != 255) return false;
    }
    return true;
}

// The mask as 0 and 1 in A's depth, spread over A's colour planes: for 3 and 4 channels every
// colour channel holds the mask and the alpha channel holds 1, so colour is kept or cleared and
// alpha is kept, in every depth. Other channel counts keep the single plane.
cv::Mat expanded_mask(const cv::Mat& mask, const cv::Mat& a)
{
    cv::Mat unit;
    mask.convertTo(unit, a.depth(), 1.0 / 255.0, 0.0);
    const int channels = a.channels();
    if (channels != 3 && channels != 4) return unit;
    std::vector<cv::Mat> planes(3, unit);
    if (channels == 4) planes.push_back(cv::Mat::ones(unit.size(), unit.type()));
    cv::Mat merged;
    cv::merge(planes, merged);
    return merged;
}

}  // namespace

extern "C" {

ORVO_API int orvo_binary_arithmetic(const orvo_image* image_a, const orvo_image* image_b, int operation,
                                    orvo_image* out)
{
    return orvo::record_call(out, "unknown arithmetic failure", [&](Call& call) {
        if (!image_a || !image_b) return call.fail("missing image input");
        call.single_threaded();
        cv::Mat a, b;
        if (!call.input(*image_a, a)) return call.failed();
        if (!call.input(*image_b, b)) return call.failed();
        cv::Mat dst;
        if (image_b->rows == 1 && image_b->cols == 1 && image_b->channels == 1) {
            cv::Mat value;
            b.convertTo(value, CV_64F);
            if (!apply_operation(operation, a, cv::Scalar::all(value.at<double>(0, 0)), dst))
                return call.fail("unsupported arithmetic operation");
            return call.output(dst, out, "could not convert result image");
        }
        if (b.rows != a.rows || b.cols != a.cols)
            return call.fail("The two input images do not have same image size.");
        if ((operation == 3 || operation == 4) && is_binary_mask(b)) {
            apply_operation(operation, a, expanded_mask(b, a), dst);
            return call.output(dst, out, "could not convert result image");
        }
        if (b.channels() != a.channels()) return call.fail("The two input images do not have same channel number.");
        if (b.type() != a.type()) return call.fail("The two input images do not have same type.");
        if (!apply_operation(operation, a, b, dst)) return call.fail("unsupported arithmetic operation");
        return call.output(dst, out, "could not convert result image");
    });
}

}  // extern "C"
