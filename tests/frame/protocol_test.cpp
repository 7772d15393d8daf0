// The call mechanism: result zeroing, text copy rules, the exception guard, partial releases.
#include "frame/frame.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>

using namespace orvo_test;

// Drives the call wrappers with small lambdas and checks what a caller sees: the status, the
// result records or the text buffer. A record wrapper refuses null records, then zeroes them, then
// runs the body with a Call, through which the body converts results or reports failure. If the
// body throws, the wrapper returns -1 with a text in the first record and gives back results
// already converted. The buffer variants differ in whether they empty the text on entry.
TEST(TextRules, MessageKeepsAtMost1023CharactersAndIsTerminated)
{
    const std::string long_text(2000, 'x');
    char message[ORVO_MESSAGE_SIZE];
    std::memset(message, 'y', sizeof message);
    orvo::copy_message(message, long_text.c_str());
    EXPECT_EQ(std::strlen(message), 1023u);
    EXPECT_EQ(message[1023], '\0');

    orvo::copy_message(message, "short");
    EXPECT_STREQ(message, "short");
    // The rest of the 1024 bytes must be zero too, so nothing of the earlier long text stays
    // behind the terminator.
    for (size_t i = 5; i < 1024; ++i) ASSERT_EQ(message[i], '\0') << i;  // zero padded
}

TEST(TextRules, CallerBufferCapacities)
{
    char buffer[8];
    std::memset(buffer, 'y', sizeof buffer);
    orvo::copy_to_buffer(buffer, 0, "text");
    EXPECT_EQ(buffer[0], 'y');  // capacity 0: untouched
    orvo::copy_to_buffer(buffer, 1, "text");
    EXPECT_EQ(buffer[0], '\0');  // capacity 1: empty, terminated
    EXPECT_EQ(buffer[1], 'y');
    // Capacity counts the terminator, so 4 leaves room for three characters.
    orvo::copy_to_buffer(buffer, 4, "text");
    EXPECT_STREQ(buffer, "tex");
    orvo::copy_to_buffer(nullptr, 64, "text");  // NULL buffer: dropped
}

TEST(Protocol, NullResultPointerReturnsAtOnceWithoutWriting)
{
    bool ran = false;
    // The cast gives the template a record type to deduce, which a bare nullptr would not.
    EXPECT_EQ(orvo::record_call(static_cast<orvo_image*>(nullptr), "unknown x failure",
                                [&](orvo::Call&) {
                                    ran = true;
                                    return 0;
                                }),
              -1);
    EXPECT_FALSE(ran);

    // With several records, any NULL one stops the call before the others are touched.
    orvo_image first;
    std::memset(&first, 0x42, sizeof first);
    EXPECT_EQ(orvo::records_call("unknown x failure", [&](orvo::Call&) { return 0; }, &first,
                                 static_cast<orvo_matrix*>(nullptr)),
              -1);
    // Four bytes of 0x42 read as one int32. The value survives only if the pointers are all
    // checked before the first record is zeroed.
    EXPECT_EQ(first.rows, 0x42424242);

    // The image is missing too, but without a result record there is nowhere to put a text, so -1
    // is all the caller gets.
    EXPECT_EQ(orvo_blur_image(nullptr, -1, -1, nullptr), -1);
    EXPECT_EQ(orvo_filter2d_image(nullptr, nullptr, 0, nullptr), -1);
}

TEST(Protocol, EveryRecordIsZeroedOnEntry)
{
    orvo_image a;
    orvo_matrix b;
    std::memset(&a, 0x42, sizeof a);
    std::memset(&b, 0x42, sizeof b);
    EXPECT_EQ(orvo::records_call("unknown x failure", [&](orvo::Call&) { return 0; }, &a, &b), 0);
    EXPECT_EQ(a.data, nullptr);
    EXPECT_EQ(a.byte_count, 0u);
    EXPECT_EQ(a.message[0], '\0');
    EXPECT_EQ(b.data, nullptr);
    EXPECT_EQ(b.rows, 0);
}

TEST(Protocol, GuardTurnsEveryExceptionIntoATextInTheFirstRecord)
{
    struct Case {
        const char* expected;
        void (*thrower)();
    };
    // A thrown int carries no text, so the fallback passed to record_call appears instead.
    const Case cases[] = {
        {"std::bad_alloc", [] { throw std::bad_alloc(); }},
        {"plain runtime error", [] { throw std::runtime_error("plain runtime error"); }},
        {"unknown x failure", [] { throw 42; }},
    };
    for (const Case& c : cases) {
        ImageResult out;
        EXPECT_EQ(orvo::record_call(out.get(), "unknown x failure",
                                    [&](orvo::Call&) -> int {
                                        c.thrower();
                                        return 0;
                                    }),
                  -1);
        EXPECT_EQ(out.message(), c.expected);
    }

    ImageResult out;
    EXPECT_EQ(orvo::record_call(out.get(), "unknown x failure",
                                [&](orvo::Call&) -> int {
                                    CV_Error(cv::Error::StsBadArg, "deliberate");
                                }),
              -1);
    // OpenCV wraps the message in its own text with the error code and source position, so look
    // for the part and not for equality.
    EXPECT_NE(out.message().find("deliberate"), std::string::npos);
}

