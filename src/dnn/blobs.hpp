// Network input blobs made straight from an interface record's planar block.
#pragma once

#include "orvo_core.h"

#include <opencv2/core.hpp>

namespace orvo::dnn {

// Whether the blob of an image can be made from its planar block directly: an 8-bit image of
// one or three planes at its own size.
bool planes_make_blob(const orvo_image& image, int width, int height);

// The 1 x C x rows x cols float32 blob of such an image, each element as cv::dnn::blobFromImage
// computes it on the converted matrix ((float)v - (float)mean, then times (float)scale plus 0),
// in one pass over the planes: each column-major plane is transposed, converted, centred and
// scaled into its blob channel at once. Channel 0 is B (plane 2) without the swap and R (plane
// 0) with it; channel j has mean[j] taken off either way, a one-channel blob the swapped mean's
// first value.
void blob_from_planes(const orvo_image& image, double scale, const cv::Scalar& mean, bool swap_rb, cv::Mat& blob);

}  // namespace orvo::dnn
