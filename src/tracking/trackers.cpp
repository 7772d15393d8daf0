// Single-object trackers kept alive between calls in three process-wide slots.
#include "frame/numbers.hpp"
#include "tracking/prepare.hpp"

#include <opencv2/tracking.hpp>
#include <opencv2/tracking/tracking_legacy.hpp>
#include <opencv2/video/tracking.hpp>

#include <array>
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
