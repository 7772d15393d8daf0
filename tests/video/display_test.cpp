// Display windows, under a private X server and without any window system.
#include "video/window_system.hpp"
#include "video_support.hpp"

#include <opencv2/imgcodecs.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

using namespace orvo_test;

namespace {

constexpr const char* no_window_system = "no window system is reachable for display windows";

// Runs a command of the test's own making; its exit status.
int run(const std::string& command) { return std::system(command.c_str()); }

// Three vertical bands, red, green, blue from left to right, in the interface planes R, G, B.
cv::Mat bands_bgr()
{
    cv::Mat bgr(120, 240, CV_8UC3);
    bgr.colRange(0, 80).setTo(cv::Scalar(0, 0, 255));
    bgr.colRange(80, 160).setTo(cv::Scalar(0, 255, 0));
    bgr.colRange(160, 240).setTo(cv::Scalar(255, 0, 0));
    return bgr;
}

// The display's environment for the window back end: only DISPLAY decides.
void clear_window_environment()
{
    unsetenv("QT_QPA_PLATFORM");
    unsetenv("WAYLAND_DISPLAY");
}

// A private Xvfb on a display number it picks itself (-displayfd), local connections only.
class XServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const std::string fd = std::to_string(fds[1]);
        // -noreset: the server does not reset itself whenever its last client leaves
        const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-noreset", "-screen", "0",
                              "1920x1080x24", nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int spawned = posix_spawnp(&server_, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        ASSERT_EQ(spawned, 0) << "Xvfb is not installed";
        std::string number;
        char c = 0;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        ASSERT_FALSE(number.empty()) << "Xvfb did not start";
        display_ = ":" + number;
        setenv("DISPLAY", display_.c_str(), 1);
        clear_window_environment();
        // The server has announced its number; on a loaded machine it may still take a moment
        // before it accepts clients, so wait until the library's own check sees it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (orvo::current_ui_framework().empty()) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "Xvfb on " << display_ << " accepts no client";
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }

    void TearDown() override
    {
        orvo_close_display_windows(nullptr, nullptr, 0);
        if (server_ > 0) {
            kill(server_, SIGTERM);
            waitpid(server_, nullptr, 0);
        }
    }

    // The whole screen as B, G, R.
    cv::Mat screenshot(const std::string& name)
    {
        const std::string file = test_file(name + ".png");
        EXPECT_EQ(run("ffmpeg -loglevel error -y -f x11grab -video_size 1920x1080 -i " + display_ +
                      " -frames:v 1 '" + file + "'"), 0);
        return cv::imread(file, cv::IMREAD_COLOR);
    }

    // Whether a window of that exact title is mapped on the display.
    bool window_shown(const std::string& title)
    {
        return run("xdotool search --onlyvisible --name '^" + title + "$' > /dev/null 2>&1") == 0;
    }

    // The server handles each client's requests in its own time: on a busy machine a window
    // that was mapped or destroyed may take a moment to show so to another client.
    bool window_becomes(const std::string& title, bool shown)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (window_shown(title) != shown) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return true;
    }

    pid_t server_ = -1;
    std::string display_;
};

// Where each band's colour lies on the screen: pixel count and mean column.
struct Found {
    int pixels = 0;
    double column = 0;
};

Found find_colour(const cv::Mat& screen, const cv::Vec3b& bgr)
{
    Found f;
    double sum = 0;
    for (int r = 0; r < screen.rows; ++r)
        for (int c = 0; c < screen.cols; ++c)
            if (screen.at<cv::Vec3b>(r, c) == bgr) {
                ++f.pixels;
                sum += c;
            }
    if (f.pixels) f.column = sum / f.pixels;
    return f;
}

bool bands_on(const cv::Mat& screen)
{
    const int enough = 80 * 120 * 9 / 10;
    return !screen.empty() && find_colour(screen, cv::Vec3b(0, 0, 255)).pixels >= enough &&
           find_colour(screen, cv::Vec3b(0, 255, 0)).pixels >= enough &&
           find_colour(screen, cv::Vec3b(255, 0, 0)).pixels >= enough;
}

