// Registration on real photographs (feature stage) and on smooth synthetic content that forces
// the phase-correlation fallback, with the transform that maps the moving image onto the
// reference known in advance.
#include "registration/registration.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <functional>

using namespace orvo_test;
namespace reg = orvo::registration;

namespace {

constexpr double pi = 3.141592653589793;

struct Registered {
    int status = -1;
    double shift[2] = {0, 0};
    double angle = 0;
    double scale = 0;
    cv::Mat image;
    std::string message;
};

Registered register_images(const cv::Mat& reference, const cv::Mat& moving)
{
    InputImage r = planar_from_mat(reference), m = planar_from_mat(moving);
    ImageResult out;
    Registered got;
    got.status = orvo_phase_register_image(r.get(), m.get(), out.get(), got.shift, &got.angle, &got.scale);
    got.message = out.message();
    if (got.status == 0) got.image = out.mat();
    return got;
}

// Transform parameters in the reported convention: shift, atan2(A10, A00) in degrees, scale.
void expect_transform(const Registered& got, const cv::Matx23d& truth, double shift_tol, double angle_tol,
                      double scale_tol, const std::string& what)
{
    EXPECT_NEAR(got.shift[0], truth(0, 2), shift_tol) << what;
    EXPECT_NEAR(got.shift[1], truth(1, 2), shift_tol) << what;
    EXPECT_NEAR(got.angle, std::atan2(truth(1, 0), truth(0, 0)) * 180 / pi, angle_tol) << what;
    EXPECT_NEAR(got.scale, std::sqrt(truth(0, 0) * truth(0, 0) + truth(1, 0) * truth(1, 0)), scale_tol) << what;
}

// Mean absolute grey difference between the registered image and the reference over the pixels
// that the moving image covers under the true transform (eroded to skip interpolated edges).
double mean_difference_where_covered(const cv::Mat& registered, const cv::Mat& reference, const cv::Mat& moving,
                                     const cv::Matx23d& truth)
{
    cv::Mat covered;
    cv::warpAffine(cv::Mat(moving.size(), CV_8UC1, cv::Scalar(255)), covered, truth, reference.size(),
                   cv::INTER_NEAREST, cv::BORDER_CONSTANT, 0);
    cv::erode(covered, covered, cv::Mat(), cv::Point(-1, -1), 4);
    EXPECT_GT(cv::countNonZero(covered), static_cast<int>(reference.total() / 4));
    cv::Mat a = reg::to_gray_float(registered), b = reg::to_gray_float(reference), d;
    cv::absdiff(a, b, d);
    return cv::mean(d, covered)[0];
}

cv::Mat photo_crop(const std::string& name)
{
    const cv::Mat photo = sample_image(name);
    return photo(cv::Rect(120, 90, 360, 280)).clone();
}

// Mapping of pixel coordinates of an image resized by factor f back to the original.
cv::Matx23d unresize(double f) { return cv::Matx23d(1 / f, 0, 0.5 / f - 0.5, 0, 1 / f, 0.5 / f - 0.5); }

cv::Matx23d inverse(const cv::Matx23d& t)
{
    cv::Matx23d i;
    cv::invertAffineTransform(t, i);
    return i;
}

// Smooth content: sum of anisotropic Gaussian bumps (cx, cy, sx, sy, amplitude), sampled at
// A * p for every pixel p of a rows x cols image, as 8-bit grey.
struct Bump {
    double cx, cy, sx, sy, amplitude;
};
cv::Mat render(const std::vector<Bump>& bumps, int rows, int cols, const cv::Matx23d& a = cv::Matx23d(1, 0, 0, 0, 1, 0))
{
    cv::Mat image(rows, cols, CV_8UC1);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) {
            const double u = a(0, 0) * x + a(0, 1) * y + a(0, 2), v = a(1, 0) * x + a(1, 1) * y + a(1, 2);
            double f = 0;
            for (const Bump& b : bumps) {
                const double dx = (u - b.cx) / b.sx, dy = (v - b.cy) / b.sy;
                f += 230 * b.amplitude * std::exp(-0.5 * (dx * dx + dy * dy));
            }
            image.at<unsigned char>(y, x) = cv::saturate_cast<unsigned char>(f);
        }
    return image;
}

