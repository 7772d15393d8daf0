// Hough circles and the Hough line overlay.
#include "feature_support.hpp"

#include <functional>

using namespace orvo_test;

namespace {

struct Circles {
    orvo_matrix rec{};
    Circles() { std::memset(&rec, 0x5a, sizeof rec); }
    ~Circles() { orvo_free_circle_matrix(&rec); }
    Circles(const Circles&) = delete;
    Circles& operator=(const Circles&) = delete;
    double at(int r, int c) const { return rec.data[static_cast<size_t>(c) * 3 + static_cast<size_t>(r)]; }
};

bool near_any(const Circles& found, cv::Point2d centre, double radius)
{
    for (int i = 0; i < found.rec.cols; ++i) {
        if (cv::norm(cv::Point2d(found.at(0, i), found.at(1, i)) - centre) < 4.0 &&
            std::fabs(found.at(2, i) - radius) < 5.0)
            return true;
    }
    return false;
}

}  // namespace

// Circles drawn well apart are all found with their centres and radii; of two whose centres are
// closer than 100 pixels at most one is reported.
TEST(HoughCircles, FindsDrawnCirclesAndMergesCloseOnes)
{
    cv::Mat canvas = cv::Mat::zeros(400, 400, CV_8UC3);
    cv::circle(canvas, cv::Point(100, 100), 40, cv::Scalar(0, 255, 255), 3);
    cv::circle(canvas, cv::Point(300, 120), 50, cv::Scalar(255, 255, 255), 3);
    cv::circle(canvas, cv::Point(200, 300), 60, cv::Scalar(255, 200, 100), cv::FILLED);
    InputImage in = planar_from_mat(canvas);
    Circles found;
    ASSERT_EQ(orvo_hough_circles(in.get(), &found.rec), 0) << found.rec.message;
    EXPECT_EQ(found.rec.rows, 3);
    EXPECT_EQ(found.rec.cols, 3);
    EXPECT_TRUE(near_any(found, {100, 100}, 40));
    EXPECT_TRUE(near_any(found, {300, 120}, 50));
    EXPECT_TRUE(near_any(found, {200, 300}, 60));

    for (int dx : {60, 80}) {
        cv::Mat two = cv::Mat::zeros(400, 400, CV_8UC1);
        cv::circle(two, cv::Point(150, 200), 45, cv::Scalar(255), cv::FILLED);
        cv::circle(two, cv::Point(150 + dx, 200), 45, cv::Scalar(255), cv::FILLED);
        InputImage close = planar_from_mat(two);
        Circles merged;
        ASSERT_EQ(orvo_hough_circles(close.get(), &merged.rec), 0);
        EXPECT_LE(merged.rec.cols, 1) << dx;
    }
}

// On a real photo the result is OpenCV's own after the fixed blur, and the call leaves the
// OpenCV settings as it found them. At its own size the candies of smarties.png are too small
// for the fixed accumulator threshold (no circle either way); enlarged 2x they are found.
TEST(HoughCircles, AgreesWithOpenCvOnSmarties)
{
    const cv::Mat original = sample_image("smarties.png");
    cv::Mat enlarged;
    cv::resize(original, enlarged, cv::Size(), 2.0, 2.0, cv::INTER_LINEAR);
    for (const cv::Mat& photo : {original, enlarged}) {
        cv::setUseOptimized(true);
        InputImage in = planar_from_mat(photo);
        Circles found;
        ASSERT_EQ(orvo_hough_circles(in.get(), &found.rec), 0) << found.rec.message;
        EXPECT_TRUE(cv::useOptimized());
        cv::Mat g = grey_of(photo);
        cv::GaussianBlur(g, g, cv::Size(9, 9), 2.0, 2.0);
        std::vector<cv::Vec3f> expected;
        cv::HoughCircles(g, expected, cv::HOUGH_GRADIENT, 1.2, 100.0, 100.0, 100.0, 0, 0);
        ASSERT_EQ(found.rec.cols, static_cast<int>(expected.size())) << photo.size();
        for (int i = 0; i < found.rec.cols; ++i)
            for (int r = 0; r < 3; ++r) EXPECT_EQ(found.at(r, i), static_cast<double>(expected[size_t(i)][r]));
        if (photo.data == enlarged.data) {
            EXPECT_GE(found.rec.cols, 4);
        }
    }
}