void expect_bands_on(const cv::Mat& screen)
{
    ASSERT_FALSE(screen.empty());
    const Found red = find_colour(screen, cv::Vec3b(0, 0, 255));
    const Found green = find_colour(screen, cv::Vec3b(0, 255, 0));
    const Found blue = find_colour(screen, cv::Vec3b(255, 0, 0));
    const int band = 80 * 120;
    EXPECT_GE(red.pixels, band * 9 / 10);
    EXPECT_GE(green.pixels, band * 9 / 10);
    EXPECT_GE(blue.pixels, band * 9 / 10);
    EXPECT_LT(red.column, green.column);
    EXPECT_LT(green.column, blue.column);
    EXPECT_NEAR(blue.column - red.column, 160, 8);
}

}  // namespace

TEST(DisplayWithoutWindowSystem, CallsFailWithATextAndTheProcessLives)
{
    clear_window_environment();
    InputImage image = planar_from_mat(bands_bgr());
    // No display at all, then a display that no server answers.
    for (const char* display : {static_cast<const char*>(nullptr), ":7391"}) {
        if (display)
            setenv("DISPLAY", display, 1);
        else
            unsetenv("DISPLAY");
        double key = 5;
        TextBuffer shown, inspected;
        EXPECT_EQ(orvo_display_image(image.get(), nullptr, &key, shown.text, sizeof shown.text), -1);
        EXPECT_EQ(shown.str(), no_window_system);
        EXPECT_EQ(key, 0.0);
        EXPECT_EQ(orvo_display_image(image.get(), "named", nullptr, nullptr, 0), -1);
        EXPECT_EQ(orvo_inspect_image(image.get(), nullptr, inspected.text, sizeof inspected.text), -1);
        EXPECT_EQ(inspected.str(), no_window_system);
        TextBuffer closed;
        EXPECT_EQ(orvo_close_display_windows(nullptr, closed.text, sizeof closed.text), 0);
        EXPECT_EQ(orvo_close_display_windows("named", closed.text, sizeof closed.text), 0);
        EXPECT_TRUE(closed.untouched());
    }
    // A platform that is not known to work here is refused; one that needs no display works
    // without one (windows drawn off screen).
    setenv("QT_QPA_PLATFORM", "eglfs", 1);
    TextBuffer unknown;
    EXPECT_EQ(orvo_display_image(image.get(), nullptr, nullptr, unknown.text, sizeof unknown.text), -1);
    EXPECT_EQ(unknown.str(), no_window_system);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    TextBuffer offscreen;
    double key = 5;
    EXPECT_EQ(orvo_display_image(image.get(), nullptr, &key, offscreen.text, sizeof offscreen.text), 0)
        << offscreen.str();
    EXPECT_EQ(key, 0.0);
    EXPECT_EQ(orvo_close_display_windows(nullptr, offscreen.text, sizeof offscreen.text), 0);
    EXPECT_TRUE(offscreen.untouched());
}

TEST(DisplayWithoutWindowSystem, InputIsCheckedFirst)
{
    clear_window_environment();
    unsetenv("DISPLAY");
    InputImage broken = planar_from_mat(bands_bgr());
    broken.record.rows = -1;
    struct Case {
        const orvo_image* image;
        const char* display_text;
        const char* inspect_text;
    };
    for (const Case& c : {Case{nullptr, "missing display image input", "missing inspect image input"},
                          Case{broken.get(), "invalid image input", "invalid image input"}}) {
        TextBuffer shown, inspected;
        double key = 3;
        EXPECT_EQ(orvo_display_image(c.image, nullptr, &key, shown.text, sizeof shown.text), -1);
        EXPECT_EQ(shown.str(), c.display_text);
        EXPECT_EQ(key, 0.0);
        EXPECT_EQ(orvo_inspect_image(c.image, nullptr, inspected.text, sizeof inspected.text), -1);
        EXPECT_EQ(inspected.str(), c.inspect_text);
    }
}