// The moving image unaligned on a canvas of the reference's size (top-left), as a baseline.
cv::Mat on_reference_size(const cv::Mat& moving, cv::Size size)
{
    cv::Mat canvas = cv::Mat::zeros(size, moving.type());
    const cv::Rect common(0, 0, std::min(size.width, moving.cols), std::min(size.height, moving.rows));
    moving(common).copyTo(canvas(common));
    return canvas;
}

}  // namespace

// The feature stage on real photographs: identity is exact, known translations, rotations and
// scales come back, and the registered image lies on the reference.
TEST(Registration, PhotosComeBackWithTheirKnownTransform)
{
    for (const char* name : {"graf1.png", "aero1.jpg", "building.jpg"}) {
        const cv::Mat photo = sample_image(name);
        const cv::Mat reference = photo(cv::Rect(120, 90, 360, 280)).clone();
        {
            const Registered self = register_images(reference, reference);
            ASSERT_EQ(self.status, 0) << name << ": " << self.message;
            EXPECT_EQ(self.shift[0], 0.0) << name;
            EXPECT_EQ(self.shift[1], 0.0) << name;
            EXPECT_EQ(self.angle, 0.0) << name;
            EXPECT_EQ(self.scale, 1.0) << name;
            ASSERT_EQ(self.image.size(), reference.size());
            ASSERT_EQ(self.image.type(), reference.type());
            EXPECT_LT(cv::norm(self.image, reference, cv::NORM_L1) / reference.total() / 3, 0.5) << name;
        }
        struct Case {
            std::string what;
            cv::Mat moving;
            cv::Matx23d truth;  // moving -> reference
        };
        std::vector<Case> cases;
        // A crop 7 columns right and 5 rows up: moving pixel p shows reference pixel p + (7, -5).
        cases.push_back({"translation", photo(cv::Rect(127, 85, 360, 280)).clone(), cv::Matx23d(1, 0, 7, 0, 1, -5)});
        const cv::Matx23d turn = cv::getRotationMatrix2D(cv::Point2f(180, 140), 12.0, 1.0);
        cv::Mat turned;
        cv::warpAffine(reference, turned, turn, reference.size());
        cases.push_back({"rotation", turned, inverse(turn)});
        cv::Mat small;
        cv::resize(reference, small, cv::Size(), 0.7, 0.7, cv::INTER_AREA);
        cases.push_back({"scale", small, unresize(0.7)});
        for (const Case& c : cases) {
            const std::string what = std::string(name) + " " + c.what;
            reg::Registration stage;
            EXPECT_TRUE(reg::register_by_features(reference, c.moving, stage)) << what;
            const Registered got = register_images(reference, c.moving);
            ASSERT_EQ(got.status, 0) << what << ": " << got.message;
            expect_transform(got, c.truth, 0.6, 0.15, 0.005, what);
            ASSERT_EQ(got.image.size(), reference.size()) << what;
            const double before = cv::norm(reg::to_gray_float(reference),
                                           reg::to_gray_float(on_reference_size(c.moving, reference.size())),
                                           cv::NORM_L1) / reference.total();
            const double after = mean_difference_where_covered(got.image, reference, c.moving, c.truth);
            EXPECT_LT(after, 0.03) << what;  // grey levels in [0, 1]
            EXPECT_LT(after, before / 3) << what;
        }
    }
}

// Smooth, feature-poor content forces the fallback; a known sub-pixel translation comes back in
// the feature stage's convention (shift that maps the moving image onto the reference).
TEST(Registration, FallbackReportsTranslationLikeTheFeatureStage)
{
    const std::vector<Bump> bumps = {{150, 120, 50, 25, 0.8}, {230, 80, 20, 20, 0.5}};
    const cv::Mat reference = render(bumps, 240, 320);
    const cv::Matx23d truth(1, 0, 6.5, 0, 1, -4.25);  // moving pixel p shows reference p + (6.5, -4.25)
    const cv::Mat moving = render(bumps, 240, 320, truth);
    reg::Registration stage;
    ASSERT_FALSE(reg::register_by_features(reference, moving, stage)) << "content must not give features";
    const Registered got = register_images(reference, moving);
    ASSERT_EQ(got.status, 0) << got.message;
    expect_transform(got, truth, 0.25, 0.1, 0.003, "translation");
    EXPECT_LT(mean_difference_where_covered(got.image, reference, moving, truth), 0.005);
}

