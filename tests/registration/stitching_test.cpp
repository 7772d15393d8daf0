// Panorama stitching of overlapping crops of one wide photograph, and the status texts.
#include "test_support.hpp"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <vector>

using namespace orvo_test;

namespace {

// Outcome of one stitch call, kept after the ImageResult it came from is gone. The status starts
// at -1, and the panorama stays empty unless the call returned 0, so callers check the status
// before they look at pixels.
struct Stitched {
    int status = -1;
    cv::Mat panorama;
    orvo_image record{};
    std::string message;
};

Stitched stitch(const std::vector<cv::Mat>& mats)
{
    std::vector<InputImage> inputs;
    for (const cv::Mat& m : mats) inputs.push_back(planar_from_mat(m));
    std::vector<orvo_image> records;
    for (const InputImage& in : inputs) records.push_back(in.record);
    // The list holds a bare pointer into records, so that vector must not grow after this line and
    // has to live until the call returns.
    orvo_image_list list{static_cast<int32_t>(records.size()), records.data()};
    ImageResult out;
    // Resetting OpenCV's global generator before each call gives its random sampling the same
    // start, whichever tests ran earlier.
    cv::setRNGSeed(7);
    Stitched got;
    got.status = orvo_stitch_images(&list, 0.6, 0.1, -1.0, 1.0, 1, 5, out.get());
    got.message = out.message();
    got.record = out.rec;
    // The record outlives the result it was copied from, so its pixel pointer is cleared; only the
    // descriptive fields such as depth and channels are for use.
    got.record.data = nullptr;
    if (got.status == 0) got.panorama = out.mat();
    return got;
}

cv::Mat wide_photo()
{
    // Built on the first call only. Later calls return headers that share the same pixels, so a
    // caller must not write into the returned image.
    static const cv::Mat photo = [] {
        cv::Mat m;
        cv::resize(sample_image("building.jpg"), m, cv::Size(), 0.8, 0.8, cv::INTER_AREA);
        return m;
    }();
    return photo;
}

}  // namespace

// Two and three overlapping crops give an 8-bit three-plane panorama about as large as the
// photo they were cut from, with its colours in R, G, B plane order.
TEST(Stitching, OverlappingCropsJoinIntoThePhoto)
{
    const cv::Mat photo = wide_photo();
    const int w = photo.cols, h = photo.rows;
    // For a width of 100 the pair covers columns 0-59 and 40-99, sharing 20. The three crops cover
    // 0-49, 25-74 and 50-99, so the outer two share nothing and can only be joined through the
    // middle one. Writing the last width as a subtraction makes it reach the right edge for any
    // width.
    const std::vector<std::vector<cv::Mat>> lists = {
        {photo(cv::Rect(0, 0, w * 6 / 10, h)), photo(cv::Rect(w * 4 / 10, 0, w - w * 4 / 10, h))},
        {photo(cv::Rect(0, 0, w / 2, h)), photo(cv::Rect(w / 4, 0, w / 2, h)), photo(cv::Rect(w / 2, 0, w - w / 2, h))},
    };
    const cv::Scalar photo_mean = cv::mean(photo);
    for (const auto& crops : lists) {
        std::vector<cv::Mat> owned;
        for (const cv::Mat& c : crops) owned.push_back(c.clone());
        const Stitched got = stitch(owned);
        ASSERT_EQ(got.status, 0) << crops.size() << " crops: " << got.message;
        EXPECT_EQ(got.message, "");
        EXPECT_EQ(got.record.depth, ORVO_DEPTH_UINT8);
        EXPECT_EQ(got.record.channels, 3);
        // The size depends on the estimated alignment, so 5% slack is allowed: a width of 640 may
        // come back as 608 to 672.
        EXPECT_NEAR(got.panorama.cols, w, 0.05 * w) << crops.size();
        EXPECT_NEAR(got.panorama.rows, h, 0.05 * h) << crops.size();
        // Plane order: the panorama's mean colour per channel is the photo's.
        cv::Mat mask;
        // The grey version serves only as a mask: black pixels, such as canvas that no crop
        // covers, would otherwise pull the mean colour down.
        cv::cvtColor(got.panorama, mask, cv::COLOR_BGR2GRAY);
        const cv::Scalar pano_mean = cv::mean(got.panorama, mask > 0);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(pano_mean[k], photo_mean[k], 8.0) << "channel " << k;
    }
}

