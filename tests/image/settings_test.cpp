// Which operations of binary analysis, enhancement and the two transforms put OpenCV into one
// thread with its optimised paths off, and when: after their parameter checks, never for the
// Radon and log-polar transforms.
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace orvo_test;

namespace {

// Checks whether a library call changes OpenCV's process-wide thread count and optimisation
// switch. Each case pairs one call with the status it must return and the settings it must leave,
// and expect_settings resets both settings, makes the call and reads them back. One test expects
// accepted calls to change the settings and calls with a refused parameter to leave them alone;
// the other expects two transforms to leave them alone even on success. The settings are global,
// so the cases have to run one after another.
struct SettingsCase {
    const char* name;
    std::function<int()> call;
    int status;          // expected return
    bool sets_settings;  // whether the call leaves OpenCV at one thread, optimised paths off
};

// Starts every case from several threads with optimised paths on and reports what the call left.
void expect_settings(const std::vector<SettingsCase>& cases)
{
    for (const SettingsCase& c : cases) {
        // Reset for every case, as a case that changes the settings would otherwise make the next
        // one look as if it had done so too.
        cv::setNumThreads(4);
        cv::setUseOptimized(true);
        // Read back instead of assuming 4, since the count OpenCV reports depends on its threading
        // backend.
        const int threads_before = cv::getNumThreads();
        // If the switch could not be turned on, finding it off after the call would prove nothing,
        // so the run stops here.
        ASSERT_TRUE(cv::useOptimized());
        EXPECT_EQ(c.call(), c.status) << c.name;
        if (c.sets_settings) {
            EXPECT_EQ(cv::getNumThreads(), 1) << c.name;
            EXPECT_FALSE(cv::useOptimized()) << c.name;
        } else {
            EXPECT_EQ(cv::getNumThreads(), threads_before) << c.name;
            EXPECT_TRUE(cv::useOptimized()) << c.name;
        }
    }
    // Later tests in the same process start from one thread with optimised paths off, whatever the
    // last case left.
    cv::setNumThreads(1);
    cv::setUseOptimized(false);
}

}  // namespace

TEST(OpenCvSettings, BinaryAndEnhancementSetThemAfterTheirParameterChecks)
{
    InputImage grey = planar_from_mat(random_mat(16, 16, CV_8UC1, 3));
    // The identity matrix marks the 16 diagonal pixels, so the inpainting case has something to
    // fill.
    InputImage mask = planar_from_mat(cv::Mat::eye(16, 16, CV_8UC1));
    // Turns a call that needs an output image into one without arguments. The image lives only for
    // that call, and f is captured by value because the parameter is gone by the time the case
    // runs.
    auto with_image = [](std::function<int(orvo_image*)> f) {
        return [f] {
            ImageResult out;
            return f(out.get());
        };
    };
    auto components = [&](int connectivity) {
        // connectivity is copied since it ends with the outer lambda, while grey is a local of the
        // test and can be used by reference.
        return [&, connectivity] {
            ImageResult labels;
            MatrixResult stats, centroids;
            int count = 0;
            return orvo_connected_components(grey.get(), connectivity, labels.get(), &count, stats.get(),
                                             centroids.get());
        };
    };
    double used = 0;
    // Each refused case differs from an accepted one in a single argument, such as connectivity 6
    // for 8 or denoising window 4 for 3, so the -1 and the untouched settings can be put down to
    // that argument.
    const std::vector<SettingsCase> cases = {
        {"threshold", with_image([&](orvo_image* o) { return orvo_threshold_image(grey.get(), 9, 255, 0, o, &used); }),
         0, true},
        {"threshold bad mode", with_image([&](orvo_image* o) { return orvo_threshold_image(grey.get(), 9, 255, 9, o, &used); }),
         -1, false},
        {"threshold bad max", with_image([&](orvo_image* o) { return orvo_threshold_image(grey.get(), 9, 256, 0, o, &used); }),
         -1, false},
        {"distance l1", with_image([&](orvo_image* o) { return orvo_distance_l1_image(grey.get(), o); }), 0, true},
        {"distance", with_image([&](orvo_image* o) { return orvo_distance_transform_image(grey.get(), 2, o); }), 0, true},
        {"distance bad method", with_image([&](orvo_image* o) { return orvo_distance_transform_image(grey.get(), 0, o); }),
         -1, false},
        {"fill", with_image([&](orvo_image* o) { return orvo_fill_binary_image(grey.get(), o); }), 0, true},
        {"label", with_image([&](orvo_image* o) { return orvo_label_binary_image(grey.get(), o); }), 0, true},
        {"connected components", components(8), 0, true},
        {"connected components bad connectivity", components(6), -1, false},
        {"clahe", with_image([&](orvo_image* o) { return orvo_clahe_image(grey.get(), 2.0, o); }), 0, true},
        {"dct", with_image([&](orvo_image* o) { return orvo_dct_image(grey.get(), 0, o); }), 0, true},
        {"denoise", with_image([&](orvo_image* o) { return orvo_denoise_image(grey.get(), 3, 3, 3, 5, o); }), 0, true},
        {"denoise bad strength", with_image([&](orvo_image* o) { return orvo_denoise_image(grey.get(), 0, 3, 3, 5, o); }),
         -1, false},
        {"denoise bad window", with_image([&](orvo_image* o) { return orvo_denoise_image(grey.get(), 3, 3, 4, 5, o); }),
         -1, false},
        {"inpaint", with_image([&](orvo_image* o) { return orvo_inpaint_image(grey.get(), mask.get(), 2, 1, o); }), 0,
         true},
        {"inpaint bad method", with_image([&](orvo_image* o) { return orvo_inpaint_image(grey.get(), mask.get(), 2, 2, o); }),
         -1, false},
    };
    expect_settings(cases);
}

TEST(OpenCvSettings, RadonAndLogPolarLeaveThemAlone)
{
    InputImage rgb = planar_from_mat(random_mat(12, 10, CV_8UC3, 4));
    // 30 values because the transform below is told 5 rows and 6 columns; the two have to change
    // together.
    const std::vector<double> pixels(30, 1.0);
    const double angles[] = {0.0, 45.0};
    const std::vector<SettingsCase> cases = {
        {"log-polar",
         [&] {
             ImageResult out;
             return orvo_log_polar(rgb.get(), 4.0, out.get());
         },
         0, false},
        {"radon",
         [&] {
             orvo_radon_result out;
             const int status = orvo_radon_transform(pixels.data(), 5, 6, angles, 2, &out);
             // The record is released within the case, so the settings are read after both the
             // transform and the release.
             orvo_free_radon_result(&out);
             return status;
         },
         0, false},
    };
    expect_settings(cases);
}
