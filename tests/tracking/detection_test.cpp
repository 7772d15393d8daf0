// Cascade detection with Debian's cascades on a real photograph.
#include "test_support.hpp"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <cstdlib>
#include <limits>

using namespace orvo_test;

namespace {

const std::string face_cascade = "/usr/share/opencv4/haarcascades/haarcascade_frontalface_default.xml";
const double no_limit[2] = {0, 0};

}  // namespace

TEST(CascadeDetection, FindsTheFaceInThePhotograph)
{
    const cv::Mat photo = sample_image("messi5.jpg");
    InputImage in = planar_from_mat(photo);
    MatrixResult out;
    const double min_size[2] = {30, 30};
    ASSERT_EQ(orvo_detect_objects(in.get(), face_cascade.c_str(), 1.1, 5, min_size, no_limit, out.get()), 0)
        << out.message();
    ASSERT_EQ(out.rec.rows, 4);
    ASSERT_GE(out.rec.cols, 1);
    // The face sits at about columns 195-245, rows 50-110 of the photograph.
    bool on_face = false;
    for (int i = 0; i < out.rec.cols; ++i) {
        const cv::Rect r(static_cast<int>(out.at(0, i)), static_cast<int>(out.at(1, i)), static_cast<int>(out.at(2, i)),
                         static_cast<int>(out.at(3, i)));
        const cv::Point centre(r.x + r.width / 2, r.y + r.height / 2);
        if (cv::Rect(180, 40, 80, 80).contains(centre) && r.width >= 30 && r.width <= 120) on_face = true;
    }
    EXPECT_TRUE(on_face);

    // Same rectangles as the classifier called directly on the grey image.
    cv::CascadeClassifier direct(face_cascade);
    cv::Mat gray;
    cv::cvtColor(photo, gray, cv::COLOR_BGR2GRAY);
    std::vector<cv::Rect> expected;
    direct.detectMultiScale(gray, expected, 1.1, 5, 0, cv::Size(30, 30), cv::Size(0, 0));
    ASSERT_EQ(static_cast<size_t>(out.rec.cols), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(out.rec.data[4 * i], expected[i].x);
        EXPECT_EQ(out.rec.data[4 * i + 1], expected[i].y);
        EXPECT_EQ(out.rec.data[4 * i + 2], expected[i].width);
        EXPECT_EQ(out.rec.data[4 * i + 3], expected[i].height);
    }

    // RGBA goes to grey from its colour planes: the same detections.
    cv::Mat rgba;
    cv::cvtColor(photo, rgba, cv::COLOR_BGR2BGRA);
    InputImage four = planar_from_mat(rgba);
    MatrixResult again;
    ASSERT_EQ(orvo_detect_objects(four.get(), face_cascade.c_str(), 1.1, 5, min_size, no_limit, again.get()), 0);
    EXPECT_EQ(again.rec.cols, out.rec.cols);
}

TEST(CascadeDetection, NoDetectionGivesAnEmptyFourRowMatrix)
{
    InputImage flat = planar_from_mat(cv::Mat(120, 160, CV_8UC1, cv::Scalar(128)));
    MatrixResult out;
    const double odd_min[2] = {-5, 0.4};  // becomes (0, 0): no lower bound
    ASSERT_EQ(orvo_detect_objects(flat.get(), face_cascade.c_str(), 1.1, 3, odd_min, no_limit, out.get()), 0);
    EXPECT_EQ(out.rec.rows, 4);
    EXPECT_EQ(out.rec.cols, 0);
    EXPECT_EQ(out.rec.data, nullptr);

    // 16-bit input is saturated to 8 bits, then searched.
    InputImage wide = planar_from_mat(cv::Mat(120, 160, CV_16UC1, cv::Scalar(1000)));
    MatrixResult w;
    EXPECT_EQ(orvo_detect_objects(wide.get(), face_cascade.c_str(), 1.1, 3, no_limit, no_limit, w.get()), 0);
}

