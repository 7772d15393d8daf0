// The library's own reader of DICOM files (PS3.10 file format; implicit VR little endian,
// explicit VR little endian, explicit VR big endian, deflated explicit VR little endian, and the
// encapsulated syntaxes whose frames go to the codecs of dicom_codecs.cpp). The file is outside
// input: every read is checked against the file's size, every size product is checked in 64
// bits, and the nesting of undefined-length sequences is followed without recursion.
#include "io/dicom.hpp"
#include "io/dicom_samples.hpp"

#include "io/dicom_codecs.hpp"

#include "volume/volume.hpp"

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <vector>

#include <sys/stat.h>

namespace orvo::dicom {

namespace {

// Turns the bytes of a DICOM file into a volume of doubles and a record of its attributes. Reader
// walks the top-level elements with parse_element, stores the attributes it knows and stops at
// Pixel Data, leaving its place in a Dataset. check_grey must then accept the record and, for
// compressed data, split the frames before decode_grey may run, because decoding relies on the
// sizes and bit ranges checked there. read_dicom_bytes runs these steps in order and allocates the
// volume between the last two. A Dataset refers to the file's bytes or to its own inflated copy,
// so these must outlive it.
uint16_t read_u16(const uint8_t* p, bool little_endian)
{
    return little_endian ? static_cast<uint16_t>(p[0] | (p[1] << 8)) : static_cast<uint16_t>((p[0] << 8) | p[1]);
}

uint32_t read_u32(const uint8_t* p, bool little_endian)
{
    // The bytes are widened to uint32_t before the shift, since a byte of 0x80 or more moved up 24
    // places would not fit a signed int.
    if (little_endian)
        return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
               (static_cast<uint32_t>(p[3]) << 24);
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

// VRs whose explicit header has two reserved bytes and a 32-bit length.
bool has_long_length(const char* vr)
{
    static const char* const long_vrs[] = {"OB", "OD", "OF", "OL", "OV", "OW", "SQ",
                                           "UC", "UN", "UR", "UT", "SV", "UV"};
    // Only the two letters are compared, because the VR taken from a file has no need of a
    // terminator here.
    for (const char* candidate : long_vrs)
        if (vr[0] == candidate[0] && vr[1] == candidate[1]) return true;
    return false;
}

constexpr uint16_t item_group = 0xFFFE;
constexpr uint16_t item_tag = 0xE000;
constexpr uint16_t item_delimiter = 0xE00D;
constexpr uint16_t sequence_delimiter = 0xE0DD;

}  // namespace

// Reads one element header at offset and works out where its value and the next element start. On
// false, out is untouched. With explicit VR, a two-byte US value at offset 132 has an 8-byte
// header, so its value starts at 140 and the next element at 142.
bool parse_element(const Bytes& file, uint64_t offset, Encoding encoding, Element* out)
{
    // The offset is compared with the size first, since the unsigned subtraction would wrap round
    // for an offset past the end.
    if (offset > file.size || file.size - offset < 8) return false;
    const uint8_t* p = file.data + offset;
    Element e;
    e.group = read_u16(p, encoding.little_endian);
    e.element = read_u16(p + 2, encoding.little_endian);
    uint64_t header = 8;
    // Items and delimiters carry no VR even in an explicit VR dataset: a 32-bit length follows
    // their tag directly, so they take the implicit branch.
    if (encoding.explicit_vr && e.group != item_group) {
        e.vr[0] = static_cast<char>(p[4]);
        e.vr[1] = static_cast<char>(p[5]);
        if (has_long_length(e.vr)) {
            if (file.size - offset < 12) return false;
            e.length = read_u32(p + 8, encoding.little_endian);
            header = 12;
        } else {
            e.length = read_u16(p + 6, encoding.little_endian);
        }
    } else {
        e.length = read_u32(p + 4, encoding.little_endian);
    }
    e.value_offset = offset + header;
    // There is no length to step over, so next_offset points at the nested content. A walker that
    // just follows it goes into the sequence; one that wants the element after it must call
    // skip_undefined_length.
    if (e.length == undefined_length) {
        e.next_offset = e.value_offset;
    } else {
        // The length is compared with the bytes left instead of being added to the offset. Callers
        // can then read the whole value of an accepted element without checking again.
        if (e.value_offset > file.size || file.size - e.value_offset < e.length) return false;
        e.next_offset = e.value_offset + e.length;
    }
    *out = e;
    return true;
}

// Finds the position just past the delimiter that closes the value beginning at start. For a
// sequence holding one item, both of undefined length, the list grows from {E0DD} to {E0DD, E00D};
// the item's delimiter removes the second entry, the sequence's removes the first, and end is set
// after that header. end is written only on success.
bool skip_undefined_length(const Bytes& file, uint64_t start, Encoding encoding, uint16_t target, uint64_t* end)
{
    // The delimiter each open level waits for, innermost last. Every step moves the position
    // forward by at least one header, so the loop ends within size / 8 steps.
    std::vector<uint16_t> targets{target};
    uint64_t position = start;
    while (position < file.size) {
        Element e;
        if (!parse_element(file, position, encoding, &e)) return false;
        position = e.next_offset;
        // Only the innermost open level can be closed. Values of known length are stepped over
        // whole, so bytes inside them that look like a delimiter are not seen.
        if (e.group == item_group && e.element == targets.back()) {
            targets.pop_back();
            if (targets.empty()) {
                *end = position;
                return true;
            }
            continue;
        }
        // An item of undefined length ends with an item delimiter; another element of undefined
        // length ends with a sequence delimiter.
        if (e.length == undefined_length)
            targets.push_back(e.group == item_group && e.element == item_tag ? item_delimiter : sequence_delimiter);
    }
    // The bytes ran out while at least one level was still open.
    return false;
}

// Gives the value without its padding: NULs and spaces at the end, spaces at the start. The
// element must have passed parse_element, as the value's bounds are not checked again. An
// undefined length gives an empty string, since the value has no known end.
std::string element_text(const Bytes& file, const Element& element)
{
    if (element.length == undefined_length) return std::string();
    const char* begin = reinterpret_cast<const char*>(file.data + element.value_offset);
    const char* stop = begin + element.length;
    while (stop > begin && (stop[-1] == '\0' || stop[-1] == ' ')) --stop;
    while (begin < stop && *begin == ' ') ++begin;
    return std::string(begin, stop);
}

double parse_decimal(const std::string& text, double fallback)
{
    // DICOM decimal strings always use a full stop, whatever LC_NUMERIC the host process has set,
    // so the text goes through from_chars rather than the locale-following strtod.
    const char* begin = text.data();
    // Only the first of several values is read: "0.5\0.25" gives 0.5. Without a backslash find
    // returns npos, and min falls back to the text's size.
    const char* end = begin + std::min(text.size(), text.find('\\'));
    while (begin < end && (*begin == ' ' || (*begin >= '\t' && *begin <= '\r'))) ++begin;
    // from_chars does not accept a leading plus sign, so it is dropped here. In "+-5" it stays,
    // which makes the conversion fail and not yield -5.
    if (begin < end && *begin == '+' && end - begin > 1 && begin[1] != '-') ++begin;
    double value = 0.0;
    const std::from_chars_result parsed = std::from_chars(begin, end, value, std::chars_format::general);
    // A number too large for a double, such as 1e999, gives the fallback too. Text after a valid
    // number is ignored, so "12 mm" gives 12.
    if (parsed.ec != std::errc() || parsed.ptr == begin) return fallback;
    return value;
}

namespace {

// decode_stored_value with its constants worked out once; the pixel loop uses it per sample.
struct StoredBits {
    // How many places the stored bits sit above bit 0 in the raw sample.
    int shift;
    uint32_t mask;
    // The top stored bit after the shift; 0 when bits_stored is outside 1 to 32, which turns sign
    // handling off.
    uint32_t sign_bit;
    int64_t sign_span;  // 2^bits_stored
    bool is_signed;

