// Cameras: this machine has none, so every path that needs no device is tested here; opening a
// device that does not exist must fail cleanly and leave the slot free.
#include "video_support.hpp"

#include <opencv2/videoio.hpp>

#include <functional>
#include <vector>

using namespace orvo_test;

namespace {

// A device number no machine of ours has.
constexpr int absent_device = 63;

// The record is filled with a non-zero pattern before the call, so a zero past the count proves
// that the list call wrote that entry itself.
int cameras_listed()
{
    orvo_handle_list out;
    std::memset(&out, 0x5a, sizeof out);
    orvo_cam_list_opened(&out);
    for (int i = out.count; i < 32; ++i) EXPECT_EQ(out.handles[i], 0.0);
    return out.count;
}

}  // namespace

TEST(Cameras, OpeningAnAbsentDeviceFailsAndLeavesTheSlotFree)
{
    // The second pass opens again after a failure. Starting handle at 77 shows that the -1 is
    // written by the call.
    for (int attempt = 0; attempt < 2; ++attempt) {
        int handle = 77;
        double width = -1, height = -1;
        const int size[2] = {320, 240};
        TextBuffer error;
        EXPECT_EQ(orvo_cam_open(absent_device, size, 1, &handle, &width, &height, error.text, sizeof error.text), -1);
        EXPECT_EQ(error.str(), "cannot open camera");
        EXPECT_EQ(handle, -1);
        EXPECT_EQ(cameras_listed(), 0);
    }
    // With NULL size outputs and no size request the result is the same.
    int handle = 77;
    EXPECT_EQ(orvo_cam_open(absent_device, nullptr, 0, &handle, nullptr, nullptr, nullptr, 0), -1);
    EXPECT_EQ(handle, -1);
    TextBuffer no_handle;
    // A null handle output has its own text, so it is not reported as a device that cannot be
    // opened.
    EXPECT_EQ(orvo_cam_open(0, nullptr, 0, nullptr, nullptr, nullptr, no_handle.text, sizeof no_handle.text), -1);
    EXPECT_EQ(no_handle.str(), "missing camera handle output");
    EXPECT_EQ(cameras_listed(), 0);
}

TEST(Cameras, HandlesOutOfRangeFailFirst)
{
    using Op = std::function<int(int, char*, int)>;
    // The get entry passes a null output on purpose. The range text must still win over "missing
    // property output", which a handle in range gets for the same call.
    const std::vector<std::pair<const char*, Op>> ops = {
        {"get", [](int h, char* t, int n) { return orvo_cam_get_property(h, 3, nullptr, t, n); }},
        {"set", [](int h, char* t, int n) { return orvo_cam_set_property(h, 3, 640, t, n); }},
        {"close", [](int h, char* t, int n) { return orvo_cam_close(h, t, n); }},
    };
    // Valid handles are 1 to 32, so 0 and 33 are the nearest values outside, and -1 is what a
    // failed open hands back.
    for (int handle : {0, -1, 33}) {
        for (const auto& op : ops) {
            TextBuffer error;
            EXPECT_EQ(op.second(handle, error.text, sizeof error.text), -1) << op.first;
            EXPECT_EQ(error.str(), "camera handle is out of range") << op.first << " " << handle;
        }
        // The 3 must become 0 although the call fails and has no text buffer to report into.
        double value = 3;
        EXPECT_EQ(orvo_cam_get_property(handle, 3, &value, nullptr, 0), -1);
        EXPECT_EQ(value, 0.0);
        ImageResult out;
        EXPECT_EQ(orvo_cam_read(handle, out.get()), -1);
        EXPECT_EQ(out.message(), "camera handle is out of range");
        EXPECT_EQ(out.rec.data, nullptr);
    }
    EXPECT_EQ(orvo_cam_read(1, nullptr), -1);
}

TEST(Cameras, FreeSlotsAreNotOpenedCameras)
{
    // Both ends of the range pass the range check and are refused for being free instead.
    for (int handle : {1, 32}) {
        ImageResult out;
        EXPECT_EQ(orvo_cam_read(handle, out.get()), -1);
        EXPECT_EQ(out.message(), "camera is not opened");
        TextBuffer get_error, set_error, close_error, no_output;
        double value = 3;
        EXPECT_EQ(orvo_cam_get_property(handle, 3, &value, get_error.text, sizeof get_error.text), -1);
        EXPECT_EQ(get_error.str(), "camera is not opened");
        EXPECT_EQ(value, 0.0);
        // The slot is free here too, yet the null output is what gets reported: the order is
        // range, then output, then open state.
        EXPECT_EQ(orvo_cam_get_property(handle, 3, nullptr, no_output.text, sizeof no_output.text), -1);
        EXPECT_EQ(no_output.str(), "missing property output");
        EXPECT_EQ(orvo_cam_set_property(handle, 3, 640, set_error.text, sizeof set_error.text), -1);
        EXPECT_EQ(set_error.str(), "camera is not opened");
        EXPECT_EQ(orvo_cam_close(handle, close_error.text, sizeof close_error.text), -1);
        EXPECT_EQ(close_error.str(), "camera is not opened");
    }
    TextBuffer dropped;
    // With a capacity of 0 the call still fails, but it may not write even a terminator.
    EXPECT_EQ(orvo_cam_close(2, dropped.text, 0), -1);
    EXPECT_TRUE(dropped.untouched());
    // Closing with no camera open and listing into null must both simply return.
    orvo_cam_close_all();
    orvo_cam_list_opened(nullptr);
    EXPECT_EQ(cameras_listed(), 0);
}

TEST(Cameras, TheCameraTableIsIndependentOfTheVideoTable)
{
    int video = -1;
    ASSERT_EQ(orvo_avi_open(sample_file("vtest.avi").c_str(), &video, nullptr, 0), 0);
    // The video gets number 1, the same number that the camera calls below use, so a shared table
    // would show up as a closed video or a readable camera.
    ASSERT_EQ(video, 1);
    EXPECT_EQ(cameras_listed(), 0);
    TextBuffer error;
    EXPECT_EQ(orvo_cam_close(1, error.text, sizeof error.text), -1);
    EXPECT_EQ(error.str(), "camera is not opened");
    ImageResult frame;
    EXPECT_EQ(orvo_cam_read(1, frame.get()), -1);
    orvo_cam_close_all();  // leaves the video open
    double width = 0;
    EXPECT_EQ(orvo_avi_get_property(video, cv::CAP_PROP_FRAME_WIDTH, &width, nullptr, 0), 0);
    EXPECT_EQ(width, 768);
    // This test has no fixture to clean up, so without this call the video would keep slot 1 for
    // later tests in the process.
    orvo_avi_close_all();
}
