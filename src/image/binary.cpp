// Binary image analysis and thresholding: threshold, distance transforms, hole filling,
// labelling and connected components with statistics.
#include "frame/frame.hpp"

#include <opencv2/imgproc.hpp>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstring>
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

// The one-plane input as a mask in its own layout: the column-major block read as a cols x rows
// row-major matrix, the input's transpose, whose foreground is every nonzero element (negative
// values and NaN included). A uint8 block is the mask as it is (read only: OpenCV's labelling
// takes nonzero as foreground); other depths are compared into a mask of the same layout, the
// elements read as bytes so that any alignment of the caller's block is fine.
template <class T>
void nonzero_mask(const unsigned char* block, size_t count, uint8_t* mask)
{
    for (size_t i = 0; i < count; ++i) {
        T v;
        std::memcpy(&v, block + i * sizeof(T), sizeof(T));
        mask[i] = v != T(0) ? 255 : 0;
    }
}

bool transposed_mask(Call& call, const orvo_image& image, cv::Mat& mask)
{
    if (!call.valid_input(image)) return false;
    if (image.channels != 1) {
        call.report("binary analysis requires a single-channel image");
        return false;
    }
    if (image.depth == 0) {
        mask = cv::Mat(image.cols, image.rows, CV_8UC1, const_cast<void*>(image.data));
        return true;
    }
    orvo::create_matrix(mask, image.cols, image.rows, CV_8UC1);
    const auto* block = static_cast<const unsigned char*>(image.data);
    const size_t count = static_cast<size_t>(image.rows) * static_cast<size_t>(image.cols);
    auto* out = mask.ptr<uint8_t>();
    switch (image.depth) {
    case 1: nonzero_mask<int8_t>(block, count, out); break;
    case 2: nonzero_mask<uint16_t>(block, count, out); break;
    case 3: nonzero_mask<int16_t>(block, count, out); break;
    case 4: nonzero_mask<int32_t>(block, count, out); break;
    case 5: nonzero_mask<float>(block, count, out); break;
    default: nonzero_mask<double>(block, count, out); break;
    }
    return true;
}

// The end of the run of `label` that starts at line[from], at most `to`.
inline int run_end(const int32_t* line, int from, int to, int32_t label)
{
    int end = from + 1;
#if defined(__SSE2__)
    const __m128i same = _mm_set1_epi32(label);
    for (; end <= to - 4; end += 4) {
        const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + end));
        const int equal = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(four, same)));
        if (equal != 0xF) return end + __builtin_ctz(static_cast<unsigned>(~equal));
    }
#endif
    while (end < to && line[end] == label) ++end;
    return end;
}

// Connected components labelled on the input's transpose (its own column-major layout) and
// given the numbers and statistics that labelling the input itself in OpenCV's row-major order
// gives them. OpenCV's labelling scans the image in raster order (8-connected: 2 x 2 blocks, two
// rows at a time; 4-connected: pixel by pixel) and numbers the components in the order of the
// first block (pixel) of each that the scan meets. That block is the least, over the
// component, of (row / 2, column / 2) (of (row, column)) compared row first; no two components
// share one, as the pixels of a 2 x 2 block are all 8-neighbours. One pass over the runs of the
// transposed labels (each a run down one column of the input) gathers the bounds, the areas,
// the coordinate sums and that first block; the order of the first blocks gives the numbers.
class TransposedComponents {
public:
    struct Component {
        int left, right, top, bottom;
        uint64_t area, sum_x, sum_y, first;
    };

    // `labels` is cols x rows (values 0 .. count), the labels of the input's transpose.
    bool gather(Call& call, const cv::Mat& labels, int count, int connectivity)
    {
        count_ = count;
        table_ = orvo::allocate_array<Component>(static_cast<uint64_t>(count) + 1);
        renumber_ = orvo::allocate_array<double>(static_cast<uint64_t>(count) + 1);
        if (!table_ || !renumber_) {
            call.report("out of memory");
            return false;
        }
        Component* components = table_.get();
        for (int i = 0; i <= count; ++i)
            components[i] = Component{labels.rows, -1, labels.cols, -1, 0, 0, 0, UINT64_MAX};
        // The first block as its position in the raster order of blocks.
        const int shift = connectivity == 8 ? 1 : 0;
        const int rows = labels.cols;  // the input's rows run along each line of the transpose
        const uint64_t block_cols = (static_cast<uint64_t>(labels.rows) + (1u << shift) - 1) >> shift;
        blocks_ = ((static_cast<uint64_t>(rows) + (1u << shift) - 1) >> shift) * block_cols;
        for (int c = 0; c < labels.rows; ++c) {
            const int32_t* column = labels.ptr<int32_t>(c);
            const uint64_t block_column = static_cast<uint64_t>(c >> shift);
            int r = 0;
            while (r < rows) {
                const int32_t label = column[r];
                const int end = run_end(column, r, rows, label);
                if (label > 0) {
                    Component& k = components[label];
                    const uint64_t length = static_cast<uint64_t>(end - r);
                    // Columns arrive in order: the first run of a label is in its leftmost one.
                    if (k.area == 0) k.left = c;
                    k.right = c;
                    k.top = std::min(k.top, r);
                    k.bottom = std::max(k.bottom, end - 1);
                    k.area += length;
                    k.sum_x += length * static_cast<uint64_t>(c);
                    // r + (r + 1) + ... + (end - 1); the product is always even.
                    k.sum_y += length * (static_cast<uint64_t>(r) + static_cast<uint64_t>(end) - 1) / 2;
                    k.first = std::min(k.first, static_cast<uint64_t>(r >> shift) * block_cols + block_column);
                }
                r = end;
            }
        }
        return number(call);
    }

