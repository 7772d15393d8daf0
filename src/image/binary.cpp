// Binary image analysis and thresholding: threshold, distance transforms, hole filling,
// labelling and connected components with statistics.
#include "frame/frame.hpp"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <vector>

using orvo::Call;

namespace {

// One-plane input of any depth read as a mask: 255 where the element is nonzero (negative
// values and NaN included), 0 elsewhere.
bool binarize_image(Call& call, const orvo_image& image, cv::Mat& bin)
{
    cv::Mat src;
    if (!call.input(image, src)) return false;
    if (src.channels() != 1) {
        call.report("binary analysis requires a single-channel image");
        return false;
    }
    // An 8-bit input is our own copy and already the mask's type: it becomes the mask in place.
    cv::compare(src, cv::Scalar::all(0), src.depth() == CV_8U ? src : bin, cv::CMP_NE);
    if (src.depth() == CV_8U) bin = src;
    return true;
}

// A rows x cols matrix result of zeroed doubles with at least one element, so that an empty
// result still owns a block. "out of memory" on failure; released if the call fails later.
double* zeroed_matrix(Call& call, orvo_matrix* out, int rows, int cols)
{
    uint64_t count = 0, bytes = 0;
    if (!orvo::checked_product({static_cast<uint64_t>(rows), static_cast<uint64_t>(cols)}, &count) ||
        !orvo::checked_mul(std::max<uint64_t>(count, 1), sizeof(double), &bytes)) {
        call.report("out of memory");
        return nullptr;
    }
    void* block = call.allocate(bytes);
    if (!block) return nullptr;
    std::memset(block, 0, static_cast<size_t>(bytes));
    call.release_on_failure(out);
    out->rows = rows;
    out->cols = cols;
    out->data = static_cast<double*>(block);
    return out->data;
}

// The mark of the background reached from outside the image (any value but 0 and 255).
constexpr int outside = 128;

bool is_threshold_mode(int mode)
{
    switch (mode) {
    case cv::THRESH_BINARY:
    case cv::THRESH_BINARY_INV:
    case cv::THRESH_TRUNC:
    case cv::THRESH_TOZERO:
    case cv::THRESH_TOZERO_INV:
    case cv::THRESH_OTSU:
    case cv::THRESH_TRIANGLE:
        return true;
    default:
        return false;
    }
}

// The statistics of labels 1 .. count of a row-major int32 label matrix (values 0 .. count),
// written column-major into `stats` (count x 5: left, top, width, height, area; the corners
// 1-based) and `centroids` (count x 2: column, row, 1-based). The labels are read once, run by
// run along each row, so a run of one label costs one update however long it is. The values are
// those of OpenCV's statistics: integer bounds and areas, and centroids as the 64-bit integer
// sums of the coordinates divided by the area.
bool component_statistics(Call& call, const cv::Mat& labels, int count, double* stats, double* centroids)
{
    struct Component {
        int left, right, top, bottom;
        uint64_t area, sum_x, sum_y;
    };
    auto table = orvo::allocate_array<Component>(static_cast<uint64_t>(count) + 1);
    if (!table) {
        call.report("out of memory");
        return false;
    }
    Component* components = table.get();
    for (int i = 0; i <= count; ++i) components[i] = Component{labels.cols, -1, labels.rows, -1, 0, 0, 0};
    const int cols = labels.cols;
    for (int r = 0; r < labels.rows; ++r) {
        const int32_t* row = labels.ptr<int32_t>(r);
        int c = 0;
        while (c < cols) {
            const int32_t label = row[c];
            int end = c + 1;
            while (end < cols && row[end] == label) ++end;
            if (label > 0) {
                Component& k = components[label];
                const uint64_t length = static_cast<uint64_t>(end - c);
                // Rows arrive in order: the first run of a label is on its top row.
                if (k.area == 0) k.top = r;
                k.bottom = r;
                k.left = std::min(k.left, c);
                k.right = std::max(k.right, end - 1);
                k.area += length;
                // c + (c + 1) + ... + (end - 1); the product is always even.
                k.sum_x += length * static_cast<uint64_t>(c + end - 1) / 2;
                k.sum_y += length * static_cast<uint64_t>(r);
            }
            c = end;
        }
    }
    const size_t rows = static_cast<size_t>(count);
    for (int i = 0; i < count; ++i) {
        const Component& k = components[i + 1];
        const double area = static_cast<double>(k.area);
        stats[0 * rows + i] = k.left + 1.0;
        stats[1 * rows + i] = k.top + 1.0;
        stats[2 * rows + i] = k.right - k.left + 1;
        stats[3 * rows + i] = k.bottom - k.top + 1;
        stats[4 * rows + i] = area;
        centroids[0 * rows + i] = static_cast<double>(k.sum_x) / area + 1.0;
        centroids[1 * rows + i] = static_cast<double>(k.sum_y) / area + 1.0;
    }
    return true;
}

// "connectivity must be 4 or 8" unless it is; the binary operations' neighbourhood check.
bool planar_connectivity(Call& call, int connectivity)
{
    if (connectivity == 4 || connectivity == 8) return true;
    call.report("connectivity must be 4 or 8");
    return false;
}

}  // namespace

