// Template matching: the score map of a template slid over a source image.
#include "frame/frame.hpp"

#include <opencv2/imgproc.hpp>

using orvo::Call;

extern "C" {

// Checks that the template has the source's channel count and fits inside it, then scores each
// position where it lies fully within the source. The map is therefore smaller than the source:
// 100 columns and a 10-column template give 91.
ORVO_API int orvo_template_match_image(const orvo_image* source, const orvo_image* templ, int method, orvo_image* out)
{
    return orvo::record_call(out, "unknown template matching failure", [&](Call& call) {
        if (!source || !templ) return call.fail("missing source image or template");
        cv::Mat src, tpl;
        if (!call.input(*source, src) || !call.input(*templ, tpl)) return call.failed();
        if (src.channels() != tpl.channels())
            return call.fail("source image and template must have the same channel count");
        if (tpl.rows > src.rows || tpl.cols > src.cols) return call.fail("template must fit inside the source image");
        static const int methods[] = {cv::TM_CCORR, cv::TM_CCORR_NORMED, cv::TM_CCOEFF, cv::TM_CCOEFF_NORMED};
        // `method` indexes the table above, not OpenCV's own constants: 0 selects TM_CCORR, for
        // instance. The check keeps the lookup in bounds.
        if (method < 0 || method > 3) return call.fail("unsupported template matching method");
        cv::Mat src32, tpl32;
        // matchTemplate takes only 8-bit or float32 data, and both images must share a type.
        src.convertTo(src32, CV_MAKETYPE(CV_32F, src.channels()), 1.0, 0);
        tpl.convertTo(tpl32, CV_MAKETYPE(CV_32F, tpl.channels()), 1.0, 0);
        cv::Mat scores;
        cv::matchTemplate(src32, tpl32, scores, methods[method], cv::noArray());
        return call.output_keep_depth(scores, out, "could not convert template matching score");
    });
}

}  // extern "C"
