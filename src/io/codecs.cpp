// Image files through OpenCV's codecs: one image, every page of a multipage file, a file's
// properties, writing, and whether a file can be read or a format written.
#include "frame/frame.hpp"

#include <opencv2/imgcodecs.hpp>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

using orvo::Call;

namespace {

// Decodes image files into the library's own records and writes its pixel arrays back to files.
// The decoding, query and writing calls do their work in a lambda that gets a Call, turn away a
// missing filename before a codec sees it, and report failures through that Call. A multipage
// decode goes through fill_stack, which turns OpenCV's interleaved pages into planar ones laid end
// to end in one block; writing makes the opposite conversion. A stack's block belongs to the
// caller after success and is given back through orvo_free_decoded_image_stack.
bool filename_missing(const char* filename) { return !filename || filename[0] == '\0'; }

// The characters after the last '.', ASCII letters lowered; empty without a '.'.
std::string lowered_extension(const char* filename)
{
    // The last dot of the whole path counts: "scan.tar.PNG" gives "png", while a dot found only in
    // a directory name gives text with a slash in it, which matches no format in write_parameters.
    const char* dot = std::strrchr(filename, '.');
    std::string extension = dot ? dot + 1 : "";
    for (char& ch : extension)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    return extension;
}

// The codec parameters the extension selects.
std::vector<int> write_parameters(const char* filename, int quality)
{
    const std::string extension = lowered_extension(filename);
    if (extension == "jpg" || extension == "jpeg" || extension == "jpe") return {cv::IMWRITE_JPEG_QUALITY, quality};
    // PNG takes quality only as a compression level from 0 to 9. The cast turns a negative value
    // into a huge one, so -1 and 95 both fail this single test and fall through to the empty list,
    // which leaves the codec's defaults in force.
    if (extension == "png" && static_cast<unsigned>(quality) <= 9u) return {cv::IMWRITE_PNG_COMPRESSION, quality};
    return {};
}

// Fills the stack block from the decoded pages; the page checks come before each page's copy.
int fill_stack(Call& call, const std::vector<cv::Mat>& pages, orvo_image_stack* out)
{
    const cv::Mat& first = pages.front();
    // Float pages are widened to double, so sizes must follow the stored depth and not the decoded
    // one: a 100 x 200 RGB float page takes 8 * 200 * 100 * 3 = 480000 bytes.
    const int stored_depth = first.depth() == CV_32F ? CV_64F : first.depth();
    const size_t esize = orvo::element_size(stored_depth);
    if (esize == 0) return call.fail("unsupported multipage image depth");
    if (first.channels() != 1 && first.channels() != 3) return call.fail("multipage image must be grayscale or RGB");

    uint64_t page_bytes = 0, bytes = 0;
    // The page count must also fit the int32 field it is cast to below.
    if (!orvo::checked_product({esize, static_cast<uint64_t>(first.cols), static_cast<uint64_t>(first.rows),
                                static_cast<uint64_t>(first.channels())},
                               &page_bytes) ||
        !orvo::checked_mul(page_bytes, pages.size(), &bytes) || pages.size() > static_cast<size_t>(INT_MAX))
        return call.fail("out of memory");
    out->rows = first.rows;
    out->cols = first.cols;
    out->channels = first.channels();
    out->page_count = static_cast<int32_t>(pages.size());
    out->depth = stored_depth;
    void* block = call.allocate(bytes);
    if (!block) return call.failed();
    out->byte_count = bytes;
    out->data = block;
    // Registered before the copy loop because a later page can still fail its checks when out
    // already holds the block. Clearing the pointer keeps a later free from releasing the block
    // twice.
    call.release_on_failure([out] {
        std::free(out->data);
        out->data = nullptr;
        out->byte_count = 0;
    });

    auto* target = static_cast<unsigned char*>(block);
    for (const cv::Mat& page : pages) {
        // target advances by a page_bytes worked out from the first page, so a larger page would
        // write past its slot and a smaller one would leave part of it unfilled.
        if (page.empty() || page.dims != 2 || page.rows != first.rows || page.cols != first.cols ||
            page.channels() != first.channels() || page.depth() != first.depth())
            return call.fail("all multipage image pages must have the same size, channels, and depth");
        if (page.depth() == CV_32F)
            orvo::interleaved_float_to_planar_double(page, reinterpret_cast<double*>(target), true);
        else
            orvo::interleaved_to_planar(page, target, true);
        target += page_bytes;
    }
    return 0;
}

}  // namespace

