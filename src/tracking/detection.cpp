// Cascade classifier object detection; rectangles as a 4 x n matrix.
#include "frame/numbers.hpp"
#include "tracking/prepare.hpp"

#include <opencv2/objdetect.hpp>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <vector>

using orvo::Call;

namespace {

// OpenCV's scale loop stops once the scaled image no longer holds the classifier's window. A
// factor whose enlarged window passes the int range first (1e8 with a 24-pixel window, or an
// infinite one) never stops it: OpenCV keeps adding scales until memory runs out. A factor just
// above 1 stops it only after millions of scales, each a resized copy of the image. Factors of
// 1 or less and NaN are left to OpenCV, which refuses them.
constexpr int scale_limit = 10000;

enum class ScaleLoop { ends, never_ends, too_many_scales };

ScaleLoop scale_loop(double scale_factor, cv::Size window, cv::Size image)
{
    if (!(scale_factor > 1)) return ScaleLoop::ends;
    double factor = 1;
    for (int step = 0; step <= scale_limit; ++step, factor *= scale_factor) {
        if (window.width * factor > INT_MAX || window.height * factor > INT_MAX) return ScaleLoop::never_ends;
        if (image.width / factor - window.width <= 0 || image.height / factor - window.height <= 0) return ScaleLoop::ends;
    }
    return ScaleLoop::too_many_scales;
}

}  // namespace

extern "C" {

ORVO_API int orvo_detect_objects(const orvo_image* image, const char* cascade_file, double scale_factor,
                                 int min_neighbors, const double* min_size, const double* max_size, orvo_matrix* out)
{
    return orvo::record_call(out, "unknown object detection failure", [&](Call& call) {
        if (!image || !cascade_file || !min_size || !max_size) return call.fail("missing object detection input");
        cv::Mat gray;
        if (!orvo::prepare_detection_image(call, *image, gray)) return call.failed();
        cv::CascadeClassifier classifier;
        if (!classifier.load(cascade_file)) return call.fail("could not load cascade classifier");
        const ScaleLoop loop = scale_loop(scale_factor, classifier.getOriginalWindowSize(), gray.size());
        if (loop == ScaleLoop::never_ends) return call.fail("object detection scale factor is too large");
        if (loop == ScaleLoop::too_many_scales)
            return call.fail("object detection scale factor is too close to 1 (more than 10000 scales)");
        const cv::Size smallest(std::max(0, orvo::round_to_int(min_size[0])), std::max(0, orvo::round_to_int(min_size[1])));
        const cv::Size largest(std::max(0, orvo::round_to_int(max_size[0])), std::max(0, orvo::round_to_int(max_size[1])));
        std::vector<cv::Rect> rectangles;
        classifier.detectMultiScale(gray, rectangles, scale_factor, min_neighbors, 0, smallest, largest);
        const int n = static_cast<int>(rectangles.size());
        out->rows = 4;
        out->cols = n;
        if (n <= 0) return 0;
        double* data = call.new_matrix(out, 4, n);
        if (!data) return call.failed();
        for (int i = 0; i < n; ++i) {
            const cv::Rect& r = rectangles[static_cast<size_t>(i)];
            data[4 * i] = r.x;
            data[4 * i + 1] = r.y;
            data[4 * i + 2] = r.width;
            data[4 * i + 3] = r.height;
        }
        return 0;
    });
}

ORVO_API void orvo_free_rect_matrix(orvo_matrix* m)
{
    if (!m) return;
    orvo_free_double_matrix(m);
    m->message[0] = '\0';
}

}  // extern "C"