TEST(CascadeDetection, ChecksAndTexts)
{
    InputImage in = planar_from_mat(cv::Mat(60, 60, CV_8UC3, cv::Scalar(1, 2, 3)));
    InputImage two = planar_from_mat(cv::Mat(60, 60, CV_8UC2, cv::Scalar(1, 2)));
    struct Case {
        const char* expected;
        const orvo_image* image;
        const char* file;
        const double* min_size;
        const double* max_size;
    };
    const Case cases[] = {
        {"missing object detection input", nullptr, face_cascade.c_str(), no_limit, no_limit},
        {"missing object detection input", in.get(), nullptr, no_limit, no_limit},
        {"missing object detection input", in.get(), face_cascade.c_str(), nullptr, no_limit},
        {"missing object detection input", in.get(), face_cascade.c_str(), no_limit, nullptr},
        {"object detection requires a one-, three-, or four-channel image", two.get(), face_cascade.c_str(), no_limit,
         no_limit},
        {"could not load cascade classifier", in.get(), "/nonexistent/cascade.xml", no_limit, no_limit},
    };
    for (const Case& c : cases) {
        MatrixResult out;
        EXPECT_EQ(orvo_detect_objects(c.image, c.file, 1.1, 3, c.min_size, c.max_size, out.get()), -1);
        EXPECT_EQ(out.message(), c.expected);
        EXPECT_EQ(out.rec.data, nullptr);
    }
    EXPECT_EQ(orvo_detect_objects(in.get(), face_cascade.c_str(), 1.1, 3, no_limit, no_limit, nullptr), -1);
}

TEST(CascadeDetection, RectMatrixReleaseClearsTheMessage)
{
    orvo_matrix m{};
    m.rows = 4;
    m.cols = 2;
    m.data = static_cast<double*>(std::malloc(8 * sizeof(double)));
    std::strcpy(m.message, "old");
    orvo_free_rect_matrix(&m);
    EXPECT_EQ(m.data, nullptr);
    EXPECT_EQ(m.rows, 0);
    EXPECT_EQ(m.cols, 0);
    EXPECT_STREQ(m.message, "");
    orvo_free_rect_matrix(&m);
    orvo_free_rect_matrix(nullptr);
}

// A factor whose enlarged window passes the int range before the scaled image is smaller than
// the window never ends OpenCV's scale loop (it adds scales until memory runs out): refused.
// Large factors that end the loop still run, with only the first scale searched.
TEST(CascadeDetection, ScaleFactorsThatNeverEndTheScaleLoopAreRefused)
{
    InputImage in = planar_from_mat(cv::Mat(64, 48, CV_8UC1, cv::Scalar(90)));
    for (double factor : {1e8, 1e300, std::numeric_limits<double>::infinity()}) {
        MatrixResult out;
        EXPECT_EQ(orvo_detect_objects(in.get(), face_cascade.c_str(), factor, 3, no_limit, no_limit, out.get()), -1);
        EXPECT_EQ(out.message(), "object detection scale factor is too large") << factor;
        EXPECT_EQ(out.rec.data, nullptr);
    }
    // Factors so close to 1 that the loop would take more than 10000 scales are refused too;
    // 1.001 on this image (about 690 scales) still runs.
    for (double factor : {1.0000001, 1.00001}) {
        MatrixResult out;
        EXPECT_EQ(orvo_detect_objects(in.get(), face_cascade.c_str(), factor, 3, no_limit, no_limit, out.get()), -1);
        EXPECT_EQ(out.message(), "object detection scale factor is too close to 1 (more than 10000 scales)") << factor;
    }
    const double large_limit[2] = {2e9, 2e9};
    for (double factor : {1.001, 1.1, 1e3, 1e6}) {
        MatrixResult out;
        EXPECT_EQ(orvo_detect_objects(in.get(), face_cascade.c_str(), factor, 3, no_limit, large_limit, out.get()), 0)
            << factor << ": " << out.message();
    }
}