extern "C" {

ORVO_API int orvo_decode_image(const char* filename, int flags, orvo_image* out)
{
    return orvo::record_call(out, "unknown decoder failure", [&](Call& call) {
        if (filename_missing(filename)) return call.fail("empty filename");
        call.single_threaded();
        cv::Mat image = cv::imread(filename, flags);
        if (image.empty()) return call.fail("OpenCV could not read image");
        // A matrix with gaps between its rows is replaced by a clone, whose rows follow one
        // another without a gap.
        if (!image.isContinuous()) image = image.clone();
        return call.output(image, out, "out of memory");
    });
}

ORVO_API int orvo_decode_image_stack(const char* filename, int flags, orvo_image_stack* out)
{
    return orvo::record_call(out, "unknown multipage decoder failure", [&](Call& call) {
        if (filename_missing(filename)) return call.fail("empty filename");
        call.single_threaded();
        std::vector<cv::Mat> pages;
        if (!cv::imreadmulti(filename, pages, flags) || pages.empty())
            return call.fail("OpenCV could not read multipage image");
        return fill_stack(call, pages, out);
    });
}

ORVO_API void orvo_free_decoded_image_stack(orvo_image_stack* stack)
{
    if (!stack) return;
    // free accepts null and the pointer is cleared next, so a second call on the same stack
    // releases nothing.
    std::free(stack->data);
    stack->data = nullptr;
    stack->byte_count = 0;
}

ORVO_API int orvo_image_info(const char* filename, int flags, orvo_image_file_info* out)
{
    return orvo::record_call(out, "unknown image info failure", [&](Call& call) {
        if (filename_missing(filename)) return call.fail("empty filename");
        call.single_threaded();
        const cv::Mat image = cv::imread(filename, flags);
        if (image.empty()) return call.fail("OpenCV could not read image");
        // These describe the image as decoded under flags, so a flag that converts to grey or to 8
        // bits shows in channels and depth.
        out->width = image.cols;
        out->height = image.rows;
        out->depth = image.depth();
        out->channels = image.channels();
        const size_t pages = cv::imcount(filename, flags);
        out->page_count = pages > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int32_t>(pages);
        return 0;
    });
}

ORVO_API int orvo_write_image(const char* filename, const void* data, int rows, int cols, int channels, int depth,
                              int quality, char* error_text, size_t message_capacity)
{
    return orvo::cleared_buffer_call(error_text, message_capacity, "unknown image write failure", [&](Call& call) {
        if (filename_missing(filename)) return call.fail("empty filename");
        if (!data || rows <= 0 || cols <= 0 || channels <= 0) return call.fail("empty image");
        call.single_threaded();
        const size_t esize = orvo::element_size(depth);
        if (esize == 0) return call.fail("unsupported image depth");
        // More channels than OpenCV's type word holds would silently build a narrower matrix.
        if (channels > CV_CN_MAX) return call.fail("unsupported image channel count");
        cv::Mat image(rows, cols, CV_MAKETYPE(depth, channels));
        orvo::planar_to_interleaved(data, image, rows, cols, channels, esize, true);
        // Success is 1 here and 0 means that imwrite declined, whereas the decoding and query
        // calls return 0 on success.
        return cv::imwrite(filename, image, write_parameters(filename, quality)) ? 1 : 0;
    });
}

ORVO_API int orvo_have_image_reader(const char* filename, int* result, char* error_text, size_t message_capacity)
{
    return orvo::cleared_buffer_call(error_text, message_capacity, "unknown image reader capability failure",
                                     [&](Call& call) {
                                         // The result is cleared before the filename check, so a
                                         // failed call with a usable pointer leaves 0 in it, the
                                         // same answer as for an unsupported file.
                                         if (!result) return call.fail("empty output pointer");
                                         *result = 0;
                                         if (filename_missing(filename)) return call.fail("empty filename");
                                         call.single_threaded();
                                         *result = cv::haveImageReader(filename) ? 1 : 0;
                                         return 0;
                                     });
}

ORVO_API int orvo_have_image_writer(const char* filename, int* result, char* error_text, size_t message_capacity)
{
    return orvo::cleared_buffer_call(error_text, message_capacity, "unknown image writer capability failure",
                                     [&](Call& call) {
                                         if (!result) return call.fail("empty output pointer");
                                         *result = 0;
                                         if (filename_missing(filename)) return call.fail("empty filename");
                                         call.single_threaded();
                                         *result = cv::haveImageWriter(filename) ? 1 : 0;
                                         return 0;
                                     });
}

}  // extern "C"
