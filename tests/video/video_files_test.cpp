// Video files through the handle table: real MJPG files written, reopened, sought and read back.
#include "video_support.hpp"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <vector>

using namespace orvo_test;

namespace {

// The four characters are packed with the first in the lowest byte, which gives 0x47504A4D. The
// tests use the value as the codec to write and as the number a reader should report back.
const int mjpg = cv::VideoWriter::fourcc('M', 'J', 'P', 'G');

// The table of open videos outlives a single test, so it is emptied on both sides of each one.
// Tests that expect handle 1 from their first open depend on this.
class VideoFiles : public ::testing::Test {
protected:
    void SetUp() override { orvo_avi_close_all(); }
    // Many tests leave their readers open, and a failed ASSERT returns early, so handles are
    // released here and not at the end of each test.
    void TearDown() override { orvo_avi_close_all(); }
};

// Frame t (0-based) of a test sequence: a solid colour that identifies t, with R, G, B distinct,
// and a white square whose position moves, as B, G, R.
cv::Mat test_frame(int t, int rows = 120, int cols = 160)
{
    // Red steps by 20 per frame: t = 0 gives 20 and t = 9 gives 200. From t = 12 the sum passes
    // 255 and saturates, so longer sequences could no longer be told apart by colour.
    cv::Mat frame(rows, cols, CV_8UC3, cv::Scalar(30, 120, 20 + 20 * t));  // B 30, G 120, R 20 + 20t
    // The left edge is at column 10 + 8t, so columns 0 to 9 stay background in each frame. In a
    // frame of 48 rows the square is clipped to rows 40 to 47.
    cv::rectangle(frame, cv::Rect(10 + 8 * t, 40, 24, 24), cv::Scalar(255, 255, 255), cv::FILLED);
    return frame;
}

// A failure is recorded without ending the test, because ASSERT needs a function that returns
// void. The status goes back so that the caller can decide whether to stop.
int create(const std::string& path, int width, int height, int fps, int* handle)
{
    TextBuffer error;
    const int status = orvo_avi_create(path.c_str(), width, height, fps, mjpg, handle, error.text, sizeof error.text);
    EXPECT_EQ(status, 0) << error.str();
    return status;
}

// Writes `count` test frames through the library and closes the writer.
std::string write_sequence(const std::string& name, int count)
{
    const std::string path = test_file(name);
    int handle = -1;
    // Without a writer the loop would only repeat the same failure for each frame, so the path is
    // returned at once; the test has already been marked as failed.
    if (create(path, 160, 120, 10, &handle) != 0) return path;
    for (int t = 0; t < count; ++t) {
        InputImage frame = planar_from_mat(test_frame(t));
        TextBuffer error;
        EXPECT_EQ(orvo_avi_add_frame(handle, frame.get(), error.text, sizeof error.text), 0) << error.str();
    }
    // The writer has to be closed before the path is handed out, since callers reopen the file
    // straight away and need it complete.
    EXPECT_EQ(orvo_avi_close(handle, nullptr, 0), 0);
    return path;
}

// On failure the test is marked as failed and the caller gets -1, which later calls refuse as out
// of range. Nobody needs to close the handle, because TearDown does.
int open_video(const std::string& path)
{
    int handle = -1;
    TextBuffer error;
    EXPECT_EQ(orvo_avi_open(path.c_str(), &handle, error.text, sizeof error.text), 0) << error.str();
    return handle;
}

// The result is the mean over pixels and channels, so channel means of 3, 6 and 0 give 3. Both
// images must have the same size and type. Neighbouring test frames differ by 20 in red alone,
// about 6.7 on this scale, so the limit of 4.0 used below allows for lossy coding but still
// catches a frame that is off by one.
double mean_abs_diff(const cv::Mat& a, const cv::Mat& b)
{
    cv::Mat diff;
    cv::absdiff(a, b, diff);
    const cv::Scalar m = cv::mean(diff);
    // cv::mean leaves the entries of absent channels at 0, so adding four of them is right for one
    // to four channels.
    return (m[0] + m[1] + m[2] + m[3]) / diff.channels();
}

// The list function is passed in and its record is pre-filled with a non-zero pattern, so the
// empty message and the zeros after the last handle must come from the call. Handles arrive as
// doubles and are converted to int for comparison.
std::vector<int> listed(void (*list)(orvo_handle_list*))
{
    orvo_handle_list out;
    std::memset(&out, 0x5a, sizeof out);
    list(&out);
    std::vector<int> handles;
    for (int i = 0; i < out.count; ++i) handles.push_back(static_cast<int>(out.handles[i]));
    // With two videos open, for example, entries 2 to 31 must be zero.
    for (int i = out.count; i < 32; ++i) EXPECT_EQ(out.handles[i], 0.0);
    EXPECT_EQ(out.message[0], '\0');
    return handles;
}

}  // namespace