TEST_F(XServer, DisplayShowsTheImageInItsColoursAndCloseRemovesTheWindow)
{
    InputImage image = planar_from_mat(bands_bgr());
    double key = 5;
    TextBuffer error;
    // A few rounds of window events so the window is drawn.
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(orvo_display_image(image.get(), nullptr, &key, error.text, sizeof error.text), 0) << error.str();
    EXPECT_TRUE(error.untouched());
    EXPECT_EQ(key, 0.0);  // no key was pressed
    EXPECT_TRUE(window_becomes("Display Window", true));
    // Drawing happens as window events are processed: more rounds until the image is on screen.
    cv::Mat screen = screenshot("shown");
    for (int round = 0; round < 30 && !bands_on(screen); ++round) {
        for (int i = 0; i < 10; ++i) ASSERT_EQ(orvo_display_image(image.get(), nullptr, &key, nullptr, 0), 0);
        screen = screenshot("shown");
    }
    expect_bands_on(screen);
    EXPECT_EQ(key, 0.0);

    // A key pressed in the window is reported by the next call as -1, whichever key it was.
    ASSERT_EQ(run("xdotool search --onlyvisible --name '^Display Window$' windowfocus --sync key x > /dev/null 2>&1"),
              0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (key == 0.0 && std::chrono::steady_clock::now() < deadline)
        ASSERT_EQ(orvo_display_image(image.get(), nullptr, &key, nullptr, 0), 0);
    EXPECT_EQ(key, -1.0);
    ASSERT_EQ(orvo_display_image(image.get(), nullptr, &key, nullptr, 0), 0);
    EXPECT_EQ(key, 0.0);  // and only once

    ASSERT_EQ(orvo_close_display_windows("Display Window", error.text, sizeof error.text), 0) << error.str();
    EXPECT_TRUE(window_becomes("Display Window", false));
    const cv::Mat after = screenshot("closed");
    EXPECT_LT(find_colour(after, cv::Vec3b(0, 0, 255)).pixels, 100);
}

TEST_F(XServer, DisplayWithoutKeyOutputReturnsAtOnceAndCloseAllClosesEveryWindow)
{
    InputImage image = planar_from_mat(bands_bgr());
    InputImage grey = planar_from_mat(cv::Mat(50, 60, CV_8UC1, cv::Scalar(128)));
    TextBuffer error;
    // Before any window exists, closing all is harmless; closing one by name is refused by the
    // window back end, and its text is reported.
    EXPECT_EQ(orvo_close_display_windows(nullptr, error.text, sizeof error.text), 0) << error.str();
    TextBuffer refused;
    EXPECT_EQ(orvo_close_display_windows("never shown", refused.text, sizeof refused.text), -1);
    EXPECT_NE(refused.str().find("create a window"), std::string::npos) << refused.str();
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(orvo_display_image(image.get(), "first", nullptr, error.text, sizeof error.text), 0) << error.str();
    ASSERT_EQ(orvo_display_image(grey.get(), "second", nullptr, error.text, sizeof error.text), 0) << error.str();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    double key = 0;
    ASSERT_EQ(orvo_display_image(grey.get(), "second", &key, error.text, sizeof error.text), 0);
    EXPECT_TRUE(window_becomes("first", true));
    EXPECT_TRUE(window_becomes("second", true));
    // Once windows exist, a name that is not among them closes nothing and is no failure.
    EXPECT_EQ(orvo_close_display_windows("never shown", error.text, sizeof error.text), 0) << error.str();
    EXPECT_TRUE(window_shown("first"));
    ASSERT_EQ(orvo_close_display_windows(nullptr, error.text, sizeof error.text), 0) << error.str();
    EXPECT_TRUE(window_becomes("first", false));
    EXPECT_TRUE(window_becomes("second", false));
}

TEST_F(XServer, InspectBlocksUntilAKeyIsPressedInItsWindow)
{
    InputImage image = planar_from_mat(bands_bgr());
    std::atomic<bool> returned{false};
    std::atomic<bool> shown_before_key{false};
    // Another thread plays the user: waits for the window, looks at it, presses a key.
    std::thread user([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!returned && std::chrono::steady_clock::now() < deadline) {
            if (window_shown("Inspect Window")) {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                if (!returned) shown_before_key = true;
                run("xdotool search --onlyvisible --name '^Inspect Window$' windowfocus --sync key --clearmodifiers q"
                    " > /dev/null 2>&1");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    });
    TextBuffer error;
    const int status = orvo_inspect_image(image.get(), nullptr, error.text, sizeof error.text);
    returned = true;
    user.join();
    EXPECT_EQ(status, 0) << error.str();
    EXPECT_TRUE(shown_before_key);
    EXPECT_TRUE(window_becomes("Inspect Window", false));
}
