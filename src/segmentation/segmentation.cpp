// Region segmentation with two result images per call: GrabCut from a rectangle, k-means colour
// clustering, SLICO superpixels and marker-based watershed.
#include "frame/frame.hpp"

#include <opencv2/imgproc.hpp>
#include <opencv2/ximgproc.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>

using orvo::Call;

namespace {

// A rectangle value rounded half away from zero and held to the int range; NaN gives false.
bool rounded_int(double value, int64_t* out)
{
    if (std::isnan(value)) return false;
    const double r = std::round(value);
    *out = r <= static_cast<double>(INT_MIN) ? INT_MIN : r >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int64_t>(r);
    return true;
}

// The caller's rectangle (x, y, width, height) clipped to the image, in 64 bits so that no
// corner overflows; an empty intersection is 0 x 0. False when a value is NaN.
bool clipped_rect(const double* rect, int rows, int cols, cv::Rect* clipped)
{
    int64_t x, y, w, h;
    if (!rounded_int(rect[0], &x) || !rounded_int(rect[1], &y) || !rounded_int(rect[2], &w) ||
        !rounded_int(rect[3], &h))
        return false;
    *clipped = cv::Rect();
    if (w <= 0 || h <= 0) return true;
    const int64_t x0 = std::max<int64_t>(x, 0), y0 = std::max<int64_t>(y, 0);
    const int64_t x1 = std::min<int64_t>(x + w, cols), y1 = std::min<int64_t>(y + h, rows);
    if (x1 <= x0 || y1 <= y0) return true;
    *clipped = cv::Rect(static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0), static_cast<int>(y1 - y0));
    return true;
}

// Equal size, type and bytes.
bool same_bytes(const cv::Mat& a, const cv::Mat& b)
{
    return a.size() == b.size() && a.type() == b.type() && a.isContinuous() && b.isContinuous() &&
           std::memcmp(a.data, b.data, a.total() * a.elemSize()) == 0;
}

// Every SLIC iteration walks the whole image; counts past this are typing slips.
constexpr int superpixel_iteration_limit = 1000;

// 128-bit products for the colour generator's modular arithmetic.
__extension__ typedef unsigned __int128 wide_uint;

// The watershed colour table: colour m (1-based) takes draws 3m - 2, 3m - 1 and 3m of a
// multiply-with-carry generator (multiplier 4164903690, base 2^32) on a 64-bit state seeded
// with 12345, each draw the low 8 bits of the new state. Such a generator is a multiplicative
// congruential one in disguise: its state after n steps is seed x a^n modulo a x 2^32 - 1, so
// any colour is found in log(m) steps, and the table holds only the markers that occur.
class WatershedColours {
public:
    // OpenCV channel order (d3, d2, d1).
    cv::Vec3b operator()(int m)
    {
        const auto found = cache_.find(m);
        if (found != cache_.end()) return found->second;
        wide_uint y = state_after(3 * (static_cast<uint64_t>(m) - 1) + 1);
        const uint8_t d1 = static_cast<uint8_t>(y & 0xffu);
        y = y * multiplier % modulus;
        const uint8_t d2 = static_cast<uint8_t>(y & 0xffu);
        y = y * multiplier % modulus;
        const uint8_t d3 = static_cast<uint8_t>(y & 0xffu);
        const cv::Vec3b colour(d3, d2, d1);
        cache_.emplace(m, colour);
        return colour;
    }

private:
    static constexpr uint64_t multiplier = 4164903690u;
    static constexpr uint64_t modulus = multiplier * (uint64_t(1) << 32) - 1;

    static wide_uint state_after(uint64_t steps)
    {
        wide_uint result = 12345, base = multiplier;
        for (; steps; steps >>= 1) {
            if (steps & 1) result = result * base % modulus;
            base = base * base % modulus;
        }
        return result;
    }

    std::map<int, cv::Vec3b> cache_;
};

}  // namespace

