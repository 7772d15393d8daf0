// orvo_superres_btv through the public interface: its checks and texts, the starting estimate
// against OpenCV's bilinear enlargement, frame conversions, the direction of the tracked shifts,
// and the gain over bilinear enlargement on frames made from a real photo.
#include "orvo_core.h"
#include "test_support.hpp"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <climits>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

using namespace orvo_test;

namespace {

// A caller's frame list built from OpenCV matrices (B, G, R order for 3 and 4 channels).
struct FrameList {
    std::vector<InputImage> inputs;
    std::vector<orvo_image> records;
    orvo_image_list list{};

    explicit FrameList(const std::vector<cv::Mat>& mats)
    {
        inputs.reserve(mats.size());
        for (const cv::Mat& m : mats) inputs.push_back(planar_from_mat(m));
        for (const InputImage& in : inputs) records.push_back(in.record);
        list.count = static_cast<int32_t>(records.size());
        list.images = records.data();
    }
    FrameList(std::initializer_list<cv::Mat> mats) : FrameList(std::vector<cv::Mat>(mats)) {}
    FrameList(const FrameList&) = delete;
    FrameList& operator=(const FrameList&) = delete;
    const orvo_image_list* get() const { return &list; }
};

constexpr float kStep = 1.3f, kLambda = 0.03f, kAlpha = 0.7f;  // OpenCV's BTV-L1 defaults

cv::Mat photo_crop(int width, int height)
{
    static const cv::Mat photo = sample_image("building.jpg");
    return photo(cv::Rect((photo.cols - width) / 2, (photo.rows - height) / 2, width, height)).clone();
}

// Content of `truth` moved by (-dx, -dy) HR pixels (a frame seeing the scene at x + dx), then
// averaged over s x s blocks: the imaging model the operation inverts.
cv::Mat observe(const cv::Mat& truth, int s, double dx, double dy)
{
    const cv::Mat m = (cv::Mat_<double>(2, 3) << 1, 0, -dx, 0, 1, -dy);
    cv::Mat moved, small;
    cv::warpAffine(truth, moved, m, truth.size(), cv::INTER_LINEAR, cv::BORDER_REFLECT);
    cv::resize(moved, small, cv::Size(truth.cols / s, truth.rows / s), 0, 0, cv::INTER_AREA);
    return small;
}

cv::Mat bilinear(const cv::Mat& frame, int s)
{
    cv::Mat big;
    cv::resize(frame, big, cv::Size(), s, s, cv::INTER_LINEAR);
    return big;
}

double mean_abs_error(const cv::Mat& a, const cv::Mat& b, int border)
{
    const cv::Rect inner(border, border, a.cols - 2 * border, a.rows - 2 * border);
    return cv::norm(a(inner), b(inner), cv::NORM_L1) / (static_cast<double>(inner.area()) * a.channels());
}

}  // namespace