    // For 12 stored bits with high bit 15, the shift is 4, the mask 0xFFF, the sign bit 0x800 and
    // the span 4096.
    StoredBits(int bits_stored, int high_bit, bool signed_samples)
    {
        shift = high_bit - bits_stored + 1;
        // A 32-bit value must not be shifted by 32 places, so the full mask is given as a
        // constant.
        mask = bits_stored >= 32 ? 0xFFFFFFFFu : bits_stored <= 0 ? 0u : (1u << bits_stored) - 1u;
        sign_bit = bits_stored >= 1 && bits_stored <= 32 ? 1u << (bits_stored - 1) : 0u;
        // The span is kept in 64 bits because 2^32, needed for 32 stored bits, does not fit in 32.
        sign_span = bits_stored >= 1 && bits_stored <= 32 ? int64_t{1} << bits_stored : 0;
        is_signed = signed_samples;
    }

    int64_t operator()(uint32_t raw) const
    {
        // A shift of zero or less leaves the sample as it is, and one of 32 or more gives 0, since
        // C++ does not define either shift for a negative or too large count.
        uint32_t v = shift > 0 && shift < 32 ? raw >> shift : (shift >= 32 ? 0u : raw);
        v &= mask;
        // Two's complement by subtraction: 0xFFE in 12 bits is 4094, and 4094 - 4096 = -2.
        if (is_signed && (v & sign_bit)) return static_cast<int64_t>(v) - sign_span;
        return static_cast<int64_t>(v);
    }
};

}  // namespace

// The one-sample form of the rule. Raw 0xFFE0 with 12 stored bits, high bit 15 and signed samples
// becomes 0xFFE after the shift, then -2.0.
double decode_stored_value(uint32_t raw, int bits_stored, int high_bit, bool is_signed)
{
    return static_cast<double>(StoredBits(bits_stored, high_bit, is_signed)(raw));
}

// Sets what a file that lacks an attribute will report. NaN marks a measure as absent, where 0
// could pass for a value read from the file. Slope 1 and the zero intercept left by memset make
// rescaling change nothing.
void reset_info(orvo_dicom_info* info)
{
    std::memset(static_cast<void*>(info), 0, sizeof *info);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    info->frames = 1;
    info->samples_per_pixel = 1;
    info->rescale_slope = 1.0;
    info->window_center = nan;
    info->window_width = nan;
    info->pixel_spacing_row = nan;
    info->pixel_spacing_column = nan;
    info->slice_thickness = nan;
    info->spacing_between_slices = nan;
}

namespace {

// At most `n` characters of `text` into a field of n + 1 bytes, terminated.
void copy_field(char* field, size_t n, const std::string& text)
{
    // Longer text is cut to n characters, which leaves the last byte of the field for the
    // terminator.
    const size_t count = std::min(n, text.size());
    std::memcpy(field, text.data(), count);
    field[count] = '\0';
}

// Takes the limit from the array's own type, so changing a field's size in the record needs no
// change at the calls.
template <size_t N>
void copy_field(char (&field)[N], const std::string& text)
{
    copy_field(field, N - 1, text);
}

// The walk's view of one file: its bytes, its encoding and the record it fills.
class Reader {
public:
    // Keeps references and pointers to the arguments, so call and info must outlive the reader.
    Reader(Call& call, const Bytes& file, orvo_dicom_info* info) : call_(call), file_(file), info_(info) {}