TEST(Stitching, TooFewOrUnrelatedImagesNeedMoreImages)
{
    const Stitched one = stitch({wide_photo()});
    EXPECT_EQ(one.status, -1);
    EXPECT_EQ(one.message, "stitching failed: need more images");
    cv::Mat other;
    cv::resize(sample_image("sudoku.png"), other, cv::Size(400, 400));
    // Two images are passed here, yet the text is the one a lone image gets, so the outcome
    // depends on how many images can be joined and not on the list length.
    const Stitched unrelated = stitch({wide_photo()(cv::Rect(0, 0, 300, 300)).clone(), other});
    EXPECT_EQ(unrelated.status, -1);
    EXPECT_EQ(unrelated.message, "stitching failed: need more images");
}

TEST(Stitching, MissingListsAndInvalidImagesAreRefusedBeforeStitching)
{
    InputImage a = planar_from_mat(wide_photo());
    // Both records describe the same pixels. Only the second is made one byte short, so the check
    // has to go past the first entry to refuse the list.
    orvo_image records[2] = {a.record, a.record};
    records[1].byte_count -= 1;
    // Each list has a single fault: a zero count with a valid pointer, a count of two with a null
    // pointer, and a bad last entry.
    const orvo_image_list empty{0, records}, null_images{2, nullptr}, bad_second{2, records};
    struct Case {
        const orvo_image_list* list;
        const char* text;
    };
    for (const Case& c : {Case{nullptr, "missing stitching image list"}, Case{&empty, "missing stitching image list"},
                          Case{&null_images, "missing stitching image list"}, Case{&bad_second, "invalid image input"}}) {
        ImageResult out;
        EXPECT_EQ(orvo_stitch_images(c.list, 0.6, 0.1, -1, 1, 1, 5, out.get()), -1);
        EXPECT_EQ(out.message(), c.text);
        EXPECT_EQ(out.rec.data, nullptr);
    }
    // Without a result record there is nowhere to read a text from, so only the status can be
    // checked.
    EXPECT_EQ(orvo_stitch_images(&bad_second, 0.6, 0.1, -1, 1, 1, 5, nullptr), -1);
}

// Inputs the stitcher may not take (tiny, grey, four planes, float) end in a status or a text,
// never a crash, and leave nothing owned.
TEST(Stitching, OddInputsEndInATextOrAPanorama)
{
    const cv::Mat photo = wide_photo();
    // This is the same 60% split that joins as 8-bit colour in the first test, so in the last
    // three lists only the pixel format differs.
    const cv::Mat left = photo(cv::Rect(0, 0, photo.cols * 6 / 10, photo.rows)).clone();
    const cv::Mat right = photo(cv::Rect(photo.cols * 4 / 10, 0, photo.cols - photo.cols * 4 / 10, photo.rows)).clone();
    auto converted = [](const cv::Mat& m, int code) {
        cv::Mat out;
        cv::cvtColor(m, out, code);
        return out;
    };
    cv::Mat left_float, right_float;
    left.convertTo(left_float, CV_32FC3);
    right.convertTo(right_float, CV_32FC3);
    const std::vector<std::vector<cv::Mat>> lists = {
        {cv::Mat(1, 1, CV_8UC3, cv::Scalar::all(9)), cv::Mat(1, 1, CV_8UC3, cv::Scalar::all(9))},
        {converted(left, cv::COLOR_BGR2GRAY), converted(right, cv::COLOR_BGR2GRAY)},
        {converted(left, cv::COLOR_BGR2BGRA), converted(right, cv::COLOR_BGR2BGRA)},
        {left_float, right_float},
    };
    // The index in a failure message names the input: 0 is tiny, 1 grey, 2 four planes and 3
    // float.
    for (size_t i = 0; i < lists.size(); ++i) {
        const Stitched got = stitch(lists[i]);
        if (got.status == 0) {
            EXPECT_GT(got.panorama.total(), 0u) << i;
        } else {
            EXPECT_EQ(got.status, -1);
            EXPECT_NE(got.message, "") << i;
        }
    }
}