// Each check fails with its text, leaves no block, and the scale and iteration check comes
// before the frames are looked at.
TEST(SuperresBtv, ChecksAndTexts)
{
    const cv::Mat frame = photo_crop(40, 30);
    FrameList good({frame});
    FrameList two_channels({frame, cv::Mat(30, 40, CV_8UC2, cv::Scalar(1, 2))});
    cv::Mat five(30, 40, CV_8UC(5));
    std::memset(five.data, 3, five.total() * five.elemSize());
    FrameList five_channels({five});
    FrameList bad_record({frame, frame});
    bad_record.records[1].byte_count -= 1;
    // The first failing frame decides.
    FrameList channels_then_bad({frame, cv::Mat(30, 40, CV_8UC2, cv::Scalar(1, 2)), frame});
    channels_then_bad.records[2].data = nullptr;
    orvo_image_list empty{0, nullptr};
    orvo_image_list no_images{1, nullptr};

    const std::string scale_text = "super-resolution scale factor must be positive and iterations must be non-negative";
    const std::string list_text = "missing super-resolution image list";
    const std::string channel_text = "super-resolution requires one-, three-, or four-channel images";
    struct Case {
        const orvo_image_list* frames;
        int scale, iterations;
        std::string text;
    };
    const Case cases[] = {
        {good.get(), 0, 1, scale_text},          {good.get(), 2, -1, scale_text},
        {nullptr, 0, 0, scale_text},             {nullptr, 2, 1, list_text},
        {&empty, 2, 1, list_text},               {&no_images, 2, 1, list_text},
        {bad_record.get(), 2, 1, "invalid image input"},
        {two_channels.get(), 2, 1, channel_text}, {five_channels.get(), 2, 1, channel_text},
        {channels_then_bad.get(), 2, 1, channel_text},
    };
    for (const Case& c : cases) {
        ImageResult out;
        EXPECT_EQ(orvo_superres_btv(c.frames, c.scale, c.iterations, kStep, kLambda, kAlpha, out.get()), -1);
        EXPECT_EQ(out.message(), c.text);
        EXPECT_EQ(out.rec.data, nullptr);
        EXPECT_EQ(out.rec.byte_count, 0u);
    }
    EXPECT_EQ(orvo_superres_btv(good.get(), 2, 1, kStep, kLambda, kAlpha, nullptr), -1);

    // An enlarged size beyond a matrix's is refused before anything is allocated.
    {
        ImageResult out;
        EXPECT_EQ(orvo_superres_btv(good.get(), INT_MAX / 20, 1, kStep, kLambda, kAlpha, out.get()), -1);
        EXPECT_EQ(out.message(), "out of memory");
        EXPECT_EQ(out.rec.data, nullptr);
    }

    // A frame of another size is refused by OpenCV's corner detection; its text is reported.
    FrameList sizes({frame, photo_crop(41, 30)});
    ImageResult out;
    EXPECT_EQ(orvo_superres_btv(sizes.get(), 2, 1, kStep, kLambda, kAlpha, out.get()), -1);
    EXPECT_NE(out.message(), "");
    EXPECT_NE(out.message(), "unknown super-resolution failure");
    EXPECT_EQ(out.rec.data, nullptr);
}

// One frame and no iterations give OpenCV's bilinear enlargement exactly, with the documented
// shape, for several scales.
TEST(SuperresBtv, OneFrameWithoutIterationsIsTheBilinearEnlargement)
{
    const cv::Mat frame = photo_crop(37, 23);
    FrameList frames({frame});
    for (int s : {1, 2, 3, 5}) {
        ImageResult out;
        ASSERT_EQ(orvo_superres_btv(frames.get(), s, 0, kStep, kLambda, kAlpha, out.get()), 0) << out.message();
        EXPECT_EQ(out.message(), "");
        EXPECT_EQ(out.rec.rows, s * 23);
        EXPECT_EQ(out.rec.cols, s * 37);
        EXPECT_EQ(out.rec.channels, 3);
        EXPECT_EQ(out.rec.depth, 0);
        EXPECT_EQ(out.rec.byte_count, static_cast<uint64_t>(s * 23) * (s * 37) * 3);
        EXPECT_EQ(max_abs_diff(out.mat(), bilinear(frame, s)), 0.0) << "scale " << s;
    }
}