// A smaller moving image, scaled by one half and tilted: the pre-rotation cancels the tilt and
// the reported angle, scale and shift are those of the transform back onto the reference.
TEST(Registration, FallbackRecoversScaleAndTiltOfASmallerImage)
{
    // An elongated horizontal bump with a second bump on its axis (so the axis is horizontal).
    const std::vector<Bump> bumps = {{159.5, 119.5, 40, 14, 0.8}, {214, 119.5, 8, 8, 0.5}};
    const cv::Mat reference = render(bumps, 240, 320);
    for (double degrees : {25.0, -18.0}) {
        const double t = degrees * pi / 180, s = 2.0;
        cv::Matx23d truth(s * std::cos(t), -s * std::sin(t), 0, s * std::sin(t), s * std::cos(t), 0);
        truth(0, 2) = 159.5 - (truth(0, 0) * 79.5 + truth(0, 1) * 59.5);
        truth(1, 2) = 119.5 - (truth(1, 0) * 79.5 + truth(1, 1) * 59.5);
        const cv::Mat moving = render(bumps, 120, 160, truth);
        const std::string what = "tilt " + std::to_string(degrees);

        // The tilt seen in the moving image is undone by the pre-rotation.
        EXPECT_NEAR(reg::principal_angle(moving), -degrees, 1.0) << what;
        EXPECT_NEAR(reg::principal_angle(reg::rotate_expanded(moving, reg::principal_angle(moving))), 0.0, 1.0) << what;

        reg::Registration stage;
        ASSERT_FALSE(reg::register_by_features(reference, moving, stage)) << what;
        const Registered got = register_images(reference, moving);
        ASSERT_EQ(got.status, 0) << got.message;

        expect_transform(got, truth, 1.0, 0.5, 0.01, what);
        EXPECT_LT(mean_difference_where_covered(got.image, reference, moving, truth), 0.02) << what;
    }
}

TEST(Registration, UniformImagesGoThroughTheFallbackUnmoved)
{
    const cv::Mat reference(60, 80, CV_8UC3, cv::Scalar(90, 90, 90)), moving(60, 80, CV_8UC3, cv::Scalar(30, 40, 50));
    const Registered got = register_images(reference, moving);
    ASSERT_EQ(got.status, 0) << got.message;
    EXPECT_EQ(got.shift[0], 0.0);
    EXPECT_EQ(got.shift[1], 0.0);
    EXPECT_EQ(got.angle, 0.0);
    EXPECT_EQ(got.scale, 1.0);
    EXPECT_EQ(max_abs_diff(got.image, moving), 0.0);
}

TEST(Registration, ResultHasTheReferenceSizeAndTheMovingPlanesAndDepth)
{
    const cv::Mat colour = photo_crop("graf1.png");
    cv::Mat grey;
    cv::cvtColor(colour, grey, cv::COLOR_BGR2GRAY);
    cv::Mat larger_grey;
    cv::copyMakeBorder(grey, larger_grey, 0, 20, 0, 30, cv::BORDER_REFLECT);
    {
        const Registered got = register_images(larger_grey, colour);
        ASSERT_EQ(got.status, 0) << got.message;
        EXPECT_EQ(got.image.size(), larger_grey.size());
        EXPECT_EQ(got.image.type(), CV_8UC3);
        EXPECT_NEAR(got.shift[0], 0.0, 0.05);
        EXPECT_NEAR(got.shift[1], 0.0, 0.05);
        EXPECT_NEAR(got.scale, 1.0, 0.001);
        // The colour planes survive in R, G, B order.
        EXPECT_LT(cv::norm(got.image, colour.size() == got.image.size() ? colour : on_reference_size(colour, larger_grey.size()),
                           cv::NORM_L1) / colour.total() / 3, 1.0);
    }
    cv::Mat floats;
    colour.convertTo(floats, CV_32FC3, 1.0 / 255);
    InputImage r = planar_from_mat(grey), m = planar_from_mat(floats);
    ImageResult out;
    double shift[2], angle, scale;
    ASSERT_EQ(orvo_phase_register_image(r.get(), m.get(), out.get(), shift, &angle, &scale), 0) << out.message();
    EXPECT_EQ(out.rec.depth, ORVO_DEPTH_FLOAT32);
    EXPECT_EQ(out.rec.channels, 3);
    EXPECT_EQ(out.rec.byte_count, grey.total() * 3 * sizeof(float));
}

