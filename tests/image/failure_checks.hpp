// Shared expectations of the image-operation tests.
#pragma once

#include "test_support.hpp"

#include <gtest/gtest.h>

#include <string>

namespace orvo_test {

// A failed call: its text in the message and no block in the record.
inline void expect_empty_failure(const ImageResult& out, const std::string& text)
{
    EXPECT_EQ(out.message(), text);
    EXPECT_EQ(out.rec.data, nullptr);
    EXPECT_EQ(out.rec.byte_count, 0u);
}

}  // namespace orvo_test