// Grey frames give three equal planes; 16-bit frames are saturated (not rescaled) and float64
// grey frames rounded before processing; alpha is ignored.
TEST(SuperresBtv, FrameConversions)
{
    const cv::Mat truth = photo_crop(96, 72);
    std::vector<cv::Mat> colour, grey;
    const double shifts[][2] = {{0, 0}, {1, 0}, {0, 1}, {0.5, 1.5}};
    for (const auto& d : shifts) {
        colour.push_back(observe(truth, 2, d[0], d[1]));
        cv::Mat g;
        cv::cvtColor(colour.back(), g, cv::COLOR_BGR2GRAY);
        grey.push_back(g);
    }
    ImageResult from_grey;
    ASSERT_EQ(orvo_superres_btv(FrameList(grey).get(), 2, 5, kStep, kLambda, kAlpha, from_grey.get()), 0)
        << from_grey.message();
    std::vector<cv::Mat> planes;
    cv::split(from_grey.mat(), planes);
    EXPECT_EQ(max_abs_diff(planes[0], planes[1]), 0.0);
    EXPECT_EQ(max_abs_diff(planes[0], planes[2]), 0.0);

    // float64 grey with fractions: the same as the rounded 8-bit frames.
    std::vector<cv::Mat> grey_double;
    for (const cv::Mat& g : grey) {
        cv::Mat d;
        g.convertTo(d, CV_64F, 1.0, 0.3);
        grey_double.push_back(d);
    }
    ImageResult from_double;
    ASSERT_EQ(orvo_superres_btv(FrameList(grey_double).get(), 2, 5, kStep, kLambda, kAlpha, from_double.get()), 0)
        << from_double.message();
    EXPECT_EQ(max_abs_diff(from_double.mat(), from_grey.mat()), 0.0);

    // 16-bit: values above 255 saturate, so x + 1000 on a bright region reads as 255 there.
    std::vector<cv::Mat> wide, saturated;
    for (const cv::Mat& c : colour) {
        cv::Mat w;
        c.convertTo(w, CV_16U);
        w(cv::Rect(10, 10, 20, 15)) += cv::Scalar::all(1000);
        wide.push_back(w);
        cv::Mat s;
        w.convertTo(s, CV_8U);
        saturated.push_back(s);
    }
    ImageResult from_wide, from_saturated;
    ASSERT_EQ(orvo_superres_btv(FrameList(wide).get(), 2, 5, kStep, kLambda, kAlpha, from_wide.get()), 0)
        << from_wide.message();
    ASSERT_EQ(orvo_superres_btv(FrameList(saturated).get(), 2, 5, kStep, kLambda, kAlpha, from_saturated.get()), 0);
    EXPECT_EQ(max_abs_diff(from_wide.mat(), from_saturated.mat()), 0.0);

    std::vector<cv::Mat> with_alpha;
    for (const cv::Mat& c : colour) {
        cv::Mat a;
        cv::cvtColor(c, a, cv::COLOR_BGR2BGRA);
        a.reshape(1, a.rows * a.cols).col(3).setTo(cv::Scalar(17));
        with_alpha.push_back(a);
    }
    ImageResult from_alpha, from_colour;
    ASSERT_EQ(orvo_superres_btv(FrameList(with_alpha).get(), 2, 5, kStep, kLambda, kAlpha, from_alpha.get()), 0);
    ASSERT_EQ(orvo_superres_btv(FrameList(colour).get(), 2, 5, kStep, kLambda, kAlpha, from_colour.get()), 0);
    EXPECT_EQ(max_abs_diff(from_alpha.mat(), from_colour.mat()), 0.0);
}

// lambda <= 0 switches the BTV term off, so alpha has no effect; with the term on it has.
TEST(SuperresBtv, LambdaSwitchesTheRegularizationOff)
{
    const cv::Mat truth = photo_crop(96, 72);
    FrameList frames({observe(truth, 2, 0, 0), observe(truth, 2, 1, 1), observe(truth, 2, 1.5, 0.5)});
    auto run = [&](float lambda, float alpha) {
        orvo_image out;
        EXPECT_EQ(orvo_superres_btv(frames.get(), 2, 8, kStep, lambda, alpha, &out), 0) << out.message;
        cv::Mat m = mat_from_planar(out);
        orvo_free_decoded_image(&out);
        return m;
    };
    EXPECT_EQ(max_abs_diff(run(0.0f, 0.7f), run(0.0f, 0.2f)), 0.0);
    EXPECT_EQ(max_abs_diff(run(-1.0f, 0.7f), run(0.0f, 0.2f)), 0.0);
    EXPECT_GT(max_abs_diff(run(0.5f, 0.7f), run(0.5f, 0.2f)), 0.0);
}