TEST_F(VideoFiles, WrittenFramesComeBackInOrderWithRgbPlanes)
{
    const std::string path = write_sequence("seq.avi", 8);
    const int handle = open_video(path);
    for (int t = 0; t < 8; ++t) {
        ImageResult frame;
        // Index 99 would be refused as past the end if it were used; with the seek flag at 0 the
        // frames simply follow one another.
        ASSERT_EQ(orvo_avi_read_frame(handle, 99, 0, frame.get()), 0) << frame.message();  // index ignored
        ASSERT_EQ(frame.rec.rows, 120);
        ASSERT_EQ(frame.rec.cols, 160);
        ASSERT_EQ(frame.rec.channels, 3);
        ASSERT_EQ(frame.rec.depth, ORVO_DEPTH_UINT8);
        EXPECT_EQ(frame.rec.byte_count, 120u * 160u * 3u);
        // Plane 0 is R, 1 G, 2 B: sample a pixel away from the square, in the planar layout.
        const auto* data = static_cast<const unsigned char*>(frame.rec.data);
        // Samples run down the columns, so the offset is column * rows + row = 5 * 120 + 100 =
        // 700, and the same pixel in the next plane lies 19200 bytes further on.
        const size_t plane = 120 * 160, at = 5 * 120 + 100;  // column 5, row 100
        // MJPG is lossy, so an exact match cannot be asked for. A tolerance of 6 is still well
        // below the step of 20 between frames.
        EXPECT_NEAR(data[at], 20 + 20 * t, 6) << "frame " << t;
        EXPECT_NEAR(data[plane + at], 120, 6);
        EXPECT_NEAR(data[2 * plane + at], 30, 6);
        EXPECT_LT(mean_abs_diff(frame.mat(), test_frame(t)), 4.0) << "frame " << t;
    }
    ImageResult past_end;
    // The eight frames have been read, so the ninth read fails, and the result must carry no pixel
    // data.
    EXPECT_EQ(orvo_avi_read_frame(handle, 0, 0, past_end.get()), -1);
    EXPECT_EQ(past_end.message(), "cannot read frame");
    EXPECT_EQ(past_end.rec.data, nullptr);
}

TEST_F(VideoFiles, SeekingUsesOneBasedFrameIndices)
{
    const std::string path = write_sequence("seek.avi", 10);
    const int handle = open_video(path);
    // The order jumps backwards and forwards and includes both ends, 1 and 10. Index 5 must give
    // test_frame(4), because the sequence itself counts from 0.
    for (int index : {5, 1, 10, 3}) {
        ImageResult frame;
        ASSERT_EQ(orvo_avi_read_frame(handle, index, 1, frame.get()), 0) << frame.message();
        EXPECT_LT(mean_abs_diff(frame.mat(), test_frame(index - 1)), 4.0) << "frame " << index;
    }
    // Reading on after a seek continues from there.
    ImageResult next;
    // The last seek was to index 3, so the next frame in line is the fourth, which is
    // test_frame(3).
    ASSERT_EQ(orvo_avi_read_frame(handle, 0, 0, next.get()), 0);
    EXPECT_LT(mean_abs_diff(next.mat(), test_frame(3)), 4.0);

    struct Case {
        int index;
        const char* text;
    };
    // The file has 10 frames, so 11 is the first index past the end and 0 the first one below the
    // start.
    for (const Case& c : {Case{0, "the frame index should be >= 1"}, Case{-3, "the frame index should be >= 1"},
                          Case{11, "the frame index is greater than the frame count"}}) {
        ImageResult bad;
        EXPECT_EQ(orvo_avi_read_frame(handle, c.index, 1, bad.get()), -1);
        EXPECT_EQ(bad.message(), c.text) << c.index;
        EXPECT_EQ(bad.rec.data, nullptr);
        EXPECT_EQ(bad.rec.rows, 0);
    }
}

