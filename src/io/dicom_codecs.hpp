// Compressed DICOM pixel data: the transfer syntaxes the reader knows, the framing of
// encapsulated Pixel Data (Basic Offset Table, fragments, frames) checked against the file, the
// inflation of deflated datasets, and one frame's decode through the codec libraries (DCMTK's
// IJG decoders for the JPEG processes and its RLE decoder, CharLS for JPEG-LS, OpenJPEG for
// JPEG 2000). The framing is ours; the entropy decoding is always the library's.
#pragma once

#include "io/dicom.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace orvo::dicom {

// One transfer syntax the reader accepts.
struct TransferSyntax {
    const char* uid;
    Encoding encoding;  // of the dataset (after inflation for the deflated syntax)
    bool deflated;
    Codec codec;
    const char* name;  // the codec's name in failure texts ("JPEG-LS", ...)
};

// The entry whose UID equals `uid` exactly, or NULL.
const TransferSyntax* find_transfer_syntax(const std::string& uid);

// Inflates the raw deflate stream of `file` from `offset` to its end into `out`. The output
// is held within `limit` bytes; false with a text in `error` when the stream is damaged or
// larger.
bool inflate_dataset(const Bytes& file, uint64_t offset, uint64_t limit, std::vector<uint8_t>* out,
                     std::string* error);

// The fragments of each frame of encapsulated Pixel Data whose value starts at `value_offset`
// (the Basic Offset Table item first, then fragment items up to the Sequence Delimitation
// Item or the end of the file). Frames are found from the offset table when it has one entry
// per frame, else one fragment per frame when the counts agree, else (for a single frame) all
// fragments, else by the codestream start markers of the codec. Every item header and length
// is checked against the file. False with a text in `error`.
bool split_frames(const Bytes& file, uint64_t value_offset, int frames, Codec codec,
                  std::vector<std::vector<Span>>* out, std::string* error);

// The shape a decoded frame must have: the image attributes.
struct FrameShape {
    int rows;
    int cols;
    int samples;        // samples per pixel, 1 or 3
    int bytes;          // bytes per sample of the output, 1 or 2
    int bits_stored;    // lossy decodes are held to this range
    bool is_signed;
    bool ybr;           // the photometric interpretation is one of the YBR ones
};

// Decodes one compressed frame into `out` (rows * cols * samples samples of `bytes` bytes,
// little endian, row-major, samples of a pixel next to each other). `*rgb` tells whether the
// codec itself turned YBR samples into RGB. False with a text in `error` (the codec's own
// text where it gives one) when the frame does not decode or does not match the shape.
bool decode_frame(Codec codec, const uint8_t* data, uint64_t size, const FrameShape& shape, uint8_t* out,
                  bool* rgb, std::string* error);

}  // namespace orvo::dicom
