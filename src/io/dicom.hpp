// The DICOM reader's parts: element headers parsed in place over the file's bytes, the skip of
// undefined-length sequences, value texts and numbers, stored-value decoding, and the whole
// read of a file image already in memory (which the exported reader and the fuzz target share).
#pragma once

#include "frame/frame.hpp"

#include <cstdint>
#include <string>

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
int read_dicom_bytes(Call& call, const Bytes& file, int apply_rescale, orvo_volume* out, orvo_dicom_info* info);

// Puts `info` into its reset state (defaults of absent attributes).
void reset_info(orvo_dicom_info* info);

}  // namespace orvo::dicom