TEST_F(VideoFiles, FramesOfOneThreeAndFourPlanesAndOtherSizesAreWrittenAtTheWriterSize)
{
    const std::string path = test_file("planes.avi");
    int handle = -1;
    // The writer is 640 x 480 and only the colour image has that size; the other two have to be
    // scaled. They are solid colours, so scaling leaves their mean unchanged and the mean is
    // enough to compare.
    ASSERT_EQ(create(path, 640, 480, 5, &handle), 0);
    cv::Mat grey(80, 100, CV_8UC1, cv::Scalar(90));       // 100 wide, 80 high
    cv::Mat colour(480, 640, CV_8UC3, cv::Scalar(200, 60, 10));
    cv::Mat with_alpha(240, 320, CV_8UC4, cv::Scalar(10, 200, 60, 0));  // alpha 0 is dropped, not blended
    for (const cv::Mat* m : {&grey, &colour, &with_alpha}) {
        InputImage in = planar_from_mat(*m);
        TextBuffer error;
        EXPECT_EQ(orvo_avi_add_frame(handle, in.get(), error.text, sizeof error.text), 0) << error.str();
        EXPECT_TRUE(error.untouched());
    }
    ASSERT_EQ(orvo_avi_close(handle, nullptr, 0), 0);

    // These follow the order of writing, as B, G, R. The single grey value 90 is expected in each
    // of the three channels, since frames are read back with three planes.
    const cv::Scalar expected[] = {cv::Scalar(90, 90, 90), cv::Scalar(200, 60, 10), cv::Scalar(10, 200, 60)};
    const int reader = open_video(path);
    for (const cv::Scalar& colour_bgr : expected) {
        ImageResult frame;
        ASSERT_EQ(orvo_avi_read_frame(reader, 0, 0, frame.get()), 0) << frame.message();
        ASSERT_EQ(frame.rec.rows, 480);
        ASSERT_EQ(frame.rec.cols, 640);
        ASSERT_EQ(frame.rec.channels, 3);
        const cv::Scalar m = cv::mean(frame.mat());
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(m[k], colour_bgr[k], 4) << "channel " << k;
    }
}

// Each refused frame differs from a good one in one respect, so the text shows which check stopped
// it. The writer stays open throughout and must accept a good frame at the end.
TEST_F(VideoFiles, AddFrameChecks)
{
    const std::string path = test_file("checks.avi");
    int writer = -1;
    ASSERT_EQ(create(path, 64, 48, 5, &writer), 0);
    InputImage wide = planar_from_mat(cv::Mat(48, 64, CV_16UC3, cv::Scalar(1000, 1000, 1000)));
    InputImage two = planar_from_mat(cv::Mat(48, 64, CV_8UC2, cv::Scalar(1, 2)));
    cv::Mat five_planes(48, 64, CV_8UC(5));
    // A cv::Scalar holds four values and cannot fill five channels, so the bytes are set directly.
    // The fresh matrix is continuous: 48 * 64 * 5 = 15360 bytes.
    std::memset(five_planes.data, 7, five_planes.total() * five_planes.elemSize());
    InputImage five = planar_from_mat(five_planes);
    InputImage broken = planar_from_mat(cv::Mat(48, 64, CV_8UC3, cv::Scalar::all(7)));
    // The dimensions call for 48 * 64 * 3 = 9216 bytes and the record now claims 9215, so the two
    // no longer agree.
    broken.record.byte_count -= 1;
    struct Case {
        const orvo_image* frame;
        const char* text;
    };
    for (const Case& c : {Case{nullptr, "missing video frame input"}, Case{broken.get(), "invalid image input"},
                          Case{wide.get(), "the input image must be UINT8"},
                          Case{two.get(), "video frame must be one-, three-, or four-channel"},
                          Case{five.get(), "video frame must be one-, three-, or four-channel"}}) {
        TextBuffer error;
        EXPECT_EQ(orvo_avi_add_frame(writer, c.frame, error.text, sizeof error.text), -1);
        EXPECT_EQ(error.str(), c.text);
    }
    // A reader handle and a free slot are not for writing.
    InputImage fine = planar_from_mat(cv::Mat(48, 64, CV_8UC3, cv::Scalar::all(7)));
    const int reader = open_video(sample_file("vtest.avi"));
    // The frame is a valid one here, which leaves the handle as the reason for refusal. Only two
    // slots are in use, so 30 is in range but free.
    for (int h : {reader, 30}) {
        TextBuffer error;
        EXPECT_EQ(orvo_avi_add_frame(h, fine.get(), error.text, sizeof error.text), -1);
        EXPECT_EQ(error.str(), "the opened file is not for writing");
    }
    // The writer is still usable after refused frames.
    EXPECT_EQ(orvo_avi_add_frame(writer, fine.get(), nullptr, 0), 0);
}

// Reading a frame tells a writer from a free slot by its text, while the property and export calls
// give one shared text for both cases.
TEST_F(VideoFiles, ReadingOperationsRefuseWritersAndFreeSlots)
{
    int writer = -1;
    ASSERT_EQ(create(test_file("w.avi"), 32, 32, 5, &writer), 0);
    ImageResult frame;
    EXPECT_EQ(orvo_avi_read_frame(writer, 1, 1, frame.get()), -1);
    EXPECT_EQ(frame.message(), "the opened file is for writing");
    ImageResult free_slot;
    EXPECT_EQ(orvo_avi_read_frame(20, 1, 1, free_slot.get()), -1);
    EXPECT_EQ(free_slot.message(), "the video file is not opened");

    for (int h : {writer, 20}) {
        TextBuffer get_error, set_error, export_error;
        double value = 5;
        EXPECT_EQ(orvo_avi_get_property(h, cv::CAP_PROP_FPS, &value, get_error.text, sizeof get_error.text), -1);
        // The output starts at 5 and must be 0 after the failure, so a caller that ignores the
        // status does not pick up an old value.
        EXPECT_EQ(value, 0.0);
        EXPECT_EQ(get_error.str(), "the opened file is not a readable video capture");
        EXPECT_EQ(orvo_avi_set_property(h, cv::CAP_PROP_POS_FRAMES, 0, set_error.text, sizeof set_error.text), -1);
        EXPECT_EQ(set_error.str(), "the opened file is not a readable video capture");
        EXPECT_EQ(orvo_avi_export_frame(h, 1, test_file("x.png").c_str(), export_error.text,
                                        sizeof export_error.text), -1);
        EXPECT_EQ(export_error.str(), "the video file is not opened for reading");
    }
    // With no result record there is nowhere to put a text, so the status alone reports the
    // failure.
    EXPECT_EQ(orvo_avi_read_frame(writer, 1, 1, nullptr), -1);
}