// A frame whose content sits one LR pixel to the right of the reference's is tracked with a
// negative x shift: the starting estimate is the reference moved right by that pixel.
TEST(SuperresBtv, FrameMovedRightMovesTheReferenceRight)
{
    const cv::Mat ref = photo_crop(160, 120);
    auto moved = [&](int x, int y) {
        const cv::Mat m = (cv::Mat_<double>(2, 3) << 1, 0, x, 0, 1, y);
        cv::Mat out;
        cv::warpAffine(ref, out, m, ref.size(), cv::INTER_NEAREST, cv::BORDER_CONSTANT, cv::Scalar::all(0));
        return out;
    };
    // The second frame moved right by 1, the third left and up by 1: the reference moves right
    // by 1 (the most negative x) and not vertically (no negative y).
    FrameList frames({ref, moved(1, 0), moved(-1, -1)});
    ImageResult out;
    ASSERT_EQ(orvo_superres_btv(frames.get(), 2, 0, kStep, kLambda, kAlpha, out.get()), 0) << out.message();
    const cv::Mat got = out.mat();
    const double right = mean_abs_error(got, bilinear(moved(1, 0), 2), 4);
    const double unmoved = mean_abs_error(got, bilinear(ref, 2), 4);
    const double also_down = mean_abs_error(got, bilinear(moved(1, 1), 2), 4);
    EXPECT_LT(right, 1.0);
    EXPECT_GT(unmoved, 4 * right) << "right " << right << ", unmoved " << unmoved;
    EXPECT_GT(also_down, 4 * right) << "right " << right << ", also down " << also_down;
}

// Frames seeing the photo through sub-pixel shifts and 2 x 2 block averaging: the default
// parameters give an image closer to the photo than the bilinear enlargement of frame 0.
TEST(SuperresBtv, SubPixelFramesOfAPhotoBeatBilinearEnlargement)
{
    const cv::Mat truth = photo_crop(160, 120);
    const double shifts[][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0.5, 1.5}, {1.5, 0.5}, {2.5, 1}, {1, 2.5}};
    std::vector<cv::Mat> lr;
    for (const auto& d : shifts) lr.push_back(observe(truth, 2, d[0], d[1]));
    ImageResult out;
    ASSERT_EQ(orvo_superres_btv(FrameList(lr).get(), 2, 180, kStep, kLambda, kAlpha, out.get()), 0) << out.message();
    const double fused = mean_abs_error(out.mat(), truth, 8);
    const double enlarged = mean_abs_error(bilinear(lr[0], 2), truth, 8);
    RecordProperty("mae_fused", std::to_string(fused));
    RecordProperty("mae_bilinear", std::to_string(enlarged));
    EXPECT_LT(fused, 0.75 * enlarged) << "fused " << fused << ", bilinear " << enlarged;
}

// The reference frame's data term compares with the frame as observed, not with its moved
// copy: a second frame one LR pixel to the right then sharpens the estimate (in the moved
// coordinates) instead of pulling it towards a copy displaced twice.
TEST(SuperresBtv, ReferenceObservedAsItWasWhenFramesMoveRight)
{
    const cv::Mat truth = photo_crop(160, 120);
    FrameList frames({observe(truth, 2, 0, 0), observe(truth, 2, -2, 0)});
    const cv::Mat m = (cv::Mat_<double>(2, 3) << 1, 0, 2, 0, 1, 0);
    cv::Mat moved_truth;
    cv::warpAffine(truth, moved_truth, m, truth.size(), cv::INTER_LINEAR, cv::BORDER_REFLECT);

    ImageResult start, fused;
    ASSERT_EQ(orvo_superres_btv(frames.get(), 2, 0, kStep, kLambda, kAlpha, start.get()), 0) << start.message();
    ASSERT_EQ(orvo_superres_btv(frames.get(), 2, 20, kStep, kLambda, kAlpha, fused.get()), 0) << fused.message();
    const double before = mean_abs_error(start.mat(), moved_truth, 8);
    const double after = mean_abs_error(fused.mat(), moved_truth, 8);
    EXPECT_LT(after, 0.9 * before) << "before " << before << ", after " << after;
}

// Frames smaller than the tracking window and the BTV window still give an enlarged result.
TEST(SuperresBtv, TinyFrames)
{
    for (const cv::Size size : {cv::Size(1, 1), cv::Size(3, 2), cv::Size(6, 5)}) {
        std::vector<cv::Mat> mats;
        for (unsigned seed = 1; seed <= 3; ++seed) mats.push_back(random_mat(size.height, size.width, CV_8UC3, seed));
        ImageResult out;
        ASSERT_EQ(orvo_superres_btv(FrameList(mats).get(), 3, 4, kStep, kLambda, kAlpha, out.get()), 0)
            << size << ": " << out.message();
        EXPECT_EQ(out.rec.rows, 3 * size.height);
        EXPECT_EQ(out.rec.cols, 3 * size.width);
    }
}