extern "C" {

ORVO_API int orvo_grabcut_image(const orvo_image* image, const double* rect, int iterations, orvo_image* mask_out,
                                orvo_image* segmented_out)
{
    return orvo::records_call(
        "unknown grabcut failure",
        [&](Call& call) {
            if (!image || !rect || iterations <= 0)
                return call.fail("grabcut requires an image, rectangle, and positive iteration count");
            cv::Mat src;
            if (!call.input(*image, src)) return call.failed();
            if (src.depth() != CV_8U || (src.channels() != 3 && src.channels() != 4))
                return call.fail("grabcut requires an 8-bit RGB image");
            if (src.channels() == 4) cv::cvtColor(src, src, cv::COLOR_BGRA2BGR);
            cv::Rect area;
            if (!clipped_rect(rect, src.rows, src.cols, &area) || area.width < 2 || area.height < 2)
                return call.fail("grabcut rectangle must overlap the image with at least 2 pixels in each direction");

            cv::Mat mask(src.rows, src.cols, CV_8UC1, cv::Scalar(0));
            cv::Mat background_model, foreground_model;
            // One iteration at a time (OpenCV rebuilds the same models from the matrices it hands
            // back): once an iteration leaves the mask and both models as they were, every later
            // one would too, and the rest are skipped.
            cv::grabCut(src, mask, area, background_model, foreground_model, 1, cv::GC_INIT_WITH_RECT);
            for (int done = 1; done < iterations; ++done) {
                const cv::Mat mask_before = mask.clone(), background_before = background_model.clone(),
                              foreground_before = foreground_model.clone();
                cv::grabCut(src, mask, area, background_model, foreground_model, 1, cv::GC_EVAL);
                if (same_bytes(mask, mask_before) && same_bytes(background_model, background_before) &&
                    same_bytes(foreground_model, foreground_before))
                    break;
            }
            const cv::Mat fg = (mask == cv::GC_FGD) | (mask == cv::GC_PR_FGD);

            cv::Mat mask_result = cv::Mat::zeros(src.rows, src.cols, CV_8UC1);
            mask_result.setTo(1, fg);
            cv::Mat segmented = cv::Mat::zeros(src.size(), src.type());
            src.copyTo(segmented, fg);
            if (!call.to_image_keep_depth(mask_result, mask_out, "could not convert grabcut output")) return call.failed();
            return call.output_keep_depth(segmented, segmented_out, "could not convert grabcut output");
        },
        mask_out, segmented_out);
}

ORVO_API int orvo_kmeans_image(const orvo_image* image, int clusters, orvo_image* labels_out, orvo_image* centers_out)
{
    return orvo::records_call(
        "unknown k-means failure",
        [&](Call& call) {
            if (!image || clusters < 2) return call.fail("k-means requires an image and at least two clusters");
            cv::Mat src;
            if (!call.input(*image, src)) return call.failed();
            if (src.empty() || src.channels() > 4) return call.fail("unsupported image channel count");
            const uint64_t pixels = static_cast<uint64_t>(src.rows) * static_cast<uint64_t>(src.cols);
            if (pixels > static_cast<uint64_t>(INT_MAX)) return call.fail("image too large for k-means");

            cv::Mat values;
            src.convertTo(values, CV_32F);
            const cv::Mat samples = values.reshape(1, static_cast<int>(pixels));
            cv::Mat labels, centers;
            cv::kmeans(samples, clusters, labels, cv::TermCriteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 100, 0.1),
                       3, cv::KMEANS_PP_CENTERS, centers);

            cv::Mat label_image, centre_rows;
            labels.reshape(1, src.rows).convertTo(label_image, CV_64F);
            cv::add(label_image, cv::Scalar(1), label_image);
            centers.convertTo(centre_rows, CV_64F);
            if (!call.to_image_keep_depth(label_image, labels_out, "could not convert k-means output"))
                return call.failed();
            return call.output_keep_depth(centre_rows, centers_out, "could not convert k-means output");
        },
        labels_out, centers_out);
}

