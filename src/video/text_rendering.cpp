// An 8-bit image as a byte string: every sample one UTF-8 character whose code point is its value.
#include "frame/frame.hpp"

#include <climits>
#include <cstdlib>

using orvo::Call;

namespace {

// The UTF-8 character of every sample value: 0 is written as 0x01, 1 to 127 as one byte, 128 to
// 255 as the two bytes of code point v.
struct Characters {
    unsigned char bytes[256][2];
    unsigned char length[256];
};

const Characters& utf8_characters()
{
    static const Characters table = [] {
        Characters t{};
        for (int v = 0; v < 256; ++v) {
            if (v == 0) {
                t.bytes[v][0] = 0x01;
                t.length[v] = 1;
            } else if (v < 128) {
                t.bytes[v][0] = static_cast<unsigned char>(v);
                t.length[v] = 1;
            } else {
                t.bytes[v][0] = static_cast<unsigned char>(0xC0 | (v >> 6));
                t.bytes[v][1] = static_cast<unsigned char>(0x80 | (v & 0x3F));
                t.length[v] = 2;
            }
        }
        return t;
    }();
    return table;
}

}  // namespace

extern "C" {

ORVO_API int orvo_image_to_utf(const orvo_image* image, orvo_byte_buffer* out)
{
    return orvo::record_call(out, "unknown image to text failure", [&](Call& call) {
        if (!image) return call.fail("missing image input");
        cv::Mat mat;
        if (!call.input(*image, mat)) return call.failed();
        if (mat.depth() != CV_8U) return call.fail("mat2utfimg requires a uint8 image");
        const int channels = mat.channels();
        uint64_t samples = 0, bytes = 0;
        if (!orvo::checked_product({static_cast<uint64_t>(mat.rows), static_cast<uint64_t>(mat.cols),
                                    static_cast<uint64_t>(channels)}, &samples) ||
            !orvo::checked_mul(samples, 2, &bytes) || samples > static_cast<uint64_t>(INT_MAX))
            return call.fail("image is too large for a byte buffer");
        auto* data = static_cast<unsigned char*>(call.allocate(bytes));
        if (!data) return call.failed();
        out->data = data;
        call.release_on_failure([out] {  // the failure text stays in message
            std::free(out->data);
            out->data = nullptr;
            out->count = 0;
        });
        const Characters& characters = utf8_characters();
        uint64_t written = 0;
        for (int r = 0; r < mat.rows; ++r) {
            const unsigned char* row = mat.ptr<unsigned char>(r);
            for (int c = 0; c < mat.cols; ++c) {
                const unsigned char* pixel = row + static_cast<size_t>(c) * static_cast<size_t>(channels);
                for (int k = channels - 1; k >= 0; --k) {  // R, G, B for colour: the last channel first
                    // Both bytes are stored and the length decides which count: the block holds
                    // two bytes a sample, so the second store stays inside it.
                    const unsigned char* character = characters.bytes[pixel[k]];
                    data[written] = character[0];
                    data[written + 1] = character[1];
                    written += characters.length[pixel[k]];
                }
            }
        }
        if (written > static_cast<uint64_t>(INT_MAX)) return call.fail("image is too large for a byte buffer");
        out->count = static_cast<int32_t>(written);
        return 0;
    });
}

ORVO_API void orvo_free_byte_buffer(orvo_byte_buffer* buffer)
{
    if (!buffer) return;
    std::free(buffer->data);
    buffer->data = nullptr;
    buffer->count = 0;
    buffer->message[0] = '\0';
}

}  // extern "C"
