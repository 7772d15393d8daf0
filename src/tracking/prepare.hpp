// Image preparation shared by the trackers and the cascade detector.
#pragma once

#include "frame/frame.hpp"

namespace orvo {

// Interface image -> 8-bit B, G, R (or grey) matrix for a tracker: depths saturated to 8 bits,
// RGBA tracked as BGR. Reports its text through `call` and returns false on failure.
bool prepare_tracker_image(Call& call, const orvo_image& image, cv::Mat& out);

// Interface image -> 8-bit grey matrix for a cascade classifier.
bool prepare_detection_image(Call& call, const orvo_image& image, cv::Mat& gray);

}  // namespace orvo
