// Conversions between the interface layout (planar, column-major, planes R, G, B(, A)) and
// OpenCV's interleaved, row-major B, G, R(, A) matrices.
#include "frame/frame.hpp"

#include <cstdlib>

namespace orvo {

// The codes are OpenCV's depth numbers, which lets fill_mat pass them straight to CV_MAKETYPE.
// Callers treat 0 as the mark of an unsupported depth and must test for it before using the size
// in a product.
size_t element_size(int depth)
{
    switch (depth) {
    case 0:
    case 1:
        return 1;
    case 2:
    case 3:
        return 2;
    case 4:
    case 5:
        return 4;
    case 6:
        return 8;
    default:
        return 0;
    }
}

namespace {

constexpr const char* invalid_image_text = "invalid image input";

}  // namespace

// The record checks of the input conversion; the byte count is compared in 64 bits and a
// product that overflows is treated as a mismatch.
bool image_record_is_valid(const orvo_image& image)
{
    // The sign checks come before the casts below, where a negative int would turn into a huge
    // unsigned factor.
    if (!image.data || image.rows <= 0 || image.cols <= 0 || image.channels <= 0) return false;
    const size_t s = element_size(image.depth);
    if (s == 0) return false;
    if (image.channels > CV_CN_MAX) return false;  // does not fit OpenCV's type word
    uint64_t bytes = 0;
    if (!checked_product({static_cast<uint64_t>(image.cols), static_cast<uint64_t>(image.channels),
                          static_cast<uint64_t>(image.rows), s},
                         &bytes))
        return false;
    // Only an exact match passes, a larger block included among the refusals: 2 rows, 4 columns, 3
    // planes and 2-byte elements need exactly 48.
    return bytes == image.byte_count;
}

namespace {

bool fill_mat(const orvo_image& image, cv::Mat& mat, bool reorder_planes)
{
    // Validation comes first, so a refused record leaves `mat` unchanged and the raw copy never
    // runs on a mismatched block.
    if (!image_record_is_valid(image)) return false;
    // Running out of memory here throws instead of returning false, so it does not turn into the
    // invalid-input text.
    create_matrix(mat, image.rows, image.cols, CV_MAKETYPE(image.depth, image.channels));
    planar_to_interleaved(image.data, mat, image.rows, image.cols, image.channels, element_size(image.depth),
                          reorder_planes);
    return true;
}

// Zeroes the record, sets its shape and allocates its block; "out of memory" on failure.
bool begin_result(const cv::Mat& mat, orvo_image* out, int depth, size_t esize)
{
    // Any block the record still points to would be lost here, so it must not own one on entry.
    std::memset(static_cast<void*>(out), 0, sizeof *out);
    out->rows = mat.rows;
    out->cols = mat.cols;
    out->channels = mat.channels();
    out->depth = depth;
    uint64_t bytes = 0;
    void* block = nullptr;
    // total() counts pixels, hence the separate channel factor. An overflow leaves `block` null
    // and takes the same failure path as a refused allocation.
    if (checked_product({static_cast<uint64_t>(mat.total()), static_cast<uint64_t>(mat.channels()), esize}, &bytes))
        block = allocate_block(bytes);
    if (!block) {
        // The text goes into the record because no Call is at hand; Call::conversion_failed later
        // passes it to the sink.
        copy_message(out->message, "out of memory");
        return false;
    }
    out->byte_count = bytes;
    out->data = block;
    return true;
}

bool convertible(const cv::Mat& mat, const orvo_image* out)
{
    // The dimension check matters because a matrix of more than two dimensions has rows and cols
    // of -1.
    return out && !mat.empty() && mat.dims == 2;
}

}  // namespace

bool mat_from_image(const orvo_image& image, cv::Mat& mat, char* error, bool reorder_planes)
{
    if (fill_mat(image, mat, reorder_planes)) return true;
    if (error) std::strcpy(error, invalid_image_text);
    return false;
}

bool mat_from_image_to_buffer(const orvo_image& image, cv::Mat& mat, char* buffer, size_t capacity,
                              bool reorder_planes)
{
    if (fill_mat(image, mat, reorder_planes)) return true;
    copy_to_buffer(buffer, capacity, invalid_image_text);
    return false;
}

bool image_from_mat(const cv::Mat& mat, orvo_image* out, bool reorder_planes)
{
    if (!convertible(mat, out)) return false;
    // Widening doubles the size: 100 x 100 one-channel floats take 40000 bytes in the matrix and
    // 80000 in the result.
    if (mat.depth() == CV_32F) {
        if (!begin_result(mat, out, CV_64F, sizeof(double))) return false;
        interleaved_float_to_planar_double(mat, static_cast<double*>(out->data), reorder_planes);
        return true;
    }
    // elemSize1 is the size of one channel, as begin_result multiplies by the channel count
    // itself.
    if (!begin_result(mat, out, mat.depth(), mat.elemSize1())) return false;
    interleaved_to_planar(mat, out->data, reorder_planes);
    return true;
}

bool image_from_mat_as_double(const cv::Mat& mat, orvo_image* out, bool reorder_planes)
{
    if (!convertible(mat, out)) return false;
    // Every int32 value is exact in a double, so nothing is rounded.
    if (mat.depth() == CV_32S) {
        if (!begin_result(mat, out, CV_64F, sizeof(double))) return false;
        interleaved_int_to_planar_double(mat, static_cast<double*>(out->data), reorder_planes);
        return true;
    }
    // image_from_mat already widens float32 and copies float64 as it is, so neither needs the
    // temporary below.
    if (mat.depth() == CV_32F || mat.depth() == CV_64F) return image_from_mat(mat, out, reorder_planes);
    cv::Mat doubles;
    mat.convertTo(doubles, CV_64F);
    return image_from_mat(doubles, out, reorder_planes);
}

bool image_from_mat_keep_depth(const cv::Mat& mat, orvo_image* out)
{
    if (!convertible(mat, out)) return false;
    if (!begin_result(mat, out, mat.depth(), mat.elemSize1())) return false;
    // The copy moves elements of the matrix's own size, so the depth given to begin_result has to
    // be that of the matrix.
    interleaved_to_planar(mat, out->data, true);
    return true;
}

}  // namespace orvo
