// Helpers shared by the video, camera and window tests.
#pragma once

#include "test_support.hpp"

#include <gtest/gtest.h>

#include <string>

namespace orvo_test {

// A caller buffer pre-filled with a marker, to see whether and what the library wrote.
struct TextBuffer {
    char text[256];
    TextBuffer() { std::memset(text, 'x', sizeof text); }
    std::string str() const { return std::string(text, strnlen(text, sizeof text)); }
    bool untouched() const
    {
        for (char c : text)
            if (c != 'x') return false;
        return true;
    }
};

// A per-test file name in the scratch folder: <suite>_<test>_<suffix>.
inline std::string test_file(const std::string& suffix)
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return temp_file(std::string(info->test_suite_name()) + "_" + info->name() + "_" + suffix);
}

}  // namespace orvo_test