TEST_F(VideoFiles, ExportWritesTheDecodedFrameToAnImageFile)
{
    const std::string path = write_sequence("export.avi", 6);
    const int handle = open_video(path);
    const std::string png = test_file("frame4.png");
    TextBuffer error;
    // Export counts frames from 1 as seeking does, so index 4 is compared with test_frame(3)
    // below.
    ASSERT_EQ(orvo_avi_export_frame(handle, 4, png.c_str(), error.text, sizeof error.text), 0) << error.str();
    EXPECT_TRUE(error.untouched());
    const cv::Mat written = cv::imread(png, cv::IMREAD_UNCHANGED);
    ASSERT_FALSE(written.empty());
    ASSERT_EQ(written.type(), CV_8UC3);
    EXPECT_LT(mean_abs_diff(written, test_frame(3)), 4.0);  // B, G, R as the file format expects
    // The same pixels as the frame read through the interface.
    ImageResult frame;
    ASSERT_EQ(orvo_avi_read_frame(handle, 4, 1, frame.get()), 0);
    // Both paths decode the same stored frame and PNG is lossless, so the difference must be
    // exactly 0 and not merely small. The read seeks to index 4 again because the export has
    // already moved the position.
    EXPECT_EQ(max_abs_diff(frame.mat(), written), 0.0);

    struct Case {
        int index;
        const char* file;
        const char* text;
    };
    // The handle is a good reader in these cases, so the arguments are what is refused. An empty
    // name counts as no name, and 7 is one past the 6 frames written.
    for (const Case& c : {Case{4, nullptr, "missing output filename"}, Case{4, "", "missing output filename"},
                          Case{0, "a.png", "the frame index should be >= 1"},
                          Case{7, "a.png", "the frame index is greater than the frame count"}}) {
        TextBuffer e;
        EXPECT_EQ(orvo_avi_export_frame(handle, c.index, c.file, e.text, sizeof e.text), -1);
        EXPECT_EQ(e.str(), c.text);
    }
    // A name without a known image format: OpenCV's own text, still a plain failure.
    TextBuffer e;
    // The wording belongs to OpenCV and may differ between versions, so the test asks only for
    // some text in the buffer.
    EXPECT_EQ(orvo_avi_export_frame(handle, 2, test_file("frame.unknownformat").c_str(), e.text, sizeof e.text), -1);
    EXPECT_FALSE(e.untouched());
    EXPECT_NE(e.str(), "");
    // A folder that does not exist.
    TextBuffer missing_dir;
    // The .png ending is a known format, so this failure comes from writing the file and gets the
    // library's own fixed text.
    EXPECT_EQ(orvo_avi_export_frame(handle, 2, test_file("no/such/dir/f.png").c_str(), missing_dir.text,
                                    sizeof missing_dir.text), -1);
    EXPECT_EQ(missing_dir.str(), "cannot write decoded frame");
}

TEST_F(VideoFiles, PropertiesOfAReader)
{
    const std::string path = write_sequence("props.avi", 10);
    const int handle = open_video(path);
    struct Case {
        int id;
        double expected;
    };
    // The expected values are those write_sequence passed to the writer: 160 x 120 at 10 frames
    // per second, with 10 frames here. The codec number fits a double exactly, so plain equality
    // works for it too.
    for (const Case& c : {Case{cv::CAP_PROP_FRAME_WIDTH, 160}, Case{cv::CAP_PROP_FRAME_HEIGHT, 120},
                          Case{cv::CAP_PROP_FPS, 10}, Case{cv::CAP_PROP_FRAME_COUNT, 10},
                          Case{cv::CAP_PROP_FOURCC, static_cast<double>(mjpg)}}) {
        double value = -1;
        TextBuffer error;
        ASSERT_EQ(orvo_avi_get_property(handle, c.id, &value, error.text, sizeof error.text), 0) << error.str();
        EXPECT_EQ(value, c.expected) << "property " << c.id;
    }
    // Position 6 (0-based) then reading gives the 7th frame.
    ASSERT_EQ(orvo_avi_set_property(handle, cv::CAP_PROP_POS_FRAMES, 6, nullptr, 0), 0);
    ImageResult frame;
    ASSERT_EQ(orvo_avi_read_frame(handle, 0, 0, frame.get()), 0);
    EXPECT_LT(mean_abs_diff(frame.mat(), test_frame(6)), 4.0);

    TextBuffer unsupported;
    // A file reader has a fixed width, so the request is refused with a text and does not pass as
    // a success without effect.
    EXPECT_EQ(orvo_avi_set_property(handle, cv::CAP_PROP_FRAME_WIDTH, 320, unsupported.text, sizeof unsupported.text),
              -1);
    EXPECT_EQ(unsupported.str(), "the video property is not supported by this backend");
    TextBuffer no_output;
    EXPECT_EQ(orvo_avi_get_property(handle, cv::CAP_PROP_FPS, nullptr, no_output.text, sizeof no_output.text), -1);
    EXPECT_EQ(no_output.str(), "missing property output");
}