    // Works in three stages: the meta group names the transfer syntax, the syntax sets the
    // encoding and codec, and the walk then fills the record until it meets Pixel Data. Reaching
    // the end without Pixel Data is a failure, though the record keeps what was stored by then.
    int read(Dataset* dataset, const Limits& limits)
    {
        uint64_t position = 0;
        // A file without the DICM mark is walked from its first byte as implicit VR little endian,
        // the syntax this UID names.
        std::string syntax = "1.2.840.10008.1.2";
        // The mark follows a 128-byte preamble, so the meta group starts at 132.
        if (file_.size >= 132 && std::memcmp(file_.data + 128, "DICM", 4) == 0) {
            position = 132;
            // The default must not survive here: a file with a meta group has to name its syntax,
            // and an empty string afterwards shows that it did not.
            syntax.clear();
            while (position < file_.size) {
                // The group decides first: the dataset's first element may be in another
                // encoding, and read as explicit VR little endian its length could seem to run
                // past the end of a perfectly good file.
                if (file_.size - position >= 8 && read_u16(file_.data + position, true) != 0x0002) break;
                Element e;
                // The meta group is read as explicit VR little endian whatever encoding the
                // dataset after it uses.
                if (!parse_element(file_, position, explicit_little, &e))
                    return call_.fail("invalid DICOM file-meta element");
                if (e.element == 0x0010) syntax = element_text(file_, e);
                position = e.next_offset;
            }
            if (syntax.empty()) return call_.fail("DICOM file meta does not contain Transfer Syntax UID");
        }
        copy_field(info_->transfer_syntax_uid, syntax);
        const TransferSyntax* transfer = find_transfer_syntax(syntax);
        if (!transfer)
            return call_.fail(("unsupported compressed or deflated DICOM transfer syntax: " + syntax).c_str());
        encoding_ = transfer->encoding;
        dataset->codec = transfer->codec;
        dataset->codec_name = transfer->name;
        if (transfer->deflated) {
            // Everything after the meta group is one raw deflate stream of an explicit VR little
            // endian dataset; the walk goes on over the inflated bytes.
            std::string error;
            if (!inflate_dataset(file_, position, limits.max_output_bytes, &dataset->inflated, &error))
                return call_.fail(error.c_str());
            // From here on offsets count from the start of the inflated bytes. dataset->inflated
            // must not be resized afterwards, because dataset->bytes will point into it.
            file_ = {dataset->inflated.data(), dataset->inflated.size()};
            position = 0;
        }

        while (position < file_.size) {
            Element e;
            if (!parse_element(file_, position, encoding_, &e)) {
                // When only headers are wanted, the bytes held may stop inside the pixels, and
                // parse_element then refuses an element that is valid in the full file. Only Pixel
                // Data is excused; another element cut short is still a failure.
                if (!limits.header_only || !pixel_header_at(position, &e))
                    return call_.fail("invalid DICOM dataset element");
            }
            // This test comes before the one for undefined length, because encapsulated Pixel Data
            // has an undefined length too and would otherwise be skipped as a sequence. Pixel Data
            // inside a sequence does not get here, since nested content is stepped over.
            // Attributes placed after the pixels are not read.
            if (e.group == 0x7FE0 && e.element == 0x0010) {
                dataset->bytes = file_;
                dataset->encoding = encoding_;
                dataset->pixels = e;
                dataset->geometry = geometry_;
                return 0;
            }
            if (e.length == undefined_length) {
                // Moves position past the closing delimiter, so attributes nested in the sequence
                // cannot overwrite those of the image.
                if (!skip_undefined_length(file_, e.value_offset, encoding_, sequence_delimiter, &position))
                    return call_.fail("unterminated undefined-length DICOM sequence");
                continue;
            }
            store(e);
            position = e.next_offset;
        }
        return call_.fail("DICOM file does not contain uncompressed Pixel Data");
    }

private:
    std::string text(const Element& e) const { return element_text(file_, e); }

