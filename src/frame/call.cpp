// Text copy rules, the OpenCV settings step, the Call helpers and the exported release functions.
#include "frame/frame.hpp"

#include <cstdlib>
#include <mutex>
#include <new>

namespace orvo {

namespace {

// strncpy's contract (copy at most `limit` characters, pad the rest of the `limit` bytes with
// zeros), then the byte at `limit` is set to 0.
void copy_cut(char* destination, size_t limit, const char* text)
{
    // A null text is copied as an empty one, so the destination still ends up fully zeroed.
    const char* source = text ? text : "";
    // The bounded length keeps the read within `limit` bytes, so a longer text is cut rather than
    // scanned to its end.
    const size_t length = strnlen(source, limit);
    std::memcpy(destination, source, length);
    // With a limit of 1023 and a 13-character text, bytes 13 to 1022 are cleared here and byte
    // 1023 below, so nothing of an earlier, longer text survives.
    std::memset(destination + length, 0, limit - length);
    // The destination must hold `limit` + 1 bytes, which is why both callers pass their size less
    // one.
    destination[limit] = '\0';
}

}  // namespace

void copy_message(char* message, const char* text)
{
    if (!message) return;
    copy_cut(message, ORVO_MESSAGE_SIZE - 1, text);
}

// The capacity test also protects the subtraction below: 0 - 1 in size_t would wrap to a huge
// limit.
void copy_to_buffer(char* buffer, size_t capacity, const char* text)
{
    if (!buffer || capacity == 0) return;
    copy_cut(buffer, capacity - 1, text);
}

void apply_opencv_settings()
{
    // OpenCV rebuilds its thread pool on every cv::setNumThreads call, and two threads doing so at
    // once crash inside the pool. The settings only ever take these values, so they are written
    // when they differ, and the check and the writes are serialised.
    static std::mutex settings;
    // The lock spans each check together with its write, so a second thread sees the finished
    // settings and skips the writes.
    const std::lock_guard<std::mutex> lock(settings);
    if (cv::getNumThreads() != 1) cv::setNumThreads(1);
    if (cv::useOptimized()) cv::setUseOptimized(false);
}

void TextSink::write(const char* text)
{
    // Set even when the copy drops the text, so a later fallback that asks reported() does not
    // replace the first failure. A second write overwrites the first text.
    written_ = true;
    if (is_message_)
        copy_message(text_, text);
    else
        copy_to_buffer(text_, capacity_, text);
}

bool Call::input(const orvo_image& image, cv::Mat& mat, bool reorder_planes)
{
    // Room for the fixed 19-character text and its terminator; it is filled only on failure.
    char text[32];
    if (mat_from_image(image, mat, text, reorder_planes)) return true;
    report(text);
    return false;
}

bool Call::valid_input(const orvo_image& image)
{
    if (image_record_is_valid(image)) return true;
    report("invalid image input");
    return false;
}

bool Call::to_image(const cv::Mat& mat, orvo_image* out, const char* could_not_convert, bool reorder_planes)
{
    // Registered before the conversion, so a block it allocates is already covered if a later step
    // of the call fails. The release reads the record when it runs, not now.
    if (out) release_on_failure(out);
    if (image_from_mat(mat, out, reorder_planes)) return true;
    conversion_failed(out, could_not_convert);
    return false;
}

bool Call::to_image_as_double(const cv::Mat& mat, orvo_image* out, const char* could_not_convert)
{
    if (out) release_on_failure(out);
    if (image_from_mat_as_double(mat, out)) return true;
    conversion_failed(out, could_not_convert);
    return false;
}

bool Call::to_image_keep_depth(const cv::Mat& mat, orvo_image* out, const char* could_not_convert)
{
    if (out) release_on_failure(out);
    if (image_from_mat_keep_depth(mat, out)) return true;
    conversion_failed(out, could_not_convert);
    return false;
}

void Call::conversion_failed(const orvo_image* out, const char* could_not_convert)
{
    // The output conversions write "out of memory" into the record itself; that text stands.
    if (out && out->message[0] != '\0') {
        // When the record is the call's own sink the text is already in place, and copying it
        // would copy the field onto itself; only the flag is missing. Another record's text has to
        // be carried over to the sink.
        if (out->message == sink_.data())
            sink_.mark_written();
        else
            report(out->message);
    } else if (!reported()) {
        report(could_not_convert);
    }
}

void* Call::allocate(uint64_t bytes)
{
    void* block = allocate_block(bytes);
    if (!block) report("out of memory");
    return block;
}

void* Call::new_image(orvo_image* out, int rows, int cols, int channels, int depth)
{
    // Zero rows or columns pass these checks and give a byte count of 0 with a non-null block,
    // while an unsupported depth fails with the same text as an overflow. For 480 x 640 x 3 at
    // depth 6 the count is 307200 * 3 * 8 = 7372800.
    uint64_t bytes = 0;
    const size_t esize = element_size(depth);
    if (!out || rows < 0 || cols < 0 || channels <= 0 || esize == 0 ||
        !checked_product({static_cast<uint64_t>(rows), static_cast<uint64_t>(cols), static_cast<uint64_t>(channels),
                          esize},
                         &bytes)) {
        report("out of memory");
        return nullptr;
    }
    void* block = allocate(bytes);
    if (!block) return nullptr;
    // Reached only with a block in hand, so the failures above leave the record untouched.
    release_on_failure(out);
    out->rows = rows;
    out->cols = cols;
    out->channels = channels;
    out->depth = depth;
    out->byte_count = bytes;
    out->data = block;
    return block;
}

double* Call::new_matrix(orvo_matrix* out, int rows, int cols)
{
    uint64_t bytes = 0;
    if (!out || rows < 0 || cols < 0 ||
        !checked_product({static_cast<uint64_t>(rows), static_cast<uint64_t>(cols), sizeof(double)}, &bytes)) {
        report("out of memory");
        return nullptr;
    }
    void* block = allocate(bytes);
    if (!block) return nullptr;
    release_on_failure(out);
    out->rows = rows;
    out->cols = cols;
    out->data = static_cast<double*>(block);
    return out->data;
}

bool Call::to_matrix(const cv::Mat& doubles, orvo_matrix* out, const char* could_not_convert)
{
    // The element type must match exactly, as the rows are read as plain doubles below. An earlier
    // failure text is kept.
    if (doubles.empty() || doubles.dims != 2 || doubles.type() != CV_64FC1) {
        if (!reported()) report(could_not_convert);
        return false;
    }
    double* data = new_matrix(out, doubles.rows, doubles.cols);
    if (!data) return false;
    const size_t rows = static_cast<size_t>(doubles.rows);
    for (int r = 0; r < doubles.rows; ++r) {
        const double* row = doubles.ptr<double>(r);
        // Column-major position: in a 3 x 2 matrix, row 0 of column 1 lands at 1 * 3 + 0 = 3. The
        // size_t operands keep the product out of int range limits.
        for (int c = 0; c < doubles.cols; ++c) data[static_cast<size_t>(c) * rows + static_cast<size_t>(r)] = row[c];
    }
    return true;
}

namespace {

// Gives a record back to its zeroed state while keeping the failure text it may carry.
template <class Record>
void zero_keeping_message(Record* record)
{
    // guarded() reports the failure before it releases, and the sink may be this very field, so
    // the text has to survive the wipe.
    char kept[ORVO_MESSAGE_SIZE];
    std::memcpy(kept, record->message, sizeof kept);
    // This erases the data pointer too, so the block must be freed beforehand.
    std::memset(static_cast<void*>(record), 0, sizeof *record);
    std::memcpy(record->message, kept, sizeof kept);
}

}  // namespace

void Call::release_on_failure(orvo_image* image)
{
    // The closure holds only the pointer, so the record must outlive the call. Registering one
    // record twice is harmless: the first run leaves a null pointer for the second.
    release_on_failure([image] {
        orvo_free_decoded_image(image);
        zero_keeping_message(image);
    });
}

void Call::release_on_failure(orvo_matrix* matrix)
{
    release_on_failure([matrix] {
        orvo_free_double_matrix(matrix);
        zero_keeping_message(matrix);
    });
}

void Call::release_on_failure(orvo_volume* volume)
{
    release_on_failure([volume] {
        // A volume that does not own its data is only zeroed; the block stays with its owner.
        if (volume->owns_data && volume->data) std::free(volume->data);
        zero_keeping_message(volume);
    });
}

void Call::release_partials() noexcept
{
    for (auto it = releases_.rbegin(); it != releases_.rend(); ++it) {
        // Each release has its own guard, so one that throws neither stops the remaining ones nor
        // escapes this noexcept function.
        try {
            (*it)();
        } catch (...) {
        }
    }
    // Emptying the list makes a repeated call do nothing.
    releases_.clear();
}

}  // namespace orvo

extern "C" {

// Frees the block but not the record itself, whose shape and message stay as they were. The nulled
// pointer makes a second call harmless.
ORVO_API void orvo_free_decoded_image(orvo_image* image)
{
    if (!image) return;
    std::free(image->data);
    image->data = nullptr;
    image->byte_count = 0;
}

ORVO_API void orvo_free_double_matrix(orvo_matrix* matrix)
{
    if (!matrix) return;
    std::free(matrix->data);
    matrix->data = nullptr;
    matrix->rows = 0;
    matrix->cols = 0;
}

ORVO_API void orvo_free_keypoint_matrix(orvo_matrix* matrix) { orvo_free_double_matrix(matrix); }

ORVO_API void orvo_free_match_matrix(orvo_matrix* matrix) { orvo_free_double_matrix(matrix); }

}  // extern "C"