TEST_F(VideoFiles, InfoOpensTheFileOnlyForTheCall)
{
    orvo_video_info info;
    std::memset(&info, 0x5a, sizeof info);
    ASSERT_EQ(orvo_avi_info(sample_file("vtest.avi").c_str(), &info), 0) << info.message;
    EXPECT_EQ(info.width, 768);
    EXPECT_EQ(info.height, 576);
    EXPECT_EQ(info.fps, 10);
    EXPECT_EQ(info.frame_count, 795);
    EXPECT_EQ(info.message[0], '\0');
    // The call needs no handle, and the table must be as empty after it as before.
    EXPECT_TRUE(listed(orvo_avi_list_opened).empty());

    // Compared with OpenCV called directly.
    cv::VideoCapture direct(sample_file("vtest.avi"));
    EXPECT_EQ(info.frame_count, direct.get(cv::CAP_PROP_FRAME_COUNT));

    // The record still holds the good values of the first call. Filling it again makes sure the
    // zeros below are written by the failing call.
    std::memset(&info, 0x5a, sizeof info);
    EXPECT_EQ(orvo_avi_info(nullptr, &info), -1);
    EXPECT_STREQ(info.message, "missing video filename");
    EXPECT_EQ(info.width, 0.0);
    std::memset(&info, 0x5a, sizeof info);
    EXPECT_EQ(orvo_avi_info(test_file("none.avi").c_str(), &info), -1);
    EXPECT_STREQ(info.message, "cannot open video file");
    EXPECT_EQ(info.frame_count, 0.0);
    EXPECT_EQ(orvo_avi_info(sample_file("vtest.avi").c_str(), nullptr), -1);
}

TEST_F(VideoFiles, SampleVideoFramesMatchOpenCvDecoding)
{
    const int handle = open_video(sample_file("vtest.avi"));
    cv::VideoCapture direct(sample_file("vtest.avi"));
    cv::Mat expected;
    // Each read replaces the previous frame, so after three rounds expected holds the frame that
    // index 3 names.
    for (int i = 0; i < 3; ++i) direct >> expected;  // the third frame
    ImageResult frame;
    ASSERT_EQ(orvo_avi_read_frame(handle, 3, 1, frame.get()), 0) << frame.message();
    ASSERT_EQ(frame.rec.rows, 576);
    ASSERT_EQ(frame.rec.cols, 768);
    // Both sides decode the same file through OpenCV, so no tolerance is needed.
    EXPECT_EQ(max_abs_diff(frame.mat(), expected), 0.0);
}

