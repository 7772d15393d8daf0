/*
 * Turns caller images into the 8-bit form that tracking and detection work on, colour or grey for
 * the first and grey alone for the second. Both functions report a refusal through the call and
 * set their output only on success.
 */
#include "tracking/prepare.hpp"

#include <opencv2/imgproc.hpp>

namespace orvo {

bool prepare_tracker_image(Call& call, const orvo_image& image, cv::Mat& out)
{
    cv::Mat m;
    if (!call.input(image, m)) return false;
    if (m.depth() != CV_8U) m.convertTo(m, CV_8U, 1, 0);
    if (m.channels() == 4) {
        cv::cvtColor(m, m, cv::COLOR_BGRA2BGR);
    } else if (m.channels() != 1 && m.channels() != 3) {
        call.report("tracker requires a one-, three-, or four-channel image");
        return false;
    }
    out = m;
    return true;
}

bool prepare_detection_image(Call& call, const orvo_image& image, cv::Mat& gray)
{
    cv::Mat m;
    if (!call.input(image, m)) return false;
    switch (m.channels()) {
    case 1:
        break;
    case 3:
        cv::cvtColor(m, m, cv::COLOR_BGR2GRAY);
        break;
    case 4:
        cv::cvtColor(m, m, cv::COLOR_BGRA2GRAY);
        break;
    default:
        call.report("object detection requires a one-, three-, or four-channel image");
        return false;
    }
    // Grey is mixed at the input depth and rounded afterwards, so colour values above 255 are
    // weighted before saturation.
    if (m.depth() != CV_8U) m.convertTo(m, CV_8U, 1, 0);
    gray = m;
    return true;
}

}  // namespace orvo
