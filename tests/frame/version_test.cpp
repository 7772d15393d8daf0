// orvo_version against the project version the build was configured with and the header's macros.
#include "orvo_core.h"

#include <gtest/gtest.h>

#include <string>

TEST(Version, TextNumbersAndHeaderAgreeWithTheProjectVersion)
{
    int major = -1, minor = -1, patch = -1;
    const char* text = orvo_version(&major, &minor, &patch);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text), ORVO_PROJECT_VERSION);
    EXPECT_EQ(std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch), ORVO_PROJECT_VERSION);
    EXPECT_EQ(major, ORVO_VERSION_MAJOR);
    EXPECT_EQ(minor, ORVO_VERSION_MINOR);
    EXPECT_EQ(patch, ORVO_VERSION_PATCH);
    // Any pointer may be NULL; the text is the same static string.
    EXPECT_EQ(orvo_version(nullptr, nullptr, nullptr), text);
    int only_minor = -1;
    EXPECT_EQ(std::string(orvo_version(nullptr, &only_minor, nullptr)), text);
    EXPECT_EQ(only_minor, minor);
}