// An all-zero image has no circle and no line; the circle matrix's release zeroes the whole
// record and may run twice.
TEST(Hough, EmptyImageAndRelease)
{
    InputImage in = planar_from_mat(cv::Mat::zeros(64, 80, CV_16UC1));
    Circles none;
    ASSERT_EQ(orvo_hough_circles(in.get(), &none.rec), 0);
    EXPECT_EQ(none.rec.rows, 3);
    EXPECT_EQ(none.rec.cols, 0);
    ASSERT_NE(none.rec.data, nullptr);
    EXPECT_EQ(none.rec.data[0], 0.0);
    orvo_free_circle_matrix(&none.rec);
    const orvo_matrix zero{};
    EXPECT_EQ(std::memcmp(&none.rec, &zero, sizeof zero), 0);
    orvo_free_circle_matrix(&none.rec);
    orvo_free_circle_matrix(nullptr);

    ImageResult overlay;
    ASSERT_EQ(orvo_hough_lines_overlay(in.get(), overlay.get()), 0) << overlay.message();
    EXPECT_EQ(overlay.rec.rows, 64);
    EXPECT_EQ(overlay.rec.cols, 80);
    EXPECT_EQ(overlay.rec.channels, 3);
    EXPECT_EQ(overlay.rec.depth, 0);
    EXPECT_EQ(cv::countNonZero(overlay.mat().reshape(1)), 0);
}

// Thin lines on black get red lines drawn along them (every non-zero pixel votes); what lies far
// from them stays black, and grey pixels keep their value where no line is drawn.
TEST(HoughLines, DrawsRedLinesAlongSparseLines)
{
    cv::Mat sparse = cv::Mat::zeros(200, 240, CV_8UC1);
    cv::line(sparse, cv::Point(10, 40), cv::Point(230, 40), cv::Scalar(255), 1);
    cv::line(sparse, cv::Point(20, 190), cv::Point(120, 90), cv::Scalar(255), 1);
    sparse.at<uint8_t>(170, 220) = 90;  // a lone pixel: too few votes for a line
    cv::setUseOptimized(true);
    InputImage in = planar_from_mat(sparse);
    ImageResult out;
    ASSERT_EQ(orvo_hough_lines_overlay(in.get(), out.get()), 0) << out.message();
    EXPECT_TRUE(cv::useOptimized());
    ASSERT_EQ(out.rec.channels, 3);
    const cv::Mat bgr = out.mat();
    auto is_red = [&](int x, int y) {
        const cv::Vec3b p = bgr.at<cv::Vec3b>(y, x);
        return p[2] == 255 && p[1] == 0 && p[0] == 0;
    };
    for (int x = 15; x <= 225; x += 15) EXPECT_TRUE(is_red(x, 40)) << "horizontal line at x " << x;
    for (int t = 5; t <= 95; t += 10) EXPECT_TRUE(is_red(20 + t, 190 - t)) << "diagonal line at " << t;
    // The red lines run across the whole canvas, beyond the drawn segments.
    EXPECT_TRUE(is_red(2, 40));
    EXPECT_TRUE(is_red(236, 40));
    EXPECT_TRUE(is_red(150, 60));  // the diagonal's continuation
    // Far from both lines: black, and the lone pixel grey.
    EXPECT_EQ(bgr.at<cv::Vec3b>(130, 200), cv::Vec3b(0, 0, 0));
    EXPECT_EQ(bgr.at<cv::Vec3b>(170, 220), cv::Vec3b(90, 90, 90));
    // Planes come out R, G, B: the red plane is the first.
    const uint8_t* planes = static_cast<const uint8_t*>(out.rec.data);
    const size_t at = static_cast<size_t>(15) * 200 + 40;
    EXPECT_EQ(planes[at], 255);
    EXPECT_EQ(planes[static_cast<size_t>(2) * 200 * 240 + at], 0);
}

TEST(Hough, ChecksComeInOrderWithTheirTexts)
{
    InputImage two = planar_from_mat(cv::Mat(16, 16, CV_8UC2, cv::Scalar(1, 2)));
    InputImage good = planar_from_mat(cv::Mat(16, 16, CV_8UC1, cv::Scalar(1)));
    orvo_image bad = good.record;
    bad.data = nullptr;
    EXPECT_EQ(orvo_hough_circles(good.get(), nullptr), -1);
    EXPECT_EQ(orvo_hough_lines_overlay(good.get(), nullptr), -1);
    const std::string channel_text = "Hough transform requires a one-, three-, or four-channel image";
    struct Case {
        const orvo_image* image;
        std::string circle_text, line_text;
    };
    for (const Case& c : {Case{nullptr, "missing Hough circle image input", "missing Hough image input"},
                          Case{&bad, "invalid image input", "invalid image input"},
                          Case{two.get(), channel_text, channel_text}}) {
        Circles circles;
        EXPECT_EQ(orvo_hough_circles(c.image, &circles.rec), -1);
        EXPECT_EQ(std::string(circles.rec.message), c.circle_text);
        EXPECT_EQ(circles.rec.data, nullptr);
        EXPECT_EQ(circles.rec.cols, 0);
        ImageResult overlay;
        EXPECT_EQ(orvo_hough_lines_overlay(c.image, overlay.get()), -1);
        EXPECT_EQ(overlay.message(), c.line_text);
        EXPECT_EQ(overlay.rec.data, nullptr);
    }
}
