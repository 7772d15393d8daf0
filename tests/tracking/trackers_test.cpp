// Trackers on a textured patch moving over a textured background with known positions.
#include "test_support.hpp"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>
#include <opencv2/tracking.hpp>
#include <opencv2/tracking/tracking_legacy.hpp>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace orvo_test;

namespace {

struct Sequence {
    std::vector<cv::Mat> frames;   // B, G, R
    std::vector<cv::Rect> truth;   // the patch in each frame
};

// A 48 x 48 patch of coarse texture moves by (3, 2) pixels a frame over fine background texture.
Sequence moving_patch(int frames)
{
    cv::Mat background(240, 320, CV_8UC3);
    cv::RNG rng(5);
    rng.fill(background, cv::RNG::UNIFORM, 60, 200);
    cv::GaussianBlur(background, background, cv::Size(7, 7), 2.0);
    cv::Mat patch(12, 12, CV_8UC3);
    rng.fill(patch, cv::RNG::UNIFORM, 0, 256);
    cv::resize(patch, patch, cv::Size(48, 48), 0, 0, cv::INTER_NEAREST);
    cv::rectangle(patch, cv::Rect(0, 0, 48, 48), cv::Scalar(255, 255, 255), 3);
    Sequence s;
    for (int t = 0; t < frames; ++t) {
        const cv::Rect box(60 + 3 * t, 50 + 2 * t, 48, 48);
        cv::Mat frame = background.clone();
        patch.copyTo(frame(box));
        s.frames.push_back(frame);
        s.truth.push_back(box);
    }
    return s;
}

double overlap(const cv::Rect& a, const cv::Rect& b)
{
    const double inter = (a & b).area();
    return inter / (a.area() + b.area() - inter);
}

class Trackers : public ::testing::Test {
protected:
    void SetUp() override { orvo_tracker_unload_all(); }
    void TearDown() override { orvo_tracker_unload_all(); }
};

int init(const orvo_image* image, const double* box, int type, std::string* text = nullptr)
{
    int handle = 0;
    char buffer[256] = "";
    const int status = orvo_tracker_init(image, box, type, &handle, buffer, sizeof buffer);
    if (text) *text = buffer;
    return status == 0 ? handle : -1 - (handle != -1);  // -1: failed with handle -1 as it must be
}

}  // namespace

// Every type runs and returns a 4 x 1 box; the types that can follow a rigid textured patch stay
// on it (overlap with the true box) over 15 frames. The correlation-filter tracker loses this
// patch, as it does when called directly (checked below), so it is held to running only.
TEST_F(Trackers, EveryTypeFollowsTheMovingPatch)
{
    const Sequence s = moving_patch(15);
    const char* names[] = {"", "CSRT", "KCF", "Boosting", "MIL", "TLD", "MedianFlow", "MOSSE"};
    for (int type = 1; type <= 7; ++type) {
        SCOPED_TRACE(names[type]);
        orvo_tracker_unload_all();
        InputImage first = planar_from_mat(s.frames[0]);
        const double box[4] = {60, 50, 48, 48};
        const int handle = init(first.get(), box, type);
        ASSERT_EQ(handle, 1);
        cv::Rect last;
        for (size_t t = 1; t < s.frames.size(); ++t) {
            InputImage frame = planar_from_mat(s.frames[t]);
            MatrixResult out;
            ASSERT_EQ(orvo_tracker_update(handle, frame.get(), out.get()), 0) << out.message();
            ASSERT_EQ(out.rec.rows, 4);
            ASSERT_EQ(out.rec.cols, 1);
            EXPECT_EQ(out.message(), "");
            last = cv::Rect(static_cast<int>(out.at(0, 0)), static_cast<int>(out.at(1, 0)),
                            static_cast<int>(out.at(2, 0)), static_cast<int>(out.at(3, 0)));
        }
        if (type != 7) {
            EXPECT_GT(overlap(last, s.truth.back()), 0.5) << last;
        } else {
            auto direct = cv::legacy::tracking::upgradeTrackingAPI(cv::legacy::tracking::TrackerMOSSE::create());
            direct->init(s.frames[0], cv::Rect(60, 50, 48, 48));
            cv::Rect expected;
            for (size_t t = 1; t < s.frames.size(); ++t) direct->update(s.frames[t], expected);
            EXPECT_EQ(last, expected);
        }
    }
}