    // Row-major label number (1 .. count) of each transposed label, as doubles; 0 stays 0.
    const double* renumbering() const { return renumber_.get(); }

    // Statistics and centroids in the row-major numbering: count x 5 (left, top, width, height,
    // area; the corners 1-based) and count x 2 (column, row, 1-based), column-major. The values
    // are OpenCV's: integer bounds and areas, centroids as the 64-bit integer coordinate sums
    // divided by the area.
    void write(double* stats, double* centroids) const
    {
        const size_t rows = static_cast<size_t>(count_);
        for (int t = 1; t <= count_; ++t) {
            const Component& k = table_[static_cast<size_t>(t)];
            const size_t i = static_cast<size_t>(renumber_[static_cast<size_t>(t)]) - 1;
            const double area = static_cast<double>(k.area);
            stats[0 * rows + i] = k.left + 1.0;
            stats[1 * rows + i] = k.top + 1.0;
            stats[2 * rows + i] = k.right - k.left + 1;
            stats[3 * rows + i] = k.bottom - k.top + 1;
            stats[4 * rows + i] = area;
            centroids[0 * rows + i] = static_cast<double>(k.sum_x) / area + 1.0;
            centroids[1 * rows + i] = static_cast<double>(k.sum_y) / area + 1.0;
        }
    }

private:
    // Numbers the labels in the order of their first blocks: by sorting them where they are few,
    // by one pass over a table of all blocks where sorting would cost more than that pass.
    bool number(Call& call)
    {
        const Component* components = table_.get();
        renumber_[0] = 0.0;
        const uint64_t count = static_cast<uint64_t>(count_);
        if (count * 32 < blocks_) {
            struct Entry {
                uint64_t first;
                int32_t label;
            };
            auto entries = orvo::allocate_array<Entry>(count + 1);
            if (!entries) {
                call.report("out of memory");
                return false;
            }
            for (int t = 1; t <= count_; ++t) entries[static_cast<size_t>(t - 1)] = Entry{components[t].first, t};
            std::sort(entries.get(), entries.get() + count_,
                      [](const Entry& a, const Entry& b) { return a.first < b.first; });
            for (int i = 0; i < count_; ++i)
                renumber_[static_cast<size_t>(entries[static_cast<size_t>(i)].label)] = i + 1.0;
            return true;
        }
        auto label_of_block = orvo::allocate_array<int32_t>(blocks_);
        if (!label_of_block) {
            call.report("out of memory");
            return false;
        }
        std::memset(label_of_block.get(), 0, static_cast<size_t>(blocks_) * sizeof(int32_t));
        for (int t = 1; t <= count_; ++t) label_of_block[static_cast<size_t>(components[t].first)] = t;
        double next = 1.0;
        for (uint64_t b = 0; b < blocks_; ++b) {
            const int32_t t = label_of_block[static_cast<size_t>(b)];
            if (t != 0) {
                renumber_[static_cast<size_t>(t)] = next;
                next += 1.0;
            }
        }
        return true;
    }

    int count_ = 0;
    uint64_t blocks_ = 0;
    orvo::Block<Component> table_;
    orvo::Block<double> renumber_;
};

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
            // Labelled in the interface's own layout, so that the labels leave in the order in
            // which they are read, renumbered to the order of labelling the image as it is.
            cv::Mat mask;
            if (!transposed_mask(call, *image, mask)) return call.failed();
            cv::Mat label_mat;
            orvo::create_matrix(label_mat, mask.rows, mask.cols, CV_32S);
            const int n = cv::connectedComponents(mask, label_mat, connectivity, CV_32S);
            const int count = n >= 2 ? n - 1 : 0;
            *component_count = count;

            TransposedComponents components;
            if (!components.gather(call, label_mat, count, connectivity)) return call.failed();
            double* s = zeroed_matrix(call, stats, count, 5);
            if (!s) return call.failed();
            double* c = zeroed_matrix(call, centroids, count, 2);
            if (!c) return call.failed();
            components.write(s, c);

            auto* out = static_cast<double*>(call.new_image(labels, image->rows, image->cols, 1, 6));
            if (!out) return call.failed();
            orvo::lookup_to_double(label_mat.ptr<int32_t>(), label_mat.total(), components.renumbering(), out);
            return 0;
        },
        labels, stats, centroids);
}

}  // extern "C"
