// Single-object trackers kept alive between calls in three process-wide slots.
#include "frame/numbers.hpp"
#include "tracking/prepare.hpp"

#include <opencv2/tracking.hpp>
#include <opencv2/tracking/tracking_legacy.hpp>
#include <opencv2/video/tracking.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <climits>
#include <cstdint>
#include <cstdlib>

namespace orvo {
namespace {

// Built when the library is loaded, destroyed (releasing the trackers) when it is unloaded.
std::array<cv::Ptr<cv::Tracker>, 3> tracker_slots;

cv::Ptr<cv::Tracker> create_tracker(int tracker_type)
{
    namespace legacy = cv::legacy::tracking;
    switch (tracker_type) {
    case 1:
        return cv::tracking::TrackerCSRT::create(cv::tracking::TrackerCSRT::Params());
    case 2:
        return cv::tracking::TrackerKCF::create(cv::tracking::TrackerKCF::Params());
    case 3:
        return legacy::upgradeTrackingAPI(legacy::TrackerBoosting::create());
    case 4:
        return cv::TrackerMIL::create(cv::TrackerMIL::Params());
    case 5:
        return legacy::upgradeTrackingAPI(legacy::TrackerTLD::create());
    case 6:
        return legacy::upgradeTrackingAPI(legacy::TrackerMedianFlow::create());
    case 7:
        return legacy::upgradeTrackingAPI(legacy::TrackerMOSSE::create());
    default:
        return {};
    }
}

// Boosting and MIL describe the box with random Haar features drawn until one fits: a two-,
// three- or four-rectangle feature of 2 x 1, 1 x 2, 4 x 1, 1 x 4 or 2 x 2 equal cells that lies
// inside the box with a free last row and column and covers at least 9 pixels. In a box where
// no such feature fits, OpenCV draws forever.
bool haar_feature_fits(int width, int height)
{
    static const int factors[][2] = {{2, 1}, {1, 2}, {4, 1}, {1, 4}, {2, 2}};  // rows, cols of cells
    for (const auto& f : factors) {
        const int64_t cell_rows = (static_cast<int64_t>(height) - 1) / f[0];
        const int64_t cell_cols = (static_cast<int64_t>(width) - 1) / f[1];
        if (cell_rows >= 1 && cell_cols >= 1 && cell_rows * f[0] * cell_cols * f[1] >= 9) return true;
    }
    return false;
}

// TLD scales the frame so that the box's smaller side is at least 20 pixels, then scans windows
// of the box's shape at steps of 1.2 whose smaller side is at least 20. It needs two such window
// sizes inside the frame and a window that overlaps the box by less than a fifth (a negative
// example); without them it crashes or searches without end (a box covering most of a small
// frame).
bool tld_has_room(const cv::Rect& box, cv::Size frame)
{
    const double smaller = std::min(box.width, box.height);
    const double scale = smaller < 20 ? 20 / smaller : 1.0;
    const double frame_w = frame.width * scale, frame_h = frame.height * scale;
    const cv::Rect2d target(box.x * scale, box.y * scale, box.width * scale, box.height * scale);
    int sizes = 0;
    bool negative = false;
    for (int k = -64; k <= 64; ++k) {
        const double f = std::pow(1.2, k);
        const double w = target.width * f, h = target.height * f;
        if (std::min(w, h) < 20 || w > frame_w || h > frame_h) continue;
        ++sizes;
        for (double x : {0.0, frame_w - w})
            for (double y : {0.0, frame_h - h}) {
                const cv::Rect2d window(x, y, w, h);
                const double common = (window & target).area();
                if (common / (window.area() + target.area() - common) < 0.2) negative = true;
            }
    }
    return sizes >= 2 && negative;
}

}  // namespace
}  // namespace orvo

using orvo::Call;

extern "C" {

ORVO_API int orvo_tracker_init(const orvo_image* image, const double* bbox, int tracker_type, int* handle,
                               char* error_text, int message_capacity)
{
    if (handle) *handle = -1;
    return orvo::failure_buffer_call(error_text, message_capacity, "unknown tracker initialization failure",
                                     [&](Call& call) {
        if (!image || !bbox || !handle) return call.fail("missing tracker initialization input");
        cv::Mat frame;
        if (!orvo::prepare_tracker_image(call, *image, frame)) return call.failed();
        int slot = 0;
        while (slot < 3 && orvo::tracker_slots[static_cast<size_t>(slot)]) ++slot;
        if (slot == 3) return call.fail("too many trackers loaded");
        cv::Ptr<cv::Tracker> tracker = orvo::create_tracker(tracker_type);
        if (!tracker) return call.fail("unsupported tracker type");
        const cv::Rect box(orvo::round_to_int(bbox[0]), orvo::round_to_int(bbox[1]), orvo::round_to_int(bbox[2]),
                           orvo::round_to_int(bbox[3]));
        if (box.width <= 0 || box.height <= 0)
            return call.fail("tracker bounding box must have positive width and height");
        // A box that misses the frame entirely, or whose far corner lies beyond the int range, makes
        // OpenCV's trackers read outside the frame.
        const int64_t right = static_cast<int64_t>(box.x) + box.width, bottom = static_cast<int64_t>(box.y) + box.height;
        if (right > INT_MAX || bottom > INT_MAX) return call.fail("tracker bounding box is too large");
        if (right <= 0 || bottom <= 0 || box.x >= frame.cols || box.y >= frame.rows)
            return call.fail("tracker bounding box must overlap the image");
        // The trackers size their models and search regions from the box: a box beyond the frame
        // in both extent and place asks for blocks no frame needs.
        if (box.width > frame.cols || box.height > frame.rows)
            return call.fail("tracker bounding box must not be larger than the image");
        if ((tracker_type == 3 || tracker_type == 4) && !orvo::haar_feature_fits(box.width, box.height))
            return call.fail("tracker bounding box is too small for the Boosting and MIL trackers");
        if (tracker_type == 5 && !orvo::tld_has_room(box, frame.size()))
            return call.fail("tracker bounding box leaves the TLD tracker no room in the image");
        tracker->init(frame, box);
        orvo::tracker_slots[static_cast<size_t>(slot)] = tracker;
        *handle = slot + 1;
        return 0;
    });
}

ORVO_API int orvo_tracker_update(int handle, const orvo_image* image, orvo_matrix* out)
{
    return orvo::record_call(out, "unknown tracker update failure", [&](Call& call) {
        if (!image) return call.fail("missing tracker update image input");
        if (handle < 1 || handle > 3 || !orvo::tracker_slots[static_cast<size_t>(handle - 1)])
            return call.fail("could not load tracker");
        cv::Mat frame;
        if (!orvo::prepare_tracker_image(call, *image, frame)) return call.failed();
        cv::Rect box(0, 0, 0, 0);
        orvo::tracker_slots[static_cast<size_t>(handle - 1)]->update(frame, box);  // found or lost: the box stands
        double* data = call.new_matrix(out, 4, 1);
        if (!data) return call.failed();
        data[0] = box.x;
        data[1] = box.y;
        data[2] = box.width;
        data[3] = box.height;
        return 0;
    });
}

ORVO_API void orvo_tracker_unload_all(void)
{
    for (auto& slot : orvo::tracker_slots) {
        try {
            slot.reset();
        } catch (...) {
            // a tracker's destructor must not take the caller down
        }
    }
}

}  // extern "C"
