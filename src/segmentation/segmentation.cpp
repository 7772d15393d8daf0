// Region segmentation with two result images per call: GrabCut from a rectangle, k-means colour
// clustering, SLICO superpixels and marker-based watershed.
#include "frame/frame.hpp"

#include <opencv2/imgproc.hpp>
#include <opencv2/ximgproc.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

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

// The watershed colour table's generator: a multiply-with-carry step on a 64-bit state seeded
// with 12345, each draw taking the low 8 bits of the new state.
class ColourDraws {
public:
    uint8_t next()
    {
        state_ = (state_ & 0xffffffffu) * 4164903690u + (state_ >> 32);
        return static_cast<uint8_t>(state_ & 0xffu);
    }

private:
    uint64_t state_ = 12345;
};

// Colour m (1-based) at index m - 1, in OpenCV channel order (d3, d2, d1).
std::vector<cv::Vec3b> watershed_colours(int object_count)
{
    std::vector<cv::Vec3b> colours;
    colours.reserve(static_cast<size_t>(object_count));
    ColourDraws draws;
    for (int m = 0; m < object_count; ++m) {
        const uint8_t d1 = draws.next(), d2 = draws.next(), d3 = draws.next();
        colours.emplace_back(d3, d2, d1);
    }
    return colours;
}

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
            cv::grabCut(src, mask, area, background_model, foreground_model, iterations, cv::GC_INIT_WITH_RECT);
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

            // Only the colours of markers that occur are drawn, so a huge object count costs nothing.
            double highest = 0;
            cv::minMaxLoc(flooded, nullptr, &highest);
            const std::vector<cv::Vec3b> colours =
                watershed_colours(static_cast<int>(std::min<double>(object_count, std::max(highest, 0.0))));
            const int coloured_count = static_cast<int>(colours.size());
            cv::Mat coloured = cv::Mat::zeros(src.rows, src.cols, CV_8UC3);
            for (int r = 0; r < flooded.rows; ++r) {
                const int* m = flooded.ptr<int>(r);
                cv::Vec3b* pixel = coloured.ptr<cv::Vec3b>(r);
                for (int c = 0; c < flooded.cols; ++c)
                    if (m[c] >= 1 && m[c] <= coloured_count) pixel[c] = colours[static_cast<size_t>(m[c] - 1)];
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
