// Display windows: show an image, show one until a key is pressed, close windows.
#include "frame/frame.hpp"
#include "video/window_system.hpp"

#include <opencv2/highgui.hpp>

using orvo::Call;

namespace orvo {
namespace {

constexpr const char* no_window_system = "no window system is reachable for display windows";

}  // namespace
}  // namespace orvo

extern "C" {

ORVO_API int orvo_display_image(const orvo_image* image, const char* window_name, double* key_pressed,
                                char* error_text, int message_capacity)
{
    if (key_pressed) *key_pressed = 0;
    return orvo::failure_buffer_call(error_text, message_capacity, "unknown display failure", [&](Call& call) {
        if (!image) return call.fail("missing display image input");
        cv::Mat shown;  // B, G, R(, A): what the window expects
        if (!call.input(*image, shown)) return call.failed();
        if (orvo::current_ui_framework().empty()) return call.fail(orvo::no_window_system);
        cv::imshow(window_name ? window_name : "Display Window", shown);
        if (key_pressed) *key_pressed = cv::waitKey(1) < 0 ? 0.0 : -1.0;
        return 0;
    });
}

ORVO_API int orvo_inspect_image(const orvo_image* image, const char* window_name, char* error_text,
                                int message_capacity)
{
    return orvo::failure_buffer_call(error_text, message_capacity, "unknown inspect failure", [&](Call& call) {
        if (!image) return call.fail("missing inspect image input");
        cv::Mat shown;
        if (!call.input(*image, shown)) return call.failed();
        if (orvo::current_ui_framework().empty()) return call.fail(orvo::no_window_system);
        const char* title = window_name ? window_name : "Inspect Window";
        // Shown again every round, so a window closed with the mouse comes back until a key.
        do {
            cv::namedWindow(title, cv::WINDOW_NORMAL);
            cv::imshow(title, shown);
        } while (cv::waitKey(30) < 0);
        cv::destroyWindow(title);
        return 0;
    });
}

ORVO_API int orvo_close_display_windows(const char* window_name, char* error_text, int message_capacity)
{
    return orvo::failure_buffer_call(error_text, message_capacity, "unknown window close failure",
                                     [&](Call&) {
        if (orvo::current_ui_framework().empty()) return 0;  // no window can be open
        if (window_name)
            cv::destroyWindow(window_name);
        else
            cv::destroyAllWindows();
        return 0;
    });
}

}  // extern "C"