TEST_F(VideoFiles, ThirtyTwoSlotsSharedByReadersAndWritersLowestFreeFirst)
{
    const std::string sample = sample_file("vtest.avi");
    std::vector<int> handles;
    // The same file may be open many times, and each open takes a slot of its own. The 20 readers
    // get 1 to 20 and the 12 writers after them 21 to 32.
    for (int i = 0; i < 20; ++i) handles.push_back(open_video(sample));
    for (int i = 0; i < 12; ++i) {
        int h = -1;
        create(test_file("w" + std::to_string(i) + ".avi"), 32, 24, 5, &h);
        handles.push_back(h);
    }
    // A failed open or create would have put -1 in the list, so this loop also catches a slot that
    // was not filled.
    for (int i = 0; i < 32; ++i) EXPECT_EQ(handles[static_cast<size_t>(i)], i + 1);
    std::vector<int> all;
    for (int i = 1; i <= 32; ++i) all.push_back(i);
    EXPECT_EQ(listed(orvo_avi_list_opened), all);

    int h = 77;
    TextBuffer full;
    EXPECT_EQ(orvo_avi_open(sample.c_str(), &h, full.text, sizeof full.text), -1);
    EXPECT_EQ(full.str(), "too many video files opened");
    EXPECT_EQ(h, -1);
    TextBuffer full_writer;
    EXPECT_EQ(orvo_avi_create(test_file("extra.avi").c_str(), 32, 24, 5, mjpg, &h, full_writer.text,
                              sizeof full_writer.text), -1);
    EXPECT_EQ(full_writer.str(), "too many video files opened");
    // Input checks of create come before the slot search.
    TextBuffer zero_fps;
    // The table is still full at this point, so getting the input text and not the one about too
    // many files shows which check runs first.
    EXPECT_EQ(orvo_avi_create(test_file("extra.avi").c_str(), 32, 24, 0, mjpg, &h, zero_fps.text,
                              sizeof zero_fps.text), -1);
    EXPECT_EQ(zero_fps.str(), "invalid video writer input");

    // Closing a reader and a writer frees their numbers; the lowest comes back first.
    ASSERT_EQ(orvo_avi_close(25, nullptr, 0), 0);
    ASSERT_EQ(orvo_avi_close(5, nullptr, 0), 0);
    // Handle 25 sits at position 24 and handle 5 at position 4. The higher one is erased first,
    // because erasing position 4 would move 25 down to position 23.
    all.erase(all.begin() + 24);
    all.erase(all.begin() + 4);
    EXPECT_EQ(listed(orvo_avi_list_opened), all);
    // Slot 5 was freed after slot 25 and a lower number still wins, so this result alone would
    // also fit "last freed first"; the writer below then takes the remaining 25, which a reader or
    // a writer may use.
    EXPECT_EQ(open_video(sample), 5);
    int w = -1;
    create(test_file("again.avi"), 32, 24, 5, &w);
    EXPECT_EQ(w, 25);

    orvo_avi_close_all();
    EXPECT_TRUE(listed(orvo_avi_list_opened).empty());
    TextBuffer closed;
    // Handle 1 is in range but its slot is now free, so the text is about the video and not about
    // the range.
    EXPECT_EQ(orvo_avi_close(1, closed.text, sizeof closed.text), -1);
    EXPECT_EQ(closed.str(), "the video file is not opened");
}

TEST_F(VideoFiles, FailedOpensLeaveTheSlotFree)
{
    const int first = open_video(sample_file("vtest.avi"));
    ASSERT_EQ(first, 1);
    int h = 77;
    TextBuffer error;
    EXPECT_EQ(orvo_avi_open(test_file("missing.avi").c_str(), &h, error.text, sizeof error.text), -1);
    EXPECT_EQ(error.str(), "cannot open video file");
    EXPECT_EQ(h, -1);
    h = 77;
    TextBuffer create_error;
    EXPECT_EQ(orvo_avi_create(test_file("no/such/dir/out.avi").c_str(), 32, 24, 5, mjpg, &h, create_error.text,
                              sizeof create_error.text), -1);
    EXPECT_EQ(create_error.str(), "cannot create video file or codec is not supported");
    EXPECT_EQ(h, -1);
    EXPECT_EQ(listed(orvo_avi_list_opened), std::vector<int>{1});
    // Two failed attempts came in between, and the next open still gets 2, so neither of them used
    // up a slot.
    EXPECT_EQ(open_video(sample_file("vtest.avi")), 2);

    struct Case {
        const char* file;
        int width, height, fps;
        bool null_handle;
    };
    // Each case spoils one argument: the name, the width, the height, the rate or the handle
    // output. The same text covers them, and where a handle output exists it must change from 77
    // to -1.
    for (const Case& c : {Case{nullptr, 32, 24, 5, false}, Case{"a.avi", 0, 24, 5, false},
                          Case{"a.avi", 32, -1, 5, false}, Case{"a.avi", 32, 24, 0, false},
                          Case{"a.avi", 32, 24, 5, true}}) {
        int out = 77;
        TextBuffer e;
        EXPECT_EQ(orvo_avi_create(c.file, c.width, c.height, c.fps, mjpg, c.null_handle ? nullptr : &out, e.text,
                                  sizeof e.text), -1);
        EXPECT_EQ(e.str(), "invalid video writer input");
        if (!c.null_handle) {
            EXPECT_EQ(out, -1);
        }
    }
    // One argument is null in each pass: first the name, then the handle output. Both are reported
    // with the filename text.
    for (bool null_name : {true, false}) {
        int out = 77;
        TextBuffer e;
        EXPECT_EQ(orvo_avi_open(null_name ? nullptr : "a.avi", null_name ? &out : nullptr, e.text, sizeof e.text), -1);
        EXPECT_EQ(e.str(), "missing video filename");
        if (null_name) {
            EXPECT_EQ(out, -1);
        }
    }
    EXPECT_EQ(listed(orvo_avi_list_opened), (std::vector<int>{1, 2}));
}

