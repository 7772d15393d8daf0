// Filling the two result records of the network calls: tensors and string lists.
#pragma once

#include "frame/frame.hpp"

#include <opencv2/core.hpp>

#include <string>
#include <vector>

namespace orvo::dnn {

// Zeroes `out` and copies `blob` into it as doubles with its extents reversed. Reports
// "empty DNN tensor", "DNN tensor has too many dimensions", "DNN tensor is too large" or
// "out of memory" and returns false.
bool tensor_from_blob(const cv::Mat& blob, orvo_tensor* out, Call& call);

// Zeroes `out` and copies each string into its own block. An empty sequence gives count 0 and
// strings NULL. On "out of memory" everything allocated so far is freed again.
bool build_string_list(const std::vector<std::string>& strings, orvo_string_list* out, Call& call);

}  // namespace orvo::dnn