    // The header of a Pixel Data element at `position` whose value runs past the bytes held
    // (only its header is wanted; its value must not be read).
    bool pixel_header_at(uint64_t position, Element* e) const
    {
        // The header itself must still be complete; only the value may be cut short.
        if (position > file_.size || file_.size - position < 8) return false;
        const uint8_t* p = file_.data + position;
        if (read_u16(p, encoding_.little_endian) != 0x7FE0 || read_u16(p + 2, encoding_.little_endian) != 0x0010)
            return false;
        Element pixels;
        pixels.group = 0x7FE0;
        pixels.element = 0x0010;
        uint64_t header = 8;
        if (encoding_.explicit_vr) {
            pixels.vr[0] = static_cast<char>(p[4]);
            pixels.vr[1] = static_cast<char>(p[5]);
            if (has_long_length(pixels.vr)) {
                if (file_.size - position < 12) return false;
                header = 12;
                pixels.length = read_u32(p + 8, encoding_.little_endian);
            } else {
                pixels.length = read_u16(p + 6, encoding_.little_endian);
            }
        } else {
            pixels.length = read_u32(p + 4, encoding_.little_endian);
        }
        // The length is kept as declared, though it may reach beyond the bytes held. next_offset
        // stays at the value's start because the value's end is not available.
        pixels.value_offset = position + header;
        pixels.next_offset = pixels.value_offset;
        *e = pixels;
        return true;
    }

    void store_u16(const Element& e, int32_t* field) const
    {
        // A value shorter than two bytes leaves the field as it was. Of several values only the
        // first is taken.
        if (e.length >= 2) *field = read_u16(file_.data + e.value_offset, encoding_.little_endian);
    }

    // The callers choose what unreadable text does: window and thickness fields pass their present
    // value and so keep it, while slope and intercept go back to 1 and 0.
    void store_decimal(const Element& e, double* field, double fallback) const
    {
        *field = parse_decimal(text(e), fallback);
    }

    // `count` backslash-separated finite decimals into `values`; false (values unchanged) when
    // the text holds fewer or one does not convert.
    bool store_decimals(const Element& e, double* values, int count) const
    {
        const std::string all = text(e);
        // Room for the six numbers of an orientation, so count must not exceed 6.
        double parsed[6];
        size_t start = 0;
        for (int n = 0; n < count; ++n) {
            // The text has run out. For "1\2" and a count of 3, start goes 0, 2, 4, and 4 is past
            // the size of 3.
            if (start > all.size()) return false;
            const size_t stop = std::min(all.find('\\', start), all.size());
            const std::string one = all.substr(start, stop - start);
            const double nan = std::numeric_limits<double>::quiet_NaN();
            // NaN as the fallback lets the one finite test catch text that does not convert as
            // well as a written infinity or NaN.
            parsed[n] = parse_decimal(one, nan);
            if (!std::isfinite(parsed[n])) return false;
            start = stop + 1;
        }
        // Copied only after the last number has converted, so a failure cannot leave a half-filled
        // position or orientation.
        std::copy(parsed, parsed + count, values);
        return true;
    }