TEST_F(VideoFiles, FourccTextUsesItsFirstFourCharacters)
{
    int h = 77;
    TextBuffer short_code;
    // A code that is too short is refused before the create step, so h keeps its 77. This differs
    // from orvo_avi_create, which sets the handle to -1 when it fails.
    EXPECT_EQ(orvo_avi_create_fourcc(test_file("f.avi").c_str(), 32, 24, 5, "MJP", &h, short_code.text,
                                     sizeof short_code.text), -1);
    EXPECT_EQ(short_code.str(), "fourcc must contain at least four characters");
    EXPECT_EQ(h, 77);
    EXPECT_EQ(orvo_avi_create_fourcc(test_file("f.avi").c_str(), 32, 24, 5, nullptr, &h, nullptr, 0), -1);
    EXPECT_EQ(h, 77);

    const std::string path = test_file("five.avi");
    TextBuffer error;
    // The X is the fifth character and is ignored: the file must report the same codec number as
    // plain MJPG.
    ASSERT_EQ(orvo_avi_create_fourcc(path.c_str(), 32, 24, 5, "MJPGX", &h, error.text, sizeof error.text), 0)
        << error.str();
    EXPECT_EQ(h, 1);
    InputImage frame = planar_from_mat(cv::Mat(24, 32, CV_8UC3, cv::Scalar(1, 2, 3)));
    ASSERT_EQ(orvo_avi_add_frame(h, frame.get(), nullptr, 0), 0);
    ASSERT_EQ(orvo_avi_close(h, nullptr, 0), 0);
    const int reader = open_video(path);
    double fourcc = 0;
    ASSERT_EQ(orvo_avi_get_property(reader, cv::CAP_PROP_FOURCC, &fourcc, nullptr, 0), 0);
    EXPECT_EQ(fourcc, static_cast<double>(mjpg));

    // The forwarded create still checks its own input.
    TextBuffer forwarded;
    EXPECT_EQ(orvo_avi_create_fourcc(path.c_str(), 32, 24, 0, "MJPG", &h, forwarded.text, sizeof forwarded.text), -1);
    EXPECT_EQ(forwarded.str(), "invalid video writer input");
    // This code is long enough, so the call reaches the create step, and there the zero rate is
    // refused and h becomes -1.
    EXPECT_EQ(h, -1);
}

TEST_F(VideoFiles, HandlesOutOfRangeFailFirstInEveryHandleOperation)
{
    InputImage frame = planar_from_mat(cv::Mat(8, 8, CV_8UC3, cv::Scalar::all(1)));
    using Op = std::function<int(int, char*, int)>;
    // The entries pass other bad arguments as well, such as a null frame, index 0 and a null file
    // name. If one of those were looked at before the handle, its text would appear in place of
    // the range text.
    const std::vector<std::pair<const char*, Op>> ops = {
        {"add_frame", [&](int h, char* t, int n) { return orvo_avi_add_frame(h, nullptr, t, n); }},
        {"export", [](int h, char* t, int n) { return orvo_avi_export_frame(h, 0, nullptr, t, n); }},
        {"get", [](int h, char* t, int n) { return orvo_avi_get_property(h, 1, nullptr, t, n); }},
        {"set", [](int h, char* t, int n) { return orvo_avi_set_property(h, 1, 0, t, n); }},
        {"close", [](int h, char* t, int n) { return orvo_avi_close(h, t, n); }},
    };
    // 0 and 33 lie just outside the 32 slots. 1 << 30 is far beyond them, where using the number
    // as an index before the check would reach well outside the table.
    for (int handle : {0, -1, 33, 1 << 30}) {
        for (const auto& op : ops) {
            TextBuffer error;
            EXPECT_EQ(op.second(handle, error.text, sizeof error.text), -1) << op.first;
            EXPECT_EQ(error.str(), "video handle is out of range") << op.first << " " << handle;
        }
        double value = 3;
        EXPECT_EQ(orvo_avi_get_property(handle, 1, &value, nullptr, 0), -1);
        EXPECT_EQ(value, 0.0);
        ImageResult out;
        EXPECT_EQ(orvo_avi_read_frame(handle, 0, 1, out.get()), -1);
        EXPECT_EQ(out.message(), "video handle is out of range");
        EXPECT_EQ(out.rec.data, nullptr);
    }
}

TEST_F(VideoFiles, CallerBufferIsWrittenOnlyOnFailureAndWithinItsCapacity)
{
    // A capacity of zero or less means there is no room, so even a real buffer must stay as it
    // was.
    for (int capacity : {0, -5}) {
        TextBuffer error;
        EXPECT_EQ(orvo_avi_close(0, error.text, capacity), -1);
        EXPECT_TRUE(error.untouched());
    }
    EXPECT_EQ(orvo_avi_close(0, nullptr, 100), -1);
    TextBuffer cut;
    // Six bytes hold five characters and the terminator, so "video handle is out of range" is cut
    // to "video". The seventh byte must still be the x that the buffer was filled with.
    EXPECT_EQ(orvo_avi_close(0, cut.text, 6), -1);
    // The length is given on both sides so that the terminator is part of the comparison; without
    // it the string would end at the zero byte.
    EXPECT_EQ(std::string(cut.text, 6), std::string("video\0", 6));
    EXPECT_EQ(cut.text[6], 'x');
    // Success leaves the buffer as it was.
    TextBuffer kept;
    int h = -1;
    ASSERT_EQ(orvo_avi_open(sample_file("vtest.avi").c_str(), &h, kept.text, sizeof kept.text), 0);
    EXPECT_TRUE(kept.untouched());
    orvo_avi_list_opened(nullptr);  // nothing to fill: returns
}

