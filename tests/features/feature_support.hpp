// Helpers of the feature tests: keypoint and match matrices read back by hand, grey photos.
#pragma once

#include "test_support.hpp"

#include <gtest/gtest.h>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>

#include <vector>

namespace orvo_test {

// The keypoints of a 7 x N result, column by column.
inline std::vector<cv::KeyPoint> keypoints_of(const orvo_matrix& m)
{
    std::vector<cv::KeyPoint> list;
    for (int i = 0; i < m.cols; ++i) {
        const double* v = m.data + static_cast<size_t>(i) * 7;
        list.emplace_back(cv::Point2f(static_cast<float>(v[0]), static_cast<float>(v[1])), static_cast<float>(v[2]),
                          static_cast<float>(v[3]), static_cast<float>(v[4]), static_cast<int>(v[5]),
                          static_cast<int>(v[6]));
    }
    return list;
}

inline void expect_same_keypoints(const std::vector<cv::KeyPoint>& got, const std::vector<cv::KeyPoint>& expected,
                                  const std::string& what)
{
    ASSERT_EQ(got.size(), expected.size()) << what;
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].pt, expected[i].pt) << what << " keypoint " << i;
        EXPECT_EQ(got[i].size, expected[i].size) << what << " keypoint " << i;
        EXPECT_EQ(got[i].angle, expected[i].angle) << what << " keypoint " << i;
        EXPECT_EQ(got[i].response, expected[i].response) << what << " keypoint " << i;
        EXPECT_EQ(got[i].octave, expected[i].octave) << what << " keypoint " << i;
        EXPECT_EQ(got[i].class_id, expected[i].class_id) << what << " keypoint " << i;
    }
}

// The grey image the library derives from a colour photo (B, G, R weights).
inline cv::Mat grey_of(const cv::Mat& bgr)
{
    cv::Mat grey;
    cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
    return grey;
}

// The OpenCV settings the feature operations run under.
inline void feature_settings()
{
    cv::setNumThreads(1);
    cv::setUseOptimized(false);
}

}  // namespace orvo_test
