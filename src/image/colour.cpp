// Colour conversion through a fixed table of codes, Canny edges and the normalised Sobel
// derivative.
//
// Colour conversion is the one operation that chooses the plane rule per code: RGB images are
// handed to OpenCV as B, G, R, while images in other colour spaces keep their plane order both
// ways, so plane 0 is always H, L, Y and so on.
#include "frame/frame.hpp"

#include <opencv2/imgproc.hpp>

#include <cfloat>

#include <iterator>

using orvo::Call;

namespace {

struct ColourCode {
    int opencv_code;
    bool swap_in;   // the input's planes are R, G, B
    bool swap_out;  // the result's planes are R, G, B
    int planes;     // planes the input must have
};

// Indexed by the interface code 0..16.
constexpr ColourCode colour_codes[] = {
    {cv::COLOR_BGR2GRAY, true, false, 3},   // 0 RGB to grey
    {cv::COLOR_BGR2Lab, true, false, 3},    // 1 RGB to L*a*b*
    {cv::COLOR_BGR2Lab, false, false, 3},   // 2 B, G, R planes to L*a*b*
    {cv::COLOR_BGR2HSV, true, false, 3},    // 3 RGB to HSV
    {cv::COLOR_HSV2BGR, false, true, 3},    // 4 HSV to RGB
    {cv::COLOR_BGR2YCrCb, true, false, 3},  // 5 RGB to YCrCb
    {cv::COLOR_YCrCb2BGR, false, true, 3},  // 6 YCrCb to RGB
    {cv::COLOR_Lab2BGR, false, true, 3},    // 7 L*a*b* to RGB
    {cv::COLOR_GRAY2BGR, false, true, 1},   // 8 grey to RGB
    {cv::COLOR_BGR2HLS, true, false, 3},    // 9 RGB to HLS
    {cv::COLOR_HLS2BGR, false, true, 3},    // 10 HLS to RGB
    {cv::COLOR_BGR2XYZ, true, false, 3},    // 11 RGB to XYZ
    {cv::COLOR_XYZ2BGR, false, true, 3},    // 12 XYZ to RGB
    {cv::COLOR_BGR2Luv, true, false, 3},    // 13 RGB to L*u*v*
    {cv::COLOR_Luv2BGR, false, true, 3},    // 14 L*u*v* to RGB
    {cv::COLOR_BGR2YUV, true, false, 3},    // 15 RGB to YUV
    {cv::COLOR_YUV2BGR, false, true, 3},    // 16 YUV to RGB
};
constexpr int colour_code_count = static_cast<int>(std::size(colour_codes));

}  // namespace

extern "C" {

ORVO_API int orvo_convert_color_image(const orvo_image* image, int code, orvo_image* out)
{
    return orvo::record_call(out, "unknown color conversion failure", [&](Call& call) {
        if (!image) return call.fail("missing image input");
        if (code < 0 || code >= colour_code_count) return call.fail("unsupported color conversion");
        const ColourCode& entry = colour_codes[code];
        call.single_threaded();
        cv::Mat src;
        if (!call.input(*image, src, entry.swap_in)) return call.failed();
        if (src.channels() != entry.planes)
            return call.fail(entry.planes == 1 ? "color conversion requires a single-channel image"
                                               : "color conversion requires a 3-channel image");
        if (src.depth() == CV_64F) src.convertTo(src, CV_32F, 1.0, 0.0);
        cv::Mat dst;
        cv::cvtColor(src, dst, entry.opencv_code, 0);
        return call.output(dst, out, "could not convert color result", entry.swap_out);
    });
}

ORVO_API int orvo_canny_image(const orvo_image* image, double low_threshold, double high_threshold, int aperture,
                              orvo_image* out)
{
    return orvo::record_call(out, "unknown canny failure", [&](Call& call) {
        if (!image) return call.fail("missing image input");
        call.single_threaded();
        cv::Mat src;
        if (!call.input(*image, src)) return call.failed();
        if (src.channels() != 1) return call.fail("canny requires a single-channel image");
        if (aperture != 1 && aperture != 3 && aperture != 5 && aperture != 7)
            return call.fail("canny aperture must be 1, 3, 5, or 7");
        // Rounding and saturating: a float image in [0, 1] becomes 0 and 1.
        if (src.depth() != CV_8U) src.convertTo(src, CV_8U, 1.0, 0.0);
        cv::Mat edges;
        cv::Canny(src, edges, low_threshold, high_threshold, aperture, false);
        return call.output(edges, out, "could not convert canny result");
    });
}

ORVO_API int orvo_sobel_image(const orvo_image* image, int order_x, int order_y, orvo_image* out)
{
    return orvo::record_call(out, "unknown sobel failure", [&](Call& call) {
        if (!image) return call.fail("missing image input");
        call.single_threaded();
        cv::Mat src;
        if (!call.input(*image, src)) return call.failed();
        if (src.channels() != 1) return call.fail("sobel requires a single-channel image");
        cv::Mat gradient;
        cv::Sobel(src, gradient, CV_64F, order_x, order_y, 3, 1.0, 0.0, cv::BORDER_DEFAULT);
        // The spread is that of the finite derivatives: a NaN or infinite pixel (or a derivative
        // past the double range) stays in the neighbourhood it reaches instead of turning every
        // other output into NaN or 0.
        cv::Mat finite;
        cv::compare(cv::abs(gradient), DBL_MAX, finite, cv::CMP_LE);
        const bool all_finite = cv::countNonZero(finite) == static_cast<int>(finite.total());
        double low = 0.0, high = 0.0;
        if (all_finite)
            cv::minMaxLoc(gradient, &low, &high);
        else
            cv::minMaxLoc(gradient, &low, &high, nullptr, nullptr, finite);
        // Spread to exactly [0, 1]; a flat gradient (nothing to spread) gives zeros.
        cv::Mat result;
        if (high != low) {
            gradient.convertTo(result, CV_64F, 1.0 / (high - low), -low / (high - low));
        } else {
            result = cv::Mat::zeros(src.size(), CV_64F);
            if (!all_finite) gradient.copyTo(result, ~finite);
        }
        return call.output(result, out, "could not convert sobel result");
    });
}

}  // extern "C"