    // The attribute table: every other tag is stepped over.
    void store(const Element& e)
    {
        orvo_dicom_info& i = *info_;
        // Group and element are joined into one key: group 0x0028 with element 0x0010 is
        // 0x00280010. A tag that occurs twice at the top level is stored twice, and the later
        // value usually stands.
        switch ((static_cast<uint32_t>(e.group) << 16) | e.element) {
        case 0x00080016: copy_field(i.sop_class_uid, text(e)); break;
        case 0x00080020: copy_field(i.study_date, text(e)); break;
        case 0x00080060: copy_field(i.modality, text(e)); break;
        case 0x00080070: copy_field(i.manufacturer, text(e)); break;
        case 0x00081030: copy_field(i.study_description, text(e)); break;
        case 0x0008103E: copy_field(i.series_description, text(e)); break;
        case 0x00100010: copy_field(i.patient_name, text(e)); break;
        case 0x00100020: copy_field(i.patient_id, text(e)); break;
        case 0x00180050: store_decimal(e, &i.slice_thickness, i.slice_thickness); break;
        case 0x00180088: store_decimal(e, &i.spacing_between_slices, i.spacing_between_slices); break;
        case 0x0020000D: copy_field(i.study_instance_uid, text(e)); break;
        case 0x0020000E: copy_field(i.series_instance_uid, text(e)); break;
        case 0x00200013: {
            const std::string value = text(e);
            char* stop = nullptr;
            errno = 0;
            const long n = std::strtol(value.c_str(), &stop, 10);
            // At least one digit must convert and the number must fit a long; otherwise the number
            // is 0 and the flag tells this apart from a real 0.
            geometry_.has_instance_number = stop != value.c_str() && errno == 0;
            geometry_.instance_number = geometry_.has_instance_number ? n : 0;
            break;
        }
        case 0x00200032: geometry_.has_position = store_decimals(e, geometry_.position, 3); break;
        case 0x00200037: geometry_.has_orientation = store_decimals(e, geometry_.orientation, 6); break;
        case 0x00280002: store_u16(e, &i.samples_per_pixel); break;
        case 0x00280004: copy_field(i.photometric_interpretation, text(e)); break;
        case 0x00280006: store_u16(e, &i.planar_configuration); break;
        case 0x00280008: i.frames = frame_count(text(e)); break;
        case 0x00280010: store_u16(e, &i.rows); break;
        case 0x00280011: store_u16(e, &i.columns); break;
        case 0x00280030: {
            const std::string spacing = text(e);
            // The row spacing comes first and the column spacing after the backslash: "0.7\0.6"
            // gives 0.7 and 0.6. With a single value the column spacing keeps what it held.
            i.pixel_spacing_row = parse_decimal(spacing, i.pixel_spacing_row);
            const size_t backslash = spacing.find('\\');
            if (backslash != std::string::npos)
                i.pixel_spacing_column = parse_decimal(spacing.substr(backslash + 1), i.pixel_spacing_column);
            break;
        }
        case 0x00280100: store_u16(e, &i.bits_allocated); break;
        case 0x00280101: store_u16(e, &i.bits_stored); break;
        case 0x00280102: store_u16(e, &i.high_bit); break;
        case 0x00280103: store_u16(e, &i.pixel_representation); break;
        case 0x00281050: store_decimal(e, &i.window_center, i.window_center); break;
        case 0x00281051: store_decimal(e, &i.window_width, i.window_width); break;
        case 0x00281052: store_decimal(e, &i.rescale_intercept, 0.0); break;
        case 0x00281053: store_decimal(e, &i.rescale_slope, 1.0); break;
        default: break;
        }
    }

    // Number of Frames: base-10 integer text, 1 when nothing converts or it is out of range.
    // A value beyond the int32 field is held at the field's limits rather than wrapped, so a
    // huge count fails on the Pixel Data length instead of decoding some other frame count.
    static int32_t frame_count(const std::string& value)
    {
        const char* begin = value.c_str();
        char* stop = nullptr;
        errno = 0;
        const long n = std::strtol(begin, &stop, 10);
        // Empty text gives 1, while "0" converts and is returned as 0, which check_grey later
        // refuses. errno has to be cleared before the call because strtol sets it on overflow but
        // does not reset it.
        if (stop == begin || errno != 0) return 1;
        if (n > INT32_MAX) return INT32_MAX;
        if (n < INT32_MIN) return INT32_MIN;
        return static_cast<int32_t>(n);
    }

