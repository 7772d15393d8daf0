// Smoothing and convolution filters: box, Gaussian, bilateral, caller kernel, median.
#include "frame/frame.hpp"

#include <opencv2/imgproc.hpp>

using orvo::Call;

extern "C" {

ORVO_API int orvo_blur_image(const orvo_image* image, int kernel_rows, int kernel_cols, orvo_image* out)
{
    return orvo::record_call(out, "unknown blur failure", [&](Call& call) {
        if (!image) return call.fail("missing image input");
        if (kernel_rows <= 0 || kernel_cols <= 0) return call.fail("kernel size must be positive");
        call.single_threaded();
        cv::Mat src;
        if (!call.input(*image, src)) return call.failed();
        cv::Mat dst;
        cv::blur(src, dst, cv::Size(kernel_cols, kernel_rows), cv::Point(-1, -1), cv::BORDER_DEFAULT);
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
        cv::Mat dst;
        cv::medianBlur(src, dst, kernel_size);
        return call.output(dst, out, "could not convert median result");
    });
}

}  // extern "C"