TEST_F(VideoFiles, WritersStillOpenAtExitAreCompleted)
{
    const std::string path = test_file("left_open.avi");
    // The child works on its own copy of the table, so its exit can destroy that copy while the
    // parent goes on to inspect the file.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int handle = -1;
        // A gtest failure recorded in the child would not reach the parent, so the child keeps a
        // status and turns it into its exit code.
        int status = orvo_avi_create(path.c_str(), 64, 48, 5, mjpg, &handle, nullptr, 0);
        for (int t = 0; status == 0 && t < 4; ++t) {
            InputImage frame = planar_from_mat(test_frame(t, 48, 64));
            status = orvo_avi_add_frame(handle, frame.get(), nullptr, 0);
        }
        // std::exit runs the destructors of static objects, which _exit would skip, and it is that
        // step which has to finish the file.
        std::exit(status == 0 ? 0 : 3);  // the table is destroyed here, with the writer still open
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    cv::VideoCapture direct(path);
    ASSERT_TRUE(direct.isOpened());
    // The count comes from what the file states about itself, while the loop below decodes the
    // frames, so the two together show that the file is complete and readable.
    EXPECT_EQ(direct.get(cv::CAP_PROP_FRAME_COUNT), 4);
    int frames = 0;
    for (cv::Mat m; direct.read(m);) ++frames;
    EXPECT_EQ(frames, 4);
}

TEST_F(VideoFiles, NoUpperBoundWhenTheFrameCountIsUnknown)
{
    // A raw MJPEG stream has no index: the back end reports no usable frame count.
    const std::string path = write_sequence("raw.mjpeg", 4);
    const int handle = open_video(path);
    double count = 1;
    ASSERT_EQ(orvo_avi_get_property(handle, cv::CAP_PROP_FRAME_COUNT, &count, nullptr, 0), 0);
    // The rest of the test makes sense only without a usable count, so it stops here if the back
    // end does report a positive one.
    ASSERT_LE(count, 0);
    ImageResult first;
    ASSERT_EQ(orvo_avi_read_frame(handle, 1, 1, first.get()), 0) << first.message();
    EXPECT_LT(mean_abs_diff(first.mat(), test_frame(0)), 4.0);
    // Far past the end: whatever the back end makes of it, the count check does not refuse it.
    ImageResult far;
    const int status = orvo_avi_read_frame(handle, 1000, 1, far.get());
    // Back ends may fail here or return some frame, and both are accepted. A failure must come
    // from the read itself and not say that the index exceeds the frame count.
    if (status != 0) {
        EXPECT_EQ(far.message(), "cannot read frame");
    }
    TextBuffer error;
    if (orvo_avi_export_frame(handle, 1000, test_file("far.png").c_str(), error.text, sizeof error.text) != 0) {
        EXPECT_EQ(error.str(), "cannot read frame");
    }
}

// A "file name" that is a media pipeline description is not run as one: opening it fails like any
// name that is not a readable file, and a writer pipeline that would write a file writes nothing.
TEST_F(VideoFiles, PipelineDescriptionsAreNotRunAsPipelines)
{
    int handle = 0;
    TextBuffer error;
    EXPECT_EQ(orvo_avi_open("videotestsrc num-buffers=5 ! videoconvert ! appsink", &handle, error.text,
                            sizeof error.text),
              -1);
    EXPECT_EQ(error.str(), "cannot open video file");
    EXPECT_EQ(handle, -1);

    const std::string target = test_file("pipeline_target.avi");
    // A file left by an earlier run would make the fopen below succeed, so it is removed first.
    std::remove(target.c_str());
    const std::string pipeline = "appsrc ! videoconvert ! avimux ! filesink location=" + target;
    TextBuffer create_error;
    EXPECT_EQ(orvo_avi_create(pipeline.c_str(), 160, 120, 10, mjpg, &handle, create_error.text,
                              sizeof create_error.text),
              -1);
    EXPECT_EQ(handle, -1);
    // The refused create is not enough by itself: a pipeline that had started could already have
    // created its target, so the file must be absent as well.
    FILE* written = std::fopen(target.c_str(), "rb");
    EXPECT_EQ(written, nullptr);
    if (written) std::fclose(written);

    orvo_video_info info;
    EXPECT_EQ(orvo_avi_info("videotestsrc num-buffers=5 ! videoconvert ! appsink", &info), -1);
}