    Call& call_;
    // Replaced by the inflated bytes when the syntax is deflated.
    Bytes file_;
    orvo_dicom_info* info_;
    // Holds until the transfer syntax has been looked up.
    Encoding encoding_ = implicit_little;
    Geometry geometry_;
};

// The samples of uncompressed frames through the conversion of dicom_samples.cpp.
template <int Bytes_, bool LittleEndian>
void decode_samples(const uint8_t* samples, int rows, int cols, int frames, const StoredBits& bits, bool rescale,
                    double slope, double intercept, double* volume, int64_t* min_value, int64_t* max_value)
{
    // The rule has no separate flag for signed samples: a sign bit of 0 stands for unsigned.
    const SampleRule rule{Bytes_, LittleEndian, bits.shift, bits.mask, bits.is_signed ? bits.sign_bit : 0u,
                          rescale, slope, intercept};
    decode_frames(samples, rows, cols, frames, rule, volume, min_value, max_value);
}

}  // namespace

// Does not reset info: fields whose attributes are absent keep what they held on entry, so the
// defaults of reset_info must already be in place.
int parse_dataset(Call& call, const Bytes& file, orvo_dicom_info* info, Dataset* dataset, const Limits& limits)
{
    return Reader(call, file, info).read(dataset, limits);
}

// Decides whether the parsed image can be decoded as grey and gives its voxel count. decode_grey
// repeats none of these tests. For compressed data it also fills dataset->frames, and voxels is
// written only on success.
int check_grey(Call& call, const orvo_dicom_info& i, Dataset* dataset, const Limits& limits, uint64_t* voxels)
{
    const Element& pixels = dataset->pixels;
    const bool compressed = dataset->codec != Codec::native;
    // Native pixels need a known length, and compressed ones come as a list of fragments with an
    // undefined length, so each kind is refused in the other's form.
    if (!compressed && pixels.length == undefined_length)
        return call.fail("encapsulated DICOM Pixel Data is not supported");
    if (compressed && pixels.length != undefined_length)
        return call.fail("compressed DICOM Pixel Data is not encapsulated");
    if (i.rows <= 0 || i.columns <= 0 || i.frames <= 0)
        return call.fail("DICOM Rows, Columns, or Number of Frames is invalid");
    if (i.samples_per_pixel != 1) return call.fail("only single-sample grayscale DICOM images are supported");
    const std::string photometric = i.photometric_interpretation;
    if (photometric != "MONOCHROME1" && photometric != "MONOCHROME2")
        return call.fail(("unsupported DICOM photometric interpretation: " + photometric).c_str());
    if (i.bits_allocated != 8 && i.bits_allocated != 16)
        return call.fail("only 8-bit and 16-bit DICOM pixels are supported");
    // The stored bits must lie wholly inside the sample. With 16 bits allocated and 12 stored,
    // high bits 11 to 15 pass; 10 would put the lowest stored bit below bit 0.
    if (i.bits_stored < 1 || i.bits_stored > i.bits_allocated || i.high_bit < i.bits_stored - 1 ||
        i.high_bit >= i.bits_allocated)
        return call.fail("invalid DICOM stored-bit metadata");
    uint64_t n = 0;
    if (!checked_product({static_cast<uint64_t>(i.rows), static_cast<uint64_t>(i.columns),
                          static_cast<uint64_t>(i.frames)},
                         &n))
        return call.fail("DICOM dimensions are too large");
    const uint64_t b = static_cast<uint64_t>(i.bits_allocated / 8);
    uint64_t sample_bytes = 0;
    // Only a value that is too short is refused; extra bytes at the end, such as padding, are
    // allowed. 512 x 512 x 100 samples of 16 bits need 52428800 bytes.
    if (!compressed && (!checked_mul(n, b, &sample_bytes) || pixels.length < sample_bytes))
        return call.fail("DICOM Pixel Data is shorter than its declared dimensions");
    // The first test keeps n * 8 from overflowing 64 bits, so it must stand before the second.
    // Each voxel becomes an 8-byte double, whatever its size in the file.
    if (n > (uint64_t{1} << 61) - 1 || n * 8 > limits.max_output_bytes)
        return call.fail("DICOM output volume is too large");
    if (compressed) {
        std::string error;
        if (!split_frames(dataset->bytes, pixels.value_offset, i.frames, dataset->codec, &dataset->frames, &error))
            return call.fail(error.c_str());
    }
    *voxels = n;
    return 0;
}

// Gives the compressed bytes of frame k in one run. The result may point into scratch and then
// holds only until scratch is next changed; k must be below dataset.frames.size().
Bytes frame_bytes(const Dataset& dataset, size_t k, std::vector<uint8_t>* scratch)
{
    const std::vector<Span>& fragments = dataset.frames[k];
    // A frame in one fragment is used where it lies, without a copy.
    if (fragments.size() == 1) return {dataset.bytes.data + fragments[0].offset, fragments[0].length};
    scratch->clear();
    for (const Span& f : fragments)
        scratch->insert(scratch->end(), dataset.bytes.data + f.offset, dataset.bytes.data + f.offset + f.length);
    return {scratch->data(), scratch->size()};
}

// Fills volume with rows * columns * frames doubles and gives the lowest and highest sample found.
// Native frames go through in one call; compressed ones are decoded one at a time into a shared
// buffer. A failure partway leaves the earlier frames written, and the caller has to drop the
// volume.
int decode_grey(Call& call, const orvo_dicom_info& i, const Dataset& dataset, bool rescale, double* volume,
                int64_t* lo, int64_t* hi)
{
    const uint64_t b = static_cast<uint64_t>(i.bits_allocated / 8);
    if (dataset.codec == Codec::native) {
        const StoredBits bits(i.bits_stored, i.high_bit, i.pixel_representation != 0);
        const uint8_t* samples = dataset.bytes.data + dataset.pixels.value_offset;
        // Single-byte samples have no byte order, so one form serves both encodings here.
        if (b == 1)
            decode_samples<1, true>(samples, i.rows, i.columns, i.frames, bits, rescale, i.rescale_slope,
                                    i.rescale_intercept, volume, lo, hi);
        else if (dataset.encoding.little_endian)
            decode_samples<2, true>(samples, i.rows, i.columns, i.frames, bits, rescale, i.rescale_slope,
                                    i.rescale_intercept, volume, lo, hi);
        else
            decode_samples<2, false>(samples, i.rows, i.columns, i.frames, bits, rescale, i.rescale_slope,
                                     i.rescale_intercept, volume, lo, hi);
        return 0;
    }
    // Decoded samples hold the stored value in their low bits_stored bits.
    const StoredBits bits(i.bits_stored, i.bits_stored - 1, i.pixel_representation != 0);
    // The sample size, stored bits and sign are passed on so that the codec's output matches what
    // bits expects.
    const FrameShape shape{i.rows, i.columns, 1, static_cast<int>(b), i.bits_stored, i.pixel_representation != 0, false};
    const uint64_t plane = static_cast<uint64_t>(i.rows) * static_cast<uint64_t>(i.columns);
    // Holds one decoded frame and is reused, so memory for decoded samples does not grow with the
    // number of frames.
    std::vector<uint8_t> decoded(plane * b);
    std::vector<uint8_t> scratch;
    *lo = std::numeric_limits<int32_t>::max();
    *hi = std::numeric_limits<int32_t>::min();
    for (size_t k = 0; k < dataset.frames.size(); ++k) {
        const Bytes frame = frame_bytes(dataset, k, &scratch);
        std::string error;
        bool rgb = false;
        if (!decode_frame(dataset.codec, frame.data, frame.size, shape, decoded.data(), &rgb, &error))
            return call.fail(error.c_str());
        int64_t frame_lo = 0, frame_hi = 0;
        // Frame k starts k planes into the volume: with 512 x 512 pixels, frame 2 begins at double
        // 524288.
        double* target = volume + k * plane;
        if (b == 1)
            decode_samples<1, true>(decoded.data(), i.rows, i.columns, 1, bits, rescale, i.rescale_slope,
                                    i.rescale_intercept, target, &frame_lo, &frame_hi);
        else
            decode_samples<2, true>(decoded.data(), i.rows, i.columns, 1, bits, rescale, i.rescale_slope,
                                    i.rescale_intercept, target, &frame_lo, &frame_hi);
        *lo = std::min(*lo, frame_lo);
        *hi = std::max(*hi, frame_hi);
    }
    return 0;
}

// Takes the file from bytes to a finished volume. The helpers have already recorded their message
// through call when they return nonzero, so -1 is just passed on. Until check_grey has succeeded,
// out is not touched.
int read_dicom_bytes(Call& call, const Bytes& file, int apply_rescale, orvo_volume* out, orvo_dicom_info* info,
                     const Limits& limits)
{
    Dataset dataset;
    if (parse_dataset(call, file, info, &dataset, limits) != 0) return -1;
    orvo_dicom_info& i = *info;
    uint64_t n = 0;
    if (check_grey(call, i, &dataset, limits, &n) != 0) return -1;

    out->rows = i.rows;
    out->cols = i.columns;
    out->slices = i.frames;
    out->depth = 6;
    out->byte_count = n * 8;
    out->data = allocate_block(out->byte_count);
    if (!out->data) return call.fail("out of memory while decoding DICOM Pixel Data");
    out->owns_data = 1;
    // Registered once the block exists and before decoding, since a damaged compressed frame can
    // still make the call fail.
    call.release_on_failure(out);

    // An empty range, lowest above highest, stands in the record if decoding fails before the real
    // limits are known.
    i.min_value = std::numeric_limits<double>::infinity();
    i.max_value = -std::numeric_limits<double>::infinity();
    const bool rescale = apply_rescale != 0;
    int64_t lo = 0, hi = 0;
    if (decode_grey(call, i, dataset, rescale, static_cast<double*>(out->data), &lo, &hi) != 0) return -1;
    i.min_value = static_cast<double>(lo);
    i.max_value = static_cast<double>(hi);
    // Tells that rescaling was asked for, not that the file gave a slope; without one the defaults
    // 1 and 0 were used.
    i.rescale_applied = rescale ? 1 : 0;
    return 0;
}

namespace {

// Closes the file on every return path. unique_ptr does not call it for a null pointer, so a
// failed fopen needs no special case.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

// Loads a whole regular file into a new block. block and size_out are set only after the last byte
// has been read, so a failure leaves both as they were.
int read_file(Call& call, const char* filename, FileBlock* block, uint64_t* size_out)
{
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(filename, "rb"));
    if (!file) return call.fail((std::string("cannot open DICOM file: ") + filename).c_str());
    long size = -1;
    // The size stays -1 if the seek fails, and the test below then refuses it along with an empty
    // file.
    if (std::fseek(file.get(), 0, SEEK_END) == 0) size = std::ftell(file.get());
    // A path that is not a regular file of that size (a directory, a /proc entry whose end lies
    // at the largest offset) has no size to hold in memory.
    struct stat status;
    if (fstat(fileno(file.get()), &status) == 0 &&
        (!S_ISREG(status.st_mode) || static_cast<long long>(status.st_size) != static_cast<long long>(size)))
        size = -1;
    if (size < 1) return call.fail("invalid DICOM file size");
    // Measuring left the position at the end, so reading needs a return to the start.
    if (std::fseek(file.get(), 0, SEEK_SET) != 0) return call.fail("could not read complete DICOM file");
    const uint64_t bytes = static_cast<uint64_t>(size);
    FileBlock buffer(static_cast<uint8_t*>(allocate_block(bytes)));
    if (!buffer) return call.fail("out of memory while reading DICOM file");
    if (std::fread(buffer.get(), 1, static_cast<size_t>(bytes), file.get()) != static_cast<size_t>(bytes))
        return call.fail("could not read complete DICOM file");
    *block = std::move(buffer);
    *size_out = bytes;
    return 0;
}

// Reads at most max_bytes from the start of a file. file_size gets the size of the whole file, so
// the bytes read number the smaller of file_size and max_bytes.
int read_file_start(Call& call, const char* filename, uint64_t max_bytes, std::vector<uint8_t>* buffer,
                    uint64_t* file_size)
{
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(filename, "rb"));
    if (!file) return call.fail((std::string("cannot open DICOM file: ") + filename).c_str());
    struct stat status;
    // The size comes from fstat alone here, so its failure is an error, whereas read_file can go
    // on with the size from ftell.
    if (fstat(fileno(file.get()), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 1)
        return call.fail("invalid DICOM file size");
    const uint64_t size = static_cast<uint64_t>(status.st_size);
    const uint64_t wanted = std::min(size, max_bytes);
    if (wanted > SIZE_MAX) return call.fail("out of memory while reading DICOM file");
    // The buffer only grows, which lets a caller reuse it over many files. Its size can therefore
    // exceed the bytes read, and what lies beyond them is left from earlier use.
    if (buffer->size() < wanted) buffer->resize(static_cast<size_t>(wanted));
    if (std::fread(buffer->data(), 1, static_cast<size_t>(wanted), file.get()) != static_cast<size_t>(wanted))
        return call.fail("could not read complete DICOM file");
    *file_size = size;
    return 0;
}

}  // namespace orvo::dicom

// The C entry point: with_file supplies the file's bytes to the inner lambda, which decodes them
// into out and info. A nonzero apply_rescale asks for slope and intercept to be applied.
extern "C" ORVO_API int orvo_read_dicom(const char* filename, int apply_rescale, orvo_volume* out,
                                        orvo_dicom_info* info)
{
    return orvo::records_call(
        "unknown DICOM reader failure",
        [&](orvo::Call& call) {
            return orvo::dicom::with_file(call, filename, info, [&](orvo::Call& c, const orvo::dicom::Bytes& file) {
                return orvo::dicom::read_dicom_bytes(c, file, apply_rescale, out, info);
            });
        },
        out, info);
}