TEST(Registration, MissingAndInvalidInputsAreRefused)
{
    InputImage img = planar_from_mat(cv::Mat(16, 16, CV_8UC1, cv::Scalar(3)));
    orvo_image bad = img.record;
    bad.depth = 9;
    double shift[2], angle, scale;
    struct Case {
        const orvo_image* reference;
        const orvo_image* moving;
        double* shift;
        double* angle;
        double* scale;
        const char* text;
    };
    const Case cases[] = {
        {nullptr, img.get(), shift, &angle, &scale, "missing registration input"},
        {img.get(), nullptr, shift, &angle, &scale, "missing registration input"},
        {img.get(), img.get(), nullptr, &angle, &scale, "missing registration input"},
        {img.get(), img.get(), shift, nullptr, &scale, "missing registration input"},
        {img.get(), img.get(), shift, &angle, nullptr, "missing registration input"},
        {&bad, img.get(), shift, &angle, &scale, "invalid image input"},
        {img.get(), &bad, shift, &angle, &scale, "invalid image input"},
    };
    for (const Case& c : cases) {
        ImageResult out;
        EXPECT_EQ(orvo_phase_register_image(c.reference, c.moving, out.get(), c.shift, c.angle, c.scale), -1);
        EXPECT_EQ(out.message(), c.text);
        EXPECT_EQ(out.rec.data, nullptr);
    }
    EXPECT_EQ(orvo_phase_register_image(img.get(), img.get(), nullptr, shift, &angle, &scale), -1);
    // Two planes reach OpenCV, whose own text is reported.
    InputImage two = planar_from_mat(cv::Mat(16, 16, CV_8UC2, cv::Scalar(1, 2)));
    ImageResult out;
    EXPECT_EQ(orvo_phase_register_image(two.get(), two.get(), out.get(), shift, &angle, &scale), -1);
    EXPECT_NE(out.message(), "");
    EXPECT_EQ(out.rec.data, nullptr);
}

// Tiny and odd inputs either register or fail with a text; nothing is left owned after a failure.
TEST(Registration, TinyAndOddInputsNeverCrash)
{
    const std::vector<cv::Mat> images = {
        cv::Mat(1, 1, CV_8UC1, cv::Scalar(7)),  random_mat(1, 9, CV_8UC3, 2),   random_mat(9, 1, CV_16UC1, 3),
        random_mat(3, 3, CV_32FC1, 4),          random_mat(17, 23, CV_8UC4, 5), random_mat(31, 29, CV_64FC3, 6),
        random_mat(12, 12, CV_8SC1, 7),
    };
    for (size_t i = 0; i < images.size(); ++i)
        for (size_t j = 0; j < images.size(); ++j) {
            InputImage r = planar_from_mat(images[i]), m = planar_from_mat(images[j]);
            ImageResult out;
            double shift[2], angle, scale;
            const int status = orvo_phase_register_image(r.get(), m.get(), out.get(), shift, &angle, &scale);
            if (status == 0) {
                EXPECT_EQ(out.rec.rows, images[i].rows) << i << " " << j;
                EXPECT_EQ(out.rec.cols, images[i].cols) << i << " " << j;
                EXPECT_EQ(out.rec.channels, images[j].channels()) << i << " " << j;
                EXPECT_TRUE(std::isfinite(angle) && std::isfinite(scale)) << i << " " << j;
            } else {
                EXPECT_EQ(status, -1);
                EXPECT_NE(out.message(), "") << i << " " << j;
                EXPECT_EQ(out.rec.data, nullptr);
            }
        }
}