extern "C" {

ORVO_API int orvo_threshold_image(const orvo_image* image, double threshold, double max_value, int mode,
                                  orvo_image* out, double* used_threshold)
{
    if (!out || !used_threshold) return -1;
    *used_threshold = 0.0;
    return orvo::record_call(out, "unknown threshold failure", [&](Call& call) {
        if (!image) return call.fail("missing threshold image input");
        if (!is_threshold_mode(mode)) return call.fail("unsupported threshold mode");
        if (max_value < 0 || max_value > 255) return call.fail("maximum threshold value must be in the range 0 to 255");
        call.single_threaded();
        cv::Mat src;
        if (!call.input(*image, src)) return call.failed();
        if (src.channels() != 1) return call.fail("thresholding requires a single-channel image");
        if (src.depth() != CV_8U) return call.fail("thresholding requires a uint8 image");
        cv::Mat dst;
        *used_threshold = cv::threshold(src, dst, threshold, max_value, mode);
        return call.output(dst, out, "could not convert threshold result");
    });
}

ORVO_API int orvo_distance_l1_image(const orvo_image* image, orvo_image* out)
{
    return orvo::record_call(out, "unknown distance transform failure", [&](Call& call) {
        if (!image) return call.fail("missing image input");
        call.single_threaded();
        cv::Mat bin;
        if (!binarize_image(call, *image, bin)) return call.failed();
        cv::Mat dst;
        cv::distanceTransform(bin, dst, cv::DIST_L1, 3, CV_32F);
        return call.output(dst, out, "could not convert distance result");
    });
}

ORVO_API int orvo_distance_transform_image(const orvo_image* image, int method, orvo_image* out)
{
    return orvo::record_call(out, "unknown distance transform failure", [&](Call& call) {
        if (!image) return call.fail("missing image input");
        if (method != cv::DIST_L1 && method != cv::DIST_L2 && method != cv::DIST_C)
            return call.fail("distance method must be 1, 2, or 3");
        call.single_threaded();
        cv::Mat bin;
        if (!binarize_image(call, *image, bin)) return call.failed();
        cv::Mat dst;
        cv::distanceTransform(bin, dst, method, 3, CV_32F);
        cv::normalize(dst, dst, 0, 1, cv::NORM_MINMAX, -1, cv::noArray());
        return call.output(dst, out, "could not convert distance transform result");
    });
}

ORVO_API int orvo_fill_binary_image(const orvo_image* image, orvo_image* out)
{
    return orvo::record_call(out, "unknown binary fill failure", [&](Call& call) {
        if (!image) return call.fail("missing image input");
        call.single_threaded();
        cv::Mat bin;
        if (!binarize_image(call, *image, bin)) return call.failed();
        // The foreground (8-connected) and every background region it encloses: the background
        // pixels that no 4-connected background path joins to the outside of the image. Drawing
        // each outer and hole boundary of findContours filled gives the same image, but costs
        // contours x points; one flood fill from a frame around the image is linear.
        cv::Mat framed;
        cv::copyMakeBorder(bin, framed, 1, 1, 1, 1, cv::BORDER_CONSTANT, cv::Scalar(0));
        cv::floodFill(framed, cv::Point(0, 0), cv::Scalar(outside), nullptr, cv::Scalar(0), cv::Scalar(0), 4);
        cv::Mat filled;
        cv::compare(framed(cv::Rect(1, 1, bin.cols, bin.rows)), cv::Scalar(outside), filled, cv::CMP_NE);
        return call.output(filled, out, "could not convert filled binary image");
    });
}

ORVO_API int orvo_fill_holes_image(const orvo_image* image, int connectivity, orvo_image* out)
{
    return orvo::record_call(out, "unknown hole fill failure", [&](Call& call) {
        if (!image) return call.fail("missing image input");
        if (!planar_connectivity(call, connectivity)) return call.failed();
        call.single_threaded();
        cv::Mat bin;
        if (!binarize_image(call, *image, bin)) return call.failed();
        // The background framed by one more ring of background, flooded from the ring: what the
        // flood does not reach is foreground or a hole.
        cv::Mat background, framed;
        cv::compare(bin, cv::Scalar::all(0), background, cv::CMP_EQ);
        cv::copyMakeBorder(background, framed, 1, 1, 1, 1, cv::BORDER_CONSTANT, cv::Scalar(255));
        cv::floodFill(framed, cv::Point(0, 0), cv::Scalar(128), nullptr, cv::Scalar(0), cv::Scalar(0), connectivity);
        cv::Mat filled;
        cv::compare(framed(cv::Rect(1, 1, bin.cols, bin.rows)), cv::Scalar::all(128), filled, cv::CMP_NE);
        return call.output(filled, out, "could not convert filled holes image");
    });
}

ORVO_API int orvo_perimeter_image(const orvo_image* image, int connectivity, orvo_image* out)
{
    return orvo::record_call(out, "unknown binary perimeter failure", [&](Call& call) {
        if (!image) return call.fail("missing image input");
        if (!planar_connectivity(call, connectivity)) return call.failed();
        call.single_threaded();
        cv::Mat bin;
        if (!binarize_image(call, *image, bin)) return call.failed();
        // A foreground pixel stays in the erosion by its neighbourhood (outside counts as
        // background) exactly when none of its neighbours is background.
        const cv::Mat element = cv::getStructuringElement(connectivity == 4 ? cv::MORPH_CROSS : cv::MORPH_RECT,
                                                          cv::Size(3, 3));
        cv::Mat eroded, perimeter;
        cv::erode(bin, eroded, element, cv::Point(-1, -1), 1, cv::BORDER_CONSTANT, cv::Scalar::all(0));
        cv::subtract(bin, eroded, perimeter);
        return call.output(perimeter, out, "could not convert perimeter image");
    });
}

ORVO_API int orvo_label_binary_image(const orvo_image* image, orvo_image* out)
{
    return orvo::record_call(out, "unknown binary label failure", [&](Call& call) {
        if (!image) return call.fail("missing image input");
        call.single_threaded();
        cv::Mat bin;
        if (!binarize_image(call, *image, bin)) return call.failed();
        cv::Mat labels;
        cv::connectedComponents(bin, labels, 4, CV_32S);
        return call.to_image_as_double(labels, out, "could not convert label image") ? 0 : -1;
    });
}

ORVO_API int orvo_connected_components(const orvo_image* image, int connectivity, orvo_image* labels,
                                       int* component_count, orvo_matrix* stats, orvo_matrix* centroids)
{
    if (!component_count) return -1;
    if (labels && stats && centroids) *component_count = 0;
    return orvo::records_call(
        "unknown connected-components failure",
        [&](Call& call) {
            if (!image) return call.fail("missing connected-components image input");
            if (connectivity != 4 && connectivity != 8) return call.fail("connectivity must be 4 or 8");
            call.single_threaded();
            cv::Mat bin;
            if (!binarize_image(call, *image, bin)) return call.failed();
            // OpenCV's labelling alone: its statistics cost more than the labelling itself, one
            // update per pixel; ours come from the labels in one pass over their runs.
            cv::Mat label_mat;
            orvo::create_matrix(label_mat, bin.rows, bin.cols, CV_32S);
            const int n = cv::connectedComponents(bin, label_mat, connectivity, CV_32S);
            const int count = n >= 2 ? n - 1 : 0;
            *component_count = count;

            // The statistics while the labels OpenCV has just written are still partly cached.
            double* s = zeroed_matrix(call, stats, count, 5);
            if (!s) return call.failed();
            double* c = zeroed_matrix(call, centroids, count, 2);
            if (!c) return call.failed();
            if (!component_statistics(call, label_mat, count, s, c)) return call.failed();

            if (!call.to_image_as_double(label_mat, labels, "could not convert connected-components labels"))
                return call.failed();
            return 0;
        },
        labels, stats, centroids);
}

}  // extern "C"
