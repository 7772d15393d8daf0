// The DICOM reader's parts: element headers parsed in place over the file's bytes, the skip of
// undefined-length sequences, value texts and numbers, stored-value decoding, and the whole
// read of a file image already in memory (which the exported reader and the fuzz target share).
#pragma once

#include "frame/frame.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace orvo::dicom {

struct Encoding {
    bool explicit_vr;
    bool little_endian;
};

constexpr Encoding implicit_little{false, true};
constexpr Encoding explicit_little{true, true};
constexpr Encoding explicit_big{true, false};

constexpr uint32_t undefined_length = 0xFFFFFFFFu;

// The header of one element. `vr` is empty when the header carries none.
struct Element {
    uint16_t group = 0;
    uint16_t element = 0;
    char vr[3] = {0, 0, 0};
    uint32_t length = 0;
    uint64_t value_offset = 0;
    uint64_t next_offset = 0;
};

// A read-only view of the file's bytes; every read is bounds-checked by its callers.
struct Bytes {
    const uint8_t* data;
    uint64_t size;
};

// How the Pixel Data is coded: native samples or one of the codecs of encapsulated data.
enum class Codec { native, rle, jpeg, jpeg_ls, jpeg2000 };

// Where a slice lies: the attributes the series reader sorts and checks by.
struct Geometry {
    double orientation[6] = {0, 0, 0, 0, 0, 0};  // (0020,0037): row then column direction cosines
    bool has_orientation = false;
    double position[3] = {0, 0, 0};  // (0020,0032), mm
    bool has_position = false;
    long instance_number = 0;  // (0020,0013)
    bool has_instance_number = false;
};

// A byte range of the file.
struct Span {
    uint64_t offset;
    uint64_t length;
};

// What the walk of a file found: the bytes its elements index (the file itself, or the
// inflated dataset of the deflated syntax), the Pixel Data element and how it is coded, the
// slice geometry, and once prepared the fragments of each compressed frame.
struct Dataset {
    Bytes bytes{nullptr, 0};
    std::vector<uint8_t> inflated;
    Encoding encoding{false, true};
    Codec codec = Codec::native;
    const char* codec_name = "";
    Element pixels;
    Geometry geometry;
    std::vector<std::vector<Span>> frames;
};

// Bounds a caller may set on one read: the largest result block and inflated dataset. With
// `header_only` the walk of a file's first bytes ends at the Pixel Data element's header even
// when its value lies beyond them (the series reader's first pass reads no more of a file).
struct Limits {
    uint64_t max_output_bytes = UINT64_MAX;
    bool header_only = false;
};

// Parses the element header at `offset`; false when the header or its defined-length value
// does not fit in the file.
bool parse_element(const Bytes& file, uint64_t offset, Encoding encoding, Element* out);

// Finds the end of an undefined-length sequence (target 0xE0DD) or item (0xE00D) whose value
// starts at `start`: the offset right after its delimiter. Nesting is followed with a stack of
// its own, so a deeply nested file cannot exhaust the call stack. False when a delimiter is
// missing or an element does not fit.
bool skip_undefined_length(const Bytes& file, uint64_t start, Encoding encoding, uint16_t target, uint64_t* end);

// The value bytes as text with trailing NULs and spaces and then leading spaces removed. An
// undefined-length element has no value bytes of its own and gives "".
std::string element_text(const Bytes& file, const Element& element);

// The decimal number that opens the text before the first backslash (leading white space and a
// '+' allowed), read with a full stop as the decimal mark whatever the process locale;
// `fallback` when nothing converts or it is out of range.
double parse_decimal(const std::string& text, double fallback);

// The stored value of a raw sample word: shifted down to the high bit, masked to bits_stored,
// sign-extended when signed.
double decode_stored_value(uint32_t raw, int bits_stored, int high_bit, bool is_signed);

// The whole read of a file image: fills `out` (zeroed by the caller) and `info` (reset by the
// caller); failures report their text through `call` and return -1.
int read_dicom_bytes(Call& call, const Bytes& file, int apply_rescale, orvo_volume* out, orvo_dicom_info* info,
                     const Limits& limits = Limits());

// The colour reader's whole read of a file image into `out` (zeroed by the caller).
int read_dicom_color_bytes(Call& call, const Bytes& file, orvo_image_stack* out, orvo_dicom_info* info,
                           const Limits& limits = Limits());

// The walk of a file image up to its Pixel Data: fills `info` (reset by the caller) and
// `dataset`; -1 with the reader's text.
int parse_dataset(Call& call, const Bytes& file, orvo_dicom_info* info, Dataset* dataset,
                  const Limits& limits = Limits());

// The Pixel Data checks of a grayscale image, in the reader's order, and for compressed data
// the division into frames: `*voxels` is rows * columns * frames. -1 with the reader's text.
int check_grey(Call& call, const orvo_dicom_info& info, Dataset* dataset, const Limits& limits, uint64_t* voxels);

// Decodes every frame of a checked grayscale dataset into `volume` (voxel (r, c, k) at
// r + rows * (c + columns * k)), with or without the rescale; the smallest and largest stored
// values into *lo and *hi. -1 with a text when a compressed frame does not decode.
int decode_grey(Call& call, const orvo_dicom_info& info, const Dataset& dataset, bool rescale, double* volume,
                int64_t* lo, int64_t* hi);

// The bytes of compressed frame k: a view into the file when the frame is one fragment, else
// the fragments joined in `scratch`.
Bytes frame_bytes(const Dataset& dataset, size_t k, std::vector<uint8_t>* scratch);

// A whole file read into one block (released with free): the reader's texts for a file that
// cannot be opened, is not a regular file or cannot be read.
using FileBlock = std::unique_ptr<uint8_t, BlockFree>;
int read_file(Call& call, const char* filename, FileBlock* block, uint64_t* size);

// The same into a buffer the caller reuses from file to file, at most `max_bytes` of it;
// *file_size is the whole file's size.
int read_file_start(Call& call, const char* filename, uint64_t max_bytes, std::vector<uint8_t>* buffer,
                    uint64_t* file_size);

// Puts `info` into its reset state (defaults of absent attributes).
void reset_info(orvo_dicom_info* info);

// One file's read as the exported readers make it: `info` reset, the filename checked, the whole
// file in memory, then `read(call, bytes)` over it.
template <class Read>
int with_file(Call& call, const char* filename, orvo_dicom_info* info, Read&& read)
{
    reset_info(info);
    if (!filename || filename[0] == '\0') return call.fail("a DICOM filename is required");
    FileBlock buffer;
    uint64_t bytes = 0;
    if (read_file(call, filename, &buffer, &bytes) != 0) return -1;
    return read(call, Bytes{buffer.get(), bytes});
}

}  // namespace orvo::dicom
