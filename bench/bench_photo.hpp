// A photo as an interface record, shared by the network benchmarks.
#pragma once

#include "orvo_core.h"

#include <opencv2/core.hpp>

#include <vector>

namespace orvo_bench {

// The planar R, G, B block of a B, G, R photo; `record` describes it while the block lives.
inline std::vector<unsigned char> planar(const cv::Mat& bgr, orvo_image& record)
{
    std::vector<unsigned char> block(bgr.total() * 3);
    for (int p = 0; p < 3; ++p)
        for (int c = 0; c < bgr.cols; ++c)
            for (int r = 0; r < bgr.rows; ++r)
                block[(static_cast<size_t>(p) * bgr.cols + c) * bgr.rows + r] = bgr.at<cv::Vec3b>(r, c)[2 - p];
    record = orvo_image{};
    record.rows = bgr.rows;
    record.cols = bgr.cols;
    record.channels = 3;
    record.depth = 0;
    record.byte_count = block.size();
    record.data = block.data();
    return block;
}

}  // namespace orvo_bench
