// The log-polar transform through OpenCV's polar warp.
#include "frame/frame.hpp"

#include <opencv2/imgproc.hpp>

#include <cmath>

using orvo::Call;

extern "C" {

ORVO_API int orvo_log_polar(const orvo_image* image, double magnitude_scale, orvo_image* out)
{
    return orvo::record_call(out, "unknown log-polar transform failure", [&](Call& call) {
        if (!image) return call.fail("missing log-polar image input");
        if (magnitude_scale <= 0) return call.fail("log-polar magnitude scale must be positive");
        cv::Mat src;
        if (!call.input(*image, src)) return call.failed();
        const cv::Point2f centre(static_cast<float>(src.cols * 0.5), static_cast<float>(src.rows * 0.5));
        const double max_radius = std::exp(src.cols / magnitude_scale);
        // The warp leaves the pixels whose source lies outside the image unwritten: they start
        // as 0 here instead of as whatever the fresh block held.
        cv::Mat dst = cv::Mat::zeros(src.size(), src.type());
        cv::warpPolar(src, dst, src.size(), centre, max_radius, cv::INTER_LINEAR + cv::WARP_POLAR_LOG);
        return call.output_keep_depth(dst, out, "");
    });
}

}  // extern "C"
