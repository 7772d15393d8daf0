// Smoothing and convolution filters: box, Gaussian, bilateral, caller kernel, median.
#include "frame/frame.hpp"
#include "frame/limits.hpp"

#include <opencv2/imgproc.hpp>

#include <cfloat>

using orvo::Call;

namespace {

// A kernel's rows and cols must each fit their image axis (the shared window rule).
bool kernel_fits(Call& call, int kernel_rows, int kernel_cols, const cv::Mat& src, const char* text)
{
    return orvo::window_fits(call, kernel_rows, src.rows, text) && orvo::window_fits(call, kernel_cols, src.cols, text);
}

// The mean over the window computed per output pixel (two passes of 1 / n weights): OpenCV's
// box filter carries running sums along each row and column, so one infinity or NaN would turn
// every later output of that row or column into NaN.
void box_mean_by_window(const cv::Mat& src, cv::Mat& dst, int kernel_rows, int kernel_cols)
{
    const cv::Mat kx(1, kernel_cols, CV_64F, cv::Scalar(1.0 / kernel_cols));
    const cv::Mat ky(kernel_rows, 1, CV_64F, cv::Scalar(1.0 / kernel_rows));
    cv::sepFilter2D(src, dst, -1, kx, ky, cv::Point(-1, -1), 0.0, cv::BORDER_DEFAULT);
}

// OpenCV's float bilateral filter indexes a table with |a - b| scaled by the image's value
// range: a NaN, an infinity or a range beyond the float range makes that index undefined.
bool bilateral_range_is_safe(const cv::Mat& src)
{
    if (src.depth() != CV_32F) return true;
    if (!orvo::all_finite(src)) return false;
    double low = 0, high = 0;
    cv::minMaxLoc(src.reshape(1), &low, &high);
    return (high - low) * src.channels() < static_cast<double>(FLT_MAX);
}

// Correlation with a kernel of many elements on an image holding NaN or infinities. OpenCV
// filters such kernels through the DFT, which spreads a NaN over the whole image; here each
// kernel row is applied directly (a separable pass with a one-row delta) and the parts summed
// in float64, so a non-finite pixel reaches only the outputs whose window holds it.
void filter_by_rows(const cv::Mat& src, cv::Mat& dst, int ddepth, const cv::Mat& weights)
{
    cv::Mat kernel;
    weights.convertTo(kernel, CV_64F);
    cv::Mat sum(src.size(), CV_MAKETYPE(CV_64F, src.channels()), cv::Scalar::all(0));
    cv::Mat part;
    for (int i = 0; i < kernel.rows; ++i) {
        cv::Mat delta = cv::Mat::zeros(kernel.rows, 1, CV_64F);
        delta.at<double>(i) = 1.0;
        cv::sepFilter2D(src, part, CV_64F, kernel.row(i), delta, cv::Point(-1, -1), 0.0, cv::BORDER_DEFAULT);
        sum += part;
    }
    sum.convertTo(dst, ddepth < 0 ? src.depth() : ddepth);
}

// OpenCV's smallest kernel area filtered through the DFT.
constexpr int dft_kernel_area = 50;

}  // namespace