ORVO_API int orvo_superpixels_image(const orvo_image* image, int region_size, double ruler, int iterations,
                                    orvo_image* labels_out, orvo_image* contour_out)
{
    return orvo::records_call(
        "unknown superpixel failure",
        [&](Call& call) {
            if (!image || region_size < 2 || !(ruler > 0) || iterations < 1)
                return call.fail("superpixels require positive region size, ruler, and iteration count");
            if (iterations > superpixel_iteration_limit) return call.fail("superpixel iterations must be at most 1000");
            cv::Mat src;
            if (!call.input(*image, src)) return call.failed();
            if (src.depth() != CV_8U || (src.channels() != 1 && src.channels() != 3))
                return call.fail("superpixels require an 8-bit grayscale or RGB image");
            // OpenCV's SLIC lays no seed along a side shorter than half the region size and then
            // reads outside its seed grid.
            if (static_cast<int64_t>(region_size) >= 2 * static_cast<int64_t>(std::min(src.rows, src.cols)))
                return call.fail("superpixel region size must be less than twice the smaller image side");
            if (src.channels() == 1) cv::cvtColor(src, src, cv::COLOR_GRAY2BGR);

            cv::Ptr<cv::ximgproc::SuperpixelSLIC> slic =
                cv::ximgproc::createSuperpixelSLIC(src, cv::ximgproc::SLICO, region_size, static_cast<float>(ruler));
            slic->iterate(iterations);
            cv::Mat labels, contour_mask, label_image;
            slic->getLabels(labels);
            slic->getLabelContourMask(contour_mask, false);
            labels.convertTo(label_image, CV_64F);
            if (!call.to_image_keep_depth(label_image, labels_out, "could not convert superpixel output"))
                return call.failed();
            return call.output_keep_depth(contour_mask, contour_out, "could not convert superpixel output");
        },
        labels_out, contour_out);
}

ORVO_API int orvo_watershed_image(const orvo_image* image, const orvo_image* markers, int object_count,
                                  orvo_image* color_out, orvo_image* markers_out)
{
    return orvo::records_call(
        "unknown watershed failure",
        [&](Call& call) {
            if (!image || !markers) return call.fail("missing watershed input");
            if (object_count < 0) return call.fail("object count must be non-negative");
            call.single_threaded();
            cv::Mat src, seeds;
            if (!call.input(*image, src) || !call.input(*markers, seeds)) return call.failed();
            if (src.depth() != CV_8U || src.channels() != 3) return call.fail("watershed requires an 8-bit RGB image");
            if (seeds.channels() != 1 || seeds.rows != src.rows || seeds.cols != src.cols)
                return call.fail("watershed markers must be a single-channel image with the same size as the source");

            cv::Mat flooded;
            seeds.convertTo(flooded, CV_32S);
            cv::watershed(src, flooded);

            // Only the colours of markers that occur are computed, so a huge object count or
            // marker value costs nothing.
            WatershedColours colours;
            cv::Mat coloured = cv::Mat::zeros(src.rows, src.cols, CV_8UC3);
            for (int r = 0; r < flooded.rows; ++r) {
                const int* m = flooded.ptr<int>(r);
                cv::Vec3b* pixel = coloured.ptr<cv::Vec3b>(r);
                for (int c = 0; c < flooded.cols; ++c)
                    if (m[c] >= 1 && m[c] <= object_count) pixel[c] = colours(m[c]);
            }
            if (!call.to_image_keep_depth(coloured, color_out, "could not convert watershed color output"))
                return call.failed();
            // This one text goes into the marker result's own message.
            if (!orvo::image_from_mat_keep_depth(flooded, markers_out)) {
                if (markers_out->message[0] == '\0')
                    orvo::copy_message(markers_out->message, "could not convert watershed marker output");
                return call.failed();
            }
            return 0;
        },
        color_out, markers_out);
}

}  // extern "C"
