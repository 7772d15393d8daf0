// Helpers shared by the 2-D operation tests: a table of failing calls with their texts, and a
// call that must succeed, returned as the OpenCV matrix it describes.
#pragma once

#include "test_support.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace orvo_test {

using ImageCall = std::function<int(orvo_image*)>;

struct FailureCase {
    const char* expected;
    ImageCall call;
};

// Every call fails with -1, its text, and a result that owns nothing.
inline void expect_failures(const std::vector<FailureCase>& cases)
{
    for (const FailureCase& c : cases) {
        ImageResult out;
        EXPECT_EQ(c.call(out.get()), -1) << c.expected;
        EXPECT_EQ(out.message(), c.expected);
        EXPECT_EQ(out.rec.data, nullptr) << c.expected;
        EXPECT_EQ(out.rec.byte_count, 0u) << c.expected;
    }
}

// A call that must succeed with an empty message; its result in OpenCV's channel order (or in
// plane order when `reorder_planes` is false). An empty matrix after a reported failure.
inline cv::Mat result_of(const ImageCall& call, bool reorder_planes = true)
{
    ImageResult out;
    const int status = call(out.get());
    EXPECT_EQ(status, 0) << out.message();
    if (status != 0) return cv::Mat();
    EXPECT_EQ(out.message(), "");
    return out.mat(reorder_planes);
}

// The text of a call that must fail.
inline std::string failure_of(const ImageCall& call)
{
    ImageResult out;
    EXPECT_EQ(call(out.get()), -1);
    EXPECT_EQ(out.rec.data, nullptr);
    return out.message();
}

// OpenCV in the settings the library's operations run with, for reference calls.
inline void opencv_as_the_library()
{
    cv::setNumThreads(1);
    cv::setUseOptimized(false);
}

}  // namespace orvo_test