extern "C" {

ORVO_API int orvo_blur_image(const orvo_image* image, int kernel_rows, int kernel_cols, orvo_image* out)
{
    return orvo::record_call(out, "unknown blur failure", [&](Call& call) {
        if (!image) return call.fail("missing image input");
        if (kernel_rows <= 0 || kernel_cols <= 0) return call.fail("kernel size must be positive");
        call.single_threaded();
        cv::Mat src;
        if (!call.input(*image, src)) return call.failed();
        if (!kernel_fits(call, kernel_rows, kernel_cols, src, "kernel size must be at most twice the image size plus one, or 255"))
            return call.failed();
        cv::Mat dst;
        if (orvo::all_finite(src))
            cv::blur(src, dst, cv::Size(kernel_cols, kernel_rows), cv::Point(-1, -1), cv::BORDER_DEFAULT);
        else
            box_mean_by_window(src, dst, kernel_rows, kernel_cols);
        return call.output(dst, out, "could not convert blur result");
    });
}

ORVO_API int orvo_gaussian_blur_image(const orvo_image* image, int kernel_rows, int kernel_cols, double sigma_x,
                                      double sigma_y, orvo_image* out)
{
    return orvo::record_call(out, "unknown Gaussian blur failure", [&](Call& call) {
        if (!image) return call.fail("missing image input");
        if (kernel_rows <= 0 || kernel_cols <= 0 || kernel_rows % 2 == 0 || kernel_cols % 2 == 0)
            return call.fail("Gaussian kernel size must be positive and odd");
        if (sigma_x < 0 || sigma_y < 0) return call.fail("Gaussian sigma values must be non-negative");
        call.single_threaded();
        cv::Mat src;
        if (!call.input(*image, src)) return call.failed();
        if (!kernel_fits(call, kernel_rows, kernel_cols, src,
                         "Gaussian kernel size must be at most twice the image size plus one, or 255"))
            return call.failed();
        cv::Mat dst;
        orvo::create_matrix(dst, src.rows, src.cols, src.type());
        cv::GaussianBlur(src, dst, cv::Size(kernel_cols, kernel_rows), sigma_x, sigma_y, cv::BORDER_DEFAULT);
        return call.output(dst, out, "could not convert Gaussian blur result");
    });
}

ORVO_API int orvo_bilateral_filter_image(const orvo_image* image, int diameter, double sigma_color,
                                         double sigma_space, orvo_image* out)
{
    return orvo::record_call(out, "unknown bilateral filter failure", [&](Call& call) {
        if (!image) return call.fail("missing image input");
        if (diameter <= 0) return call.fail("bilateral filter diameter must be positive");
        if (sigma_color <= 0 || sigma_space <= 0) return call.fail("bilateral filter sigma values must be positive");
        call.single_threaded();
        cv::Mat src;
        if (!call.input(*image, src)) return call.failed();
        if (!orvo::square_window_fits(call, diameter, src,
                                      "bilateral filter diameter must be at most twice the smaller image side plus one, or 255"))
            return call.failed();
        if (!bilateral_range_is_safe(src))
            return call.fail("bilateral filter pixel values must be finite and span less than the float32 range");
        cv::Mat dst;
        cv::bilateralFilter(src, dst, diameter, sigma_color, sigma_space, cv::BORDER_DEFAULT);
        return call.output(dst, out, "could not convert bilateral filter result");
    });
}

ORVO_API int orvo_filter2d_image(const orvo_image* image, const orvo_image* kernel, int double_output,
                                 orvo_image* out)
{
    return orvo::record_call(out, "unknown filtering failure", [&](Call& call) {
        if (!image || !kernel) return call.fail("missing image or kernel input");
        call.single_threaded();
        cv::Mat src, weights;
        if (!call.input(*image, src)) return call.failed();
        if (!call.input(*kernel, weights)) return call.failed();
        if (weights.channels() != 1) return call.fail("filter kernel must be a 2D matrix");
        const int ddepth = double_output == 1 ? CV_64F : -1;
        cv::Mat dst;
        if (weights.total() >= dft_kernel_area && !orvo::all_finite(src))
            filter_by_rows(src, dst, ddepth, weights);
        else
            cv::filter2D(src, dst, ddepth, weights, cv::Point(-1, -1), 0.0, cv::BORDER_DEFAULT);
        return call.output(dst, out, "could not convert filtered image");
    });
}

ORVO_API int orvo_median_image(const orvo_image* image, int kernel_size, orvo_image* out)
{
    return orvo::record_call(out, "unknown median filter failure", [&](Call& call) {
        if (!image) return call.fail("missing image input");
        if (kernel_size <= 0 || kernel_size % 2 == 0) return call.fail("median filter size must be positive and odd");
        call.single_threaded();
        cv::Mat src;
        if (!call.input(*image, src)) return call.failed();
        if (!orvo::square_window_fits(call, kernel_size, src,
                                      "median filter size must be at most twice the smaller image side plus one, or 255"))
            return call.failed();
        cv::Mat dst;
        cv::medianBlur(src, dst, kernel_size);
        return call.output(dst, out, "could not convert median result");
    });
}

}  // extern "C"