TEST_F(Trackers, SlotRulesAndTypeCodes)
{
    const Sequence s = moving_patch(1);
    InputImage frame = planar_from_mat(s.frames[0]);
    const double box[4] = {60, 50, 48, 48};
    std::string text;
    EXPECT_EQ(init(frame.get(), box, 0, &text), -1);
    EXPECT_EQ(text, "unsupported tracker type");
    EXPECT_EQ(init(frame.get(), box, 8, &text), -1);
    EXPECT_EQ(text, "unsupported tracker type");
    EXPECT_EQ(init(frame.get(), box, 7), 1);
    EXPECT_EQ(init(frame.get(), box, 7), 2);
    EXPECT_EQ(init(frame.get(), box, 2), 3);
    // all three slots taken: even an unknown type gets the slot text
    EXPECT_EQ(init(frame.get(), box, 99, &text), -1);
    EXPECT_EQ(text, "too many trackers loaded");
    orvo_tracker_unload_all();
    EXPECT_EQ(init(frame.get(), box, 7), 1);
    {
        MatrixResult out;
        EXPECT_EQ(orvo_tracker_update(2, frame.get(), out.get()), -1);  // emptied by unload
        EXPECT_EQ(out.message(), "could not load tracker");
    }
}

TEST_F(Trackers, BoxRoundingAndInputChecks)
{
    const Sequence s = moving_patch(1);
    InputImage frame = planar_from_mat(s.frames[0]);
    std::string text;
    const double thin[4] = {60, 50, 0.4, 48};
    EXPECT_EQ(init(frame.get(), thin, 7, &text), -1);
    EXPECT_EQ(text, "tracker bounding box must have positive width and height");
    // 0.5 rounds to 1 and passes the box check (the correlation tracker itself then asks for
    // more than one column); 1.5 rounds to 2 and is tracked, in the slot the refusals left empty
    const double half[4] = {60, 50, 0.5, 48};
    init(frame.get(), half, 7, &text);
    EXPECT_NE(text, "tracker bounding box must have positive width and height");
    const double one_and_half[4] = {60, 50, 1.5, 48};
    EXPECT_EQ(init(frame.get(), one_and_half, 7, &text), 1) << text;
    const double nan_box[4] = {60, 50, std::nan(""), 48};
    EXPECT_EQ(init(frame.get(), nan_box, 7, &text), -1);
    EXPECT_EQ(text, "tracker bounding box must have positive width and height");

    const double box[4] = {60, 50, 48, 48};
    int handle = 7;
    char buffer[64] = "kept";
    EXPECT_EQ(orvo_tracker_init(nullptr, box, 1, &handle, buffer, sizeof buffer), -1);
    EXPECT_EQ(handle, -1);
    EXPECT_STREQ(buffer, "missing tracker initialization input");
    EXPECT_EQ(orvo_tracker_init(frame.get(), box, 1, nullptr, buffer, 0), -1);  // capacity 0: dropped

    InputImage two = planar_from_mat(cv::Mat(40, 40, CV_8UC2, cv::Scalar(1, 2)));
    EXPECT_EQ(init(two.get(), box, 7, &text), -1);
    EXPECT_EQ(text, "tracker requires a one-, three-, or four-channel image");
    orvo_image broken = frame.record;
    broken.byte_count += 1;
    EXPECT_EQ(init(&broken, box, 7, &text), -1);
    EXPECT_EQ(text, "invalid image input");

    // success leaves the caller's buffer as it was
    std::strcpy(buffer, "kept");
    EXPECT_EQ(orvo_tracker_init(frame.get(), box, 7, &handle, buffer, sizeof buffer), 0);
    EXPECT_EQ(handle, 2);
    EXPECT_STREQ(buffer, "kept");
}

// Boxes that would make OpenCV's trackers read outside the frame (seen as crashes of the
// correlation and learning trackers) are refused before any tracker sees them.
TEST_F(Trackers, BoxesOutsideTheFrameOrPastTheIntRangeAreRefused)
{
    const Sequence s = moving_patch(1);
    InputImage frame = planar_from_mat(s.frames[0]);
    std::string text;
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<std::array<double, 4>> outside = {
        {-inf, -inf, 10, 10}, {-10, 5, 10, 10}, {5, -10, 10, 10}, {1000, 5, 10, 10}, {5, 1000, 10, 10}};
    const std::vector<std::array<double, 4>> too_large = {{4, 4, inf, inf}, {1e300, 5, 10, 10}, {30, 30, 2147483647, 10}};
    for (int type = 1; type <= 7; ++type) {
        for (const auto& box : outside) {
            EXPECT_EQ(init(frame.get(), box.data(), type, &text), -1);
            EXPECT_EQ(text, "tracker bounding box must overlap the image") << type << " " << box[0];
        }
        for (const auto& box : too_large) {
            EXPECT_EQ(init(frame.get(), box.data(), type, &text), -1);
            EXPECT_EQ(text, "tracker bounding box is too large") << type << " " << box[0];
        }
    }
    // A box reaching just past the frame is still handed to the tracker.
    const double partly[4] = {-5, -5, 40, 40};
    init(frame.get(), partly, 4, &text);
    EXPECT_NE(text, "tracker bounding box must overlap the image");
}

