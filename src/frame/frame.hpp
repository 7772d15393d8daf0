// The interface frame: conversions between interface records and cv::Mat, the text copy rules,
// the OpenCV settings step and the one call mechanism every exported function goes through.
//
// An exported operation reads as its checks, its work and its conversion:
//
//   int orvo_blur_image(const orvo_image* image, int kernel_rows, int kernel_cols, orvo_image* out)
//   {
//       return orvo::record_call(out, "unknown blur failure", [&](orvo::Call& call) {
//           if (!image) return call.fail("missing image input");
//           ...
//           call.single_threaded();
//           cv::Mat src;
//           if (!call.input(*image, src)) return call.failed();
//           ...
//           return call.output(dst, out, "could not convert blur result");
//       });
//   }
#pragma once

#include "orvo_core.h"

#include <opencv2/core.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <initializer_list>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace orvo {

// ---------------------------------------------------------------------------------------------
// Sizes
// ---------------------------------------------------------------------------------------------

// Bytes per element of a depth code 0..6; 0 for every other code (unsupported).
size_t element_size(int depth);

// a * b in 64 bits; false when the product overflows.
inline bool checked_mul(uint64_t a, uint64_t b, uint64_t* product)
{
    return !__builtin_mul_overflow(a, b, product);
}

// The product of all factors; false when any partial product overflows 64 bits.
inline bool checked_product(std::initializer_list<uint64_t> factors, uint64_t* product)
{
    uint64_t p = 1;
    for (uint64_t f : factors) {
        if (!checked_mul(p, f, &p)) return false;
    }
    *product = p;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Blocks
// ---------------------------------------------------------------------------------------------

// Blocks of at least this many bytes follow the large-block rule of allocate_block.
constexpr uint64_t large_block_bytes = uint64_t{4} << 20;

// The allocation of every result block and of large working storage: `bytes` (at least one)
// from the C heap, released with free(). In a block of large_block_bytes or more the whole
// huge pages are advised for huge-page backing, which saves the fault per 4 KiB page that a
// fresh block otherwise pays on its first write. NULL when the block cannot be had.
void* allocate_block(uint64_t bytes);

struct BlockFree {
    void operator()(void* block) const { std::free(block); }
};

// Makes `mat` a rows x cols matrix of `type` (kept when it already is one); a large one gets a
// block of this rule as its data, which OpenCV's functions then write into when they are handed
// the matrix as their result. Throws cv::Exception "out of memory" when the block cannot be had.
void create_matrix(cv::Mat& mat, int rows, int cols, int type);
// The same for a matrix of `dims` dimensions (sizes[0] outermost).
void create_matrix(cv::Mat& mat, int dims, const int* sizes, int type);

// Working storage of `count` elements of T by the same rule, uninitialised; NULL when the size
// overflows or the block cannot be had. T must be trivially copyable.
template <class T>
using Block = std::unique_ptr<T[], BlockFree>;
template <class T>
Block<T> allocate_array(uint64_t count)
{
    static_assert(std::is_trivially_copyable_v<T>, "blocks hold plain values");
    uint64_t bytes = 0;
    if (!checked_mul(count, sizeof(T), &bytes)) return Block<T>();
    return Block<T>(static_cast<T*>(allocate_block(bytes)));
}

// ---------------------------------------------------------------------------------------------
// Text copy rules
// ---------------------------------------------------------------------------------------------

// Into a record's 1024-byte message: at most 1023 characters, zero padded, last byte 0.
void copy_message(char* message, const char* text);

// Into a caller buffer: nothing when buffer is NULL or capacity is 0; otherwise at most
// capacity - 1 characters and buffer[capacity - 1] = 0.
void copy_to_buffer(char* buffer, size_t capacity, const char* text);

// ---------------------------------------------------------------------------------------------
// Layout conversions
// ---------------------------------------------------------------------------------------------

// Validates the record and fills `mat` (rows x cols, CV_MAKETYPE(depth, channels)). On failure
// writes "invalid image input" into `error` (when not NULL; at least 24 bytes) and returns false.
bool mat_from_image(const orvo_image& image, cv::Mat& mat, char* error, bool reorder_planes = true);

// The same with the text going into a (buffer, capacity) pair under the caller-buffer rule.
bool mat_from_image_to_buffer(const orvo_image& image, cv::Mat& mat, char* buffer, size_t capacity,
                              bool reorder_planes = true);

// Fills a result record from `mat`, widening float32 to float64. False without any text for a
// NULL record or an empty matrix; false with "out of memory" when the block cannot be had.
bool image_from_mat(const cv::Mat& mat, orvo_image* out, bool reorder_planes = true);

// The same keeping the matrix's depth (float32 stays float32); planes are always reordered.
bool image_from_mat_keep_depth(const cv::Mat& mat, orvo_image* out);

// image_from_mat of the matrix converted to float64, for an int32 or float32 matrix (labels,
// counts) in one pass: the same record as converting to CV_64F first, without the
// intermediate matrix. Other depths are converted first.
bool image_from_mat_as_double(const cv::Mat& mat, orvo_image* out, bool reorder_planes = true);

// The checks of mat_from_image on a record: a shape, a known depth, at most CV_CN_MAX planes and
// a byte count that matches them (compared in 64 bits).
bool image_record_is_valid(const orvo_image& image);

// OpenCV channel of interface plane p (R, G, B <-> channels 2, 1, 0 for 3 and 4 planes).
inline int channel_of_plane(int plane, int planes, bool reorder_planes)
{
    if (reorder_planes && (planes == 3 || planes == 4) && plane < 3) return 2 - plane;
    return plane;
}

// Raw copies between the two layouts (no validation). `planar` holds rows * cols * planes
// elements of `esize` bytes; `mat` is rows x cols with `planes` channels of the same element.
void planar_to_interleaved(const void* planar, cv::Mat& mat, int rows, int cols, int planes, size_t esize,
                           bool reorder_planes);
void interleaved_to_planar(const cv::Mat& mat, void* planar, bool reorder_planes);
// float32 (int32) matrix to a planar block of doubles.
void interleaved_float_to_planar_double(const cv::Mat& mat, double* planar, bool reorder_planes);
void interleaved_int_to_planar_double(const cv::Mat& mat, double* planar, bool reorder_planes);

// Doubles from int32 positions in a table, in order: out[i] = table[index[i]] for `count`
// elements, every index a position of the table (labels renumbered on their way into a result
// block the operation fills itself). A result of large_block_bytes or more is written with
// non-temporal stores: it is written once and would only evict the input from the cache.
void lookup_to_double(const int32_t* index, size_t count, const double* table, double* out);

// ---------------------------------------------------------------------------------------------
// OpenCV settings
// ---------------------------------------------------------------------------------------------

// cv::setNumThreads(1) then cv::setUseOptimized(false) (each only when the value differs, one
// thread at a time); process-wide, never restored.
void apply_opencv_settings();

// ---------------------------------------------------------------------------------------------
// The call mechanism
// ---------------------------------------------------------------------------------------------

// Where a call's failure text goes: a record's message field or a caller buffer.
class TextSink {
public:
    static TextSink message(char* message) { return TextSink(message, ORVO_MESSAGE_SIZE, true); }
    static TextSink buffer(char* buffer, size_t capacity) { return TextSink(buffer, capacity, false); }
    // Failure-only buffers take an int capacity; anything below 1 drops the text.
    static TextSink buffer(char* buffer, int capacity)
    {
        return TextSink(buffer, capacity > 0 ? static_cast<size_t>(capacity) : 0, false);
    }

    void write(const char* text);
    // True once any text has been reported (even one dropped for want of a buffer).
    bool written() const { return written_; }
    void mark_written() { written_ = true; }
    char* data() const { return text_; }
    size_t capacity() const { return capacity_; }

private:
    TextSink(char* text, size_t capacity, bool is_message) : text_(text), capacity_(capacity), is_message_(is_message)
    {
    }
    char* text_;
    size_t capacity_;
    bool is_message_;
    bool written_ = false;
};

// The state of one exported call: where its texts go and which result blocks it must give
// back when it fails.
class Call {
public:
    explicit Call(TextSink sink) : sink_(sink) {}
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    // Reports a text and returns -1.
    int fail(const char* text)
    {
        report(text);
        return -1;
    }
    // -1 for a failure whose text was already reported.
    int failed() const { return -1; }
    void report(const char* text) { sink_.write(text); }
    bool reported() const { return sink_.written(); }
    TextSink& sink() { return sink_; }

    // The OpenCV settings step (one thread, optimised paths off).
    void single_threaded() const { apply_opencv_settings(); }

    // Input conversion; reports "invalid image input" on failure.
    bool input(const orvo_image& image, cv::Mat& mat, bool reorder_planes = true);
    // The input checks alone, for an operation that reads the planar block itself.
    bool valid_input(const orvo_image& image);

    // Output conversion into an image result (widening float32 unless keep_depth); on failure
    // reports `could_not_convert` unless a text ("out of memory") was already reported. The
    // record is released again if the call fails later.
    bool to_image(const cv::Mat& mat, orvo_image* out, const char* could_not_convert, bool reorder_planes = true);
    bool to_image_keep_depth(const cv::Mat& mat, orvo_image* out, const char* could_not_convert);
    // The same as converting `mat` to float64 and then to_image.
    bool to_image_as_double(const cv::Mat& mat, orvo_image* out, const char* could_not_convert);
    int output(const cv::Mat& mat, orvo_image* out, const char* could_not_convert, bool reorder_planes = true)
    {
        return to_image(mat, out, could_not_convert, reorder_planes) ? 0 : -1;
    }
    int output_keep_depth(const cv::Mat& mat, orvo_image* out, const char* could_not_convert)
    {
        return to_image_keep_depth(mat, out, could_not_convert) ? 0 : -1;
    }

    // An image result of rows x cols x channels elements of `depth` whose block (uninitialised,
    // by the block rule) the operation writes itself in the interface layout. Reports "out of
    // memory" and returns NULL when the size overflows or the block cannot be had; the record is
    // released again if the call fails later.
    void* new_image(orvo_image* out, int rows, int cols, int channels, int depth);
    // Allocates a rows x cols block of doubles for a matrix result (sizes checked in 64 bits,
    // at least one byte). Reports "out of memory" and returns NULL on failure.
    double* new_matrix(orvo_matrix* out, int rows, int cols);
    // Copies a CV_64F one-channel matrix (row-major) into a column-major matrix result.
    bool to_matrix(const cv::Mat& doubles, orvo_matrix* out, const char* could_not_convert);

    // malloc of n bytes (at least one) that reports "out of memory" on failure.
    void* allocate(uint64_t bytes);

    // Result records given back (block freed, record zeroed, message kept) if the call fails.
    void release_on_failure(orvo_image* image);
    void release_on_failure(orvo_matrix* matrix);
    void release_on_failure(orvo_volume* volume);
    void release_on_failure(std::function<void()> release) { releases_.push_back(std::move(release)); }
    // Runs the registered releases, last first. Never throws.
    void release_partials() noexcept;

private:
    void conversion_failed(const orvo_image* out, const char* could_not_convert);

    TextSink sink_;
    std::vector<std::function<void()>> releases_;
};

// Runs `body(call)` inside the exception guard: cv::Exception and std::exception report their
// what(), anything else reports `catch_all`; a negative status gives back the partial results.
template <class Body>
int guarded(Call& call, const char* catch_all, Body&& body) noexcept
{
    int status = -1;
    try {
        status = body(call);
    } catch (const cv::Exception& e) {
        status = -1;
        call.report(e.what());
    } catch (const std::exception& e) {
        status = -1;
        call.report(e.what());
    } catch (...) {
        status = -1;
        call.report(catch_all);
    }
    if (status < 0) call.release_partials();
    return status;
}

// A call with one or more result records (each with a message field): every pointer must be
// non-NULL or the call returns -1 writing nothing; all records are zeroed; texts go into the
// first record's message.
template <class Body, class First, class... Rest>
int records_call(const char* catch_all, Body&& body, First* first, Rest*... rest) noexcept
{
    if (!first) return -1;
    if ((... || !rest)) return -1;
    std::memset(static_cast<void*>(first), 0, sizeof *first);
    (std::memset(static_cast<void*>(rest), 0, sizeof *rest), ...);
    Call call(TextSink::message(first->message));
    return guarded(call, catch_all, std::forward<Body>(body));
}

template <class Record, class Body>
int record_call(Record* out, const char* catch_all, Body&& body) noexcept
{
    return records_call(catch_all, std::forward<Body>(body), out);
}

// Caller-buffer form, cleared variant (size_t capacity): the buffer is emptied on entry.
template <class Body>
int cleared_buffer_call(char* error_text, size_t message_capacity, const char* catch_all, Body&& body) noexcept
{
    if (error_text && message_capacity != 0) error_text[0] = '\0';
    Call call(TextSink::buffer(error_text, message_capacity));
    return guarded(call, catch_all, std::forward<Body>(body));
}

// Caller-buffer form, failure-only variant (int capacity): the buffer is written only with a
// failure text and only when the capacity is positive.
template <class Body>
int failure_buffer_call(char* error_text, int message_capacity, const char* catch_all, Body&& body) noexcept
{
    Call call(TextSink::buffer(error_text, message_capacity));
    return guarded(call, catch_all, std::forward<Body>(body));
}

}  // namespace orvo