TEST(Protocol, ResultsConvertedBeforeAFailureAreGivenBack)
{
    orvo_image first, second;
    const int status = orvo::records_call(
        "unknown x failure",
        [&](orvo::Call& call) -> int {
            if (!call.to_image(cv::Mat::ones(4, 4, CV_8U), &first, "could not convert first")) return -1;
            if (!call.to_image(cv::Mat::ones(4, 4, CV_8U), &second, "could not convert second")) return -1;
            // Thrown after both conversions have succeeded, so the wrapper itself has to release
            // the two blocks; the body has no cleanup of its own. The text goes to the first
            // record only after its sizes and pointer are reset.
            throw std::runtime_error("late failure");
        },
        &first, &second);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(first.data, nullptr);
    EXPECT_EQ(first.byte_count, 0u);
    EXPECT_EQ(first.rows, 0);
    EXPECT_STREQ(first.message, "late failure");
    EXPECT_EQ(second.data, nullptr);
}

TEST(Protocol, EmptyResultGivesTheCouldNotConvertText)
{
    ImageResult out;
    EXPECT_EQ(orvo::record_call(out.get(), "unknown x failure",
                                [&](orvo::Call& call) { return call.output(cv::Mat(), out.get(), "could not convert x"); }),
              -1);
    EXPECT_EQ(out.message(), "could not convert x");
    EXPECT_EQ(out.rec.data, nullptr);
}

TEST(Protocol, MatrixResultsAreColumnMajor)
{
    MatrixResult out;
    cv::Mat m = (cv::Mat_<double>(2, 3) << 1, 2, 3, 4, 5, 6);
    ASSERT_EQ(orvo::record_call(out.get(), "unknown x failure",
                                [&](orvo::Call& call) { return call.to_matrix(m, out.get(), "could not") ? 0 : -1; }),
              0);
    ASSERT_EQ(out.rec.rows, 2);
    ASSERT_EQ(out.rec.cols, 3);
    // Element (r, c) is at r + 2 * c, so the 4 of row 1, column 0 comes second and the 2 of row 0,
    // column 1 third.
    const double expected[] = {1, 4, 2, 5, 3, 6};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(out.rec.data[i], expected[i]);
}

TEST(Protocol, CallerBufferVariants)
{
    // cleared variant: emptied on entry, so success leaves an empty text
    char buffer[16] = "old text";
    EXPECT_EQ(orvo::cleared_buffer_call(buffer, sizeof buffer, "unknown x failure", [](orvo::Call&) { return 0; }), 0);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(orvo::cleared_buffer_call(buffer, sizeof buffer, "unknown x failure",
                                        [](orvo::Call& call) { return call.fail("a long failure text"); }),
              -1);
    // Capacity 16 keeps 15 characters, the last of them the space after "failure".
    EXPECT_STREQ(buffer, "a long failure ");
    EXPECT_EQ(orvo::cleared_buffer_call(nullptr, 64, "unknown x failure",
                                        [](orvo::Call& call) { return call.fail("dropped"); }),
              -1);

    // failure-only variant: success leaves the caller's text as it was
    std::strcpy(buffer, "old text");
    EXPECT_EQ(orvo::failure_buffer_call(buffer, 16, "unknown x failure", [](orvo::Call&) { return 0; }), 0);
    EXPECT_STREQ(buffer, "old text");
    // With capacity 1 only the terminator fits, so the old text is replaced by an empty one.
    EXPECT_EQ(orvo::failure_buffer_call(buffer, 1, "unknown x failure",
                                        [](orvo::Call& call) { return call.fail("failure"); }),
              -1);
    EXPECT_STREQ(buffer, "");
    std::strcpy(buffer, "old text");
    EXPECT_EQ(orvo::failure_buffer_call(buffer, 0, "unknown x failure",
                                        [](orvo::Call& call) { return call.fail("failure"); }),
              -1);
    EXPECT_STREQ(buffer, "old text");
    // A negative capacity writes nothing, just like 0, and the exception still becomes -1.
    EXPECT_EQ(orvo::failure_buffer_call(buffer, -5, "unknown x failure", [](orvo::Call&) -> int { throw 1; }), -1);
    EXPECT_STREQ(buffer, "old text");
}

TEST(Protocol, OperationsSetTheOpenCvSettings)
{
    // Start from the opposite settings so that the change made by the call is visible. They belong
    // to the whole process, so they stay changed after the call returns.
    cv::setNumThreads(4);
    cv::setUseOptimized(true);
    InputImage in = planar_from_mat(cv::Mat::ones(4, 4, CV_8U));
    ImageResult out;
    ASSERT_EQ(orvo_blur_image(in.get(), 3, 3, out.get()), 0);
    EXPECT_EQ(cv::getNumThreads(), 1);
    EXPECT_FALSE(cv::useOptimized());
}