// Boxes larger than the frame, boxes in which Boosting and MIL can draw no Haar feature, and
// boxes that leave TLD no window to learn from fail with their texts; the boxes next to them
// that the trackers take still work.
TEST_F(Trackers, BoxesTheTrackersCannotWorkWithAreRefused)
{
    auto frame_of = [](int side) {
        cv::Mat f(side, side, CV_8UC3);
        cv::RNG rng(9);
        rng.fill(f, cv::RNG::UNIFORM, 0, 256);
        return planar_from_mat(f);
    };
    InputImage f100 = frame_of(100), f40 = frame_of(40), f20 = frame_of(20);
    struct Case {
        const InputImage* frame;
        int type;
        std::array<double, 4> box;
        const char* text;  // NULL: taken
    };
    const char* larger = "tracker bounding box must not be larger than the image";
    const char* small = "tracker bounding box is too small for the Boosting and MIL trackers";
    const char* room = "tracker bounding box leaves the TLD tracker no room in the image";
    const std::vector<Case> cases = {
        {&f100, 2, {99, 99, 1e9, 1}, larger},  {&f100, 4, {4, 4, 2e9, 2e9}, larger}, {&f20, 1, {0, 0, 21, 5}, larger},
        {&f100, 3, {40, 40, 4, 4}, small},     {&f100, 4, {40, 40, 3, 5}, small},    {&f100, 3, {40, 40, 2, 10}, small},
        {&f100, 4, {40, 40, 1, 40}, small},    {&f100, 3, {40, 40, 4, 5}, nullptr},  {&f100, 4, {40, 40, 2, 30}, nullptr},
        {&f100, 4, {40, 40, 6, 3}, nullptr},   {&f20, 5, {0, 0, 20, 20}, room},      {&f20, 5, {2, 2, 16, 16}, room},
        {&f40, 5, {0, 0, 40, 40}, room},       {&f40, 5, {0, 0, 40, 20}, room},      {&f40, 5, {10, 10, 20, 20}, nullptr},
        {&f20, 5, {5, 5, 10, 10}, nullptr},    {&f100, 5, {0, 0, 100, 100}, nullptr}};
    for (const Case& c : cases) {
        std::string text;
        const int handle = init(c.frame->get(), c.box.data(), c.type, &text);
        if (c.text) {
            EXPECT_EQ(handle, -1) << c.type << " " << c.box[2] << " x " << c.box[3];
            EXPECT_EQ(text, c.text);
        } else {
            EXPECT_GE(handle, 1) << c.type << " " << c.box[2] << " x " << c.box[3] << ": " << text;
        }
        orvo_tracker_unload_all();
    }
}

TEST_F(Trackers, UpdateChecksComeInOrder)
{
    const Sequence s = moving_patch(2);
    InputImage frame = planar_from_mat(s.frames[1]);
    for (int handle : {0, 4, 1, -1, 33}) {
        MatrixResult out;
        EXPECT_EQ(orvo_tracker_update(handle, nullptr, out.get()), -1);
        EXPECT_EQ(out.message(), "missing tracker update image input");
        MatrixResult empty;
        EXPECT_EQ(orvo_tracker_update(handle, frame.get(), empty.get()), -1);
        EXPECT_EQ(empty.message(), "could not load tracker");
        EXPECT_EQ(empty.rec.data, nullptr);
    }
    EXPECT_EQ(orvo_tracker_update(1, frame.get(), nullptr), -1);
}

// RGBA is tracked as its colour planes and 16-bit frames are saturated to 8 bits: the same box
// comes out as for the 8-bit colour frames.
TEST_F(Trackers, RgbaAndSixteenBitFramesAreTrackedLikeTheirEightBitColour)
{
    const Sequence s = moving_patch(6);
    const double box[4] = {60, 50, 48, 48};
    auto track = [&](auto make) {
        orvo_tracker_unload_all();
        InputImage first = planar_from_mat(make(s.frames[0]));
        const int handle = init(first.get(), box, 7);
        EXPECT_EQ(handle, 1);
        std::vector<double> result;
        for (size_t t = 1; t < s.frames.size(); ++t) {
            InputImage frame = planar_from_mat(make(s.frames[t]));
            MatrixResult out;
            EXPECT_EQ(orvo_tracker_update(handle, frame.get(), out.get()), 0) << out.message();
            for (int i = 0; i < 4; ++i) result.push_back(out.at(i, 0));
        }
        return result;
    };
    const auto plain = track([](const cv::Mat& m) { return m; });
    const auto rgba = track([](const cv::Mat& m) {
        cv::Mat four;
        cv::cvtColor(m, four, cv::COLOR_BGR2BGRA);
        return four;
    });
    const auto wide = track([](const cv::Mat& m) {
        cv::Mat sixteen;
        m.convertTo(sixteen, CV_16U);  // same values, saturated back to the same bytes
        return sixteen;
    });
    EXPECT_EQ(plain, rgba);
    EXPECT_EQ(plain, wide);
}
