// A small writer of DICOM files for the reader's tests: elements in any of the three
// uncompressed transfer syntaxes, sequences and items of defined or undefined length, with or
// without the preamble and its file-meta group; encapsulated Pixel Data from given fragments
// and offset table, and the dataset deflated for the deflated syntax.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace orvo_test {

enum class Syntax { implicit_little, explicit_little, explicit_big };

inline const char* syntax_uid(Syntax syntax)
{
    switch (syntax) {
    case Syntax::implicit_little: return "1.2.840.10008.1.2";
    case Syntax::explicit_little: return "1.2.840.10008.1.2.1";
    default: return "1.2.840.10008.1.2.2";
    }
}

class DicomWriter {
public:
    explicit DicomWriter(Syntax syntax = Syntax::explicit_little) : syntax_(syntax), uid_(syntax_uid(syntax)) {}

    bool explicit_vr() const { return syntax_ != Syntax::implicit_little; }
    bool little() const { return syntax_ != Syntax::explicit_big; }

    // The Transfer Syntax UID value as written into the meta group (may differ from the syntax
    // the dataset is written in, to test refusals and padding).
    DicomWriter& meta_uid(const std::string& uid)
    {
        uid_ = uid;
        return *this;
    }
    DicomWriter& no_preamble()
    {
        preamble_ = false;
        return *this;
    }

    // One element with the given value bytes (VR ignored in implicit syntax).
    DicomWriter& raw(uint16_t group, uint16_t element, const char* vr, const std::vector<uint8_t>& value)
    {
        header(body_, group, element, vr, static_cast<uint32_t>(value.size()), explicit_vr(), little());
        body_.insert(body_.end(), value.begin(), value.end());
        return *this;
    }

    // A text value padded to even length with a space.
    DicomWriter& text(uint16_t group, uint16_t element, const char* vr, std::string value)
    {
        if (value.size() % 2) value += ' ';
        return raw(group, element, vr, std::vector<uint8_t>(value.begin(), value.end()));
    }

    // A UID value padded to even length with a NUL.
    DicomWriter& uid(uint16_t group, uint16_t element, std::string value)
    {
        if (value.size() % 2) value += '\0';
        return raw(group, element, "UI", std::vector<uint8_t>(value.begin(), value.end()));
    }

    DicomWriter& u16(uint16_t group, uint16_t element, uint16_t value)
    {
        std::vector<uint8_t> bytes;
        put16(bytes, value, little());
        return raw(group, element, "US", bytes);
    }

    // The usual image attributes of a grayscale image.
    DicomWriter& image(int rows, int cols, int bits_allocated, int bits_stored, int high_bit, int signed_samples,
                       const std::string& photometric = "MONOCHROME2")
    {
        u16(0x0028, 0x0002, 1);
        text(0x0028, 0x0004, "CS", photometric);
        u16(0x0028, 0x0010, static_cast<uint16_t>(rows));
        u16(0x0028, 0x0011, static_cast<uint16_t>(cols));
        u16(0x0028, 0x0100, static_cast<uint16_t>(bits_allocated));
        u16(0x0028, 0x0101, static_cast<uint16_t>(bits_stored));
        u16(0x0028, 0x0102, static_cast<uint16_t>(high_bit));
        return u16(0x0028, 0x0103, static_cast<uint16_t>(signed_samples));
    }

    // Pixel Data of 16-bit words in the syntax's byte order, with `extra` bytes appended (or
    // removed when negative) to the value.
    DicomWriter& pixels16(const std::vector<uint16_t>& samples, int extra = 0)
    {
        std::vector<uint8_t> bytes;
        for (uint16_t s : samples) put16(bytes, s, little());
        resize_by(bytes, extra);
        return raw(0x7FE0, 0x0010, "OW", bytes);
    }
    DicomWriter& pixels8(const std::vector<uint8_t>& samples, int extra = 0)
    {
        std::vector<uint8_t> bytes = samples;
        resize_by(bytes, extra);
        return raw(0x7FE0, 0x0010, "OB", bytes);
    }

    // Encapsulated Pixel Data: the Basic Offset Table item holding `offsets`, one item per
    // fragment, and the Sequence Delimitation Item unless `delimit` is false.
    DicomWriter& encapsulated(const std::vector<std::vector<uint8_t>>& fragments, const std::vector<uint32_t>& offsets,
                              bool delimit = true)
    {
        header(body_, 0x7FE0, 0x0010, "OB", 0xFFFFFFFFu, explicit_vr(), little());
        item_header(0xE000, static_cast<uint32_t>(offsets.size() * 4));
        for (uint32_t o : offsets) put32(body_, o, little());
        for (const std::vector<uint8_t>& f : fragments) item_of(f);
        if (delimit) end_sequence();
        return *this;
    }

    // Undefined-length sequences and items; the caller closes what it opens (or leaves it
    // open to test the failure).
    DicomWriter& begin_sequence(uint16_t group, uint16_t element)
    {
        header(body_, group, element, "SQ", 0xFFFFFFFFu, explicit_vr(), little());
        return *this;
    }
    DicomWriter& begin_item() { return item_header(0xE000, 0xFFFFFFFFu); }
    DicomWriter& end_item() { return item_header(0xE00D, 0); }
    DicomWriter& end_sequence() { return item_header(0xE0DD, 0); }
    // An item of defined length holding the given encoded bytes.
    DicomWriter& item_of(const std::vector<uint8_t>& content)
    {
        item_header(0xE000, static_cast<uint32_t>(content.size()));
        body_.insert(body_.end(), content.begin(), content.end());
        return *this;
    }
    // Encoded elements of another writer's dataset (for item contents).
    const std::vector<uint8_t>& dataset() const { return body_; }

    std::vector<uint8_t> bytes() const
    {
        std::vector<uint8_t> out;
        if (preamble_) {
            out.assign(128, 0);
            out.insert(out.end(), {'D', 'I', 'C', 'M'});
            std::string uid = uid_;
            if (uid.size() % 2) uid += '\0';
            header(out, 0x0002, 0x0010, "UI", static_cast<uint32_t>(uid.size()), true, true);
            out.insert(out.end(), uid.begin(), uid.end());
        }
        out.insert(out.end(), body_.begin(), body_.end());
        return out;
    }

    void save(const std::string& path) const { save_bytes(path, bytes()); }

    // The file with its dataset as one raw deflate stream (for the deflated syntax, whose meta
    // UID the caller sets; the dataset itself is written in explicit VR little endian).
    std::vector<uint8_t> deflated_bytes() const
    {
        std::vector<uint8_t> out = bytes();
        const size_t head = out.size() - body_.size();
        out.resize(head);
        z_stream z{};
        deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
        std::vector<uint8_t> packed(deflateBound(&z, body_.size()));
        z.next_in = const_cast<Bytef*>(body_.data());
        z.avail_in = static_cast<uInt>(body_.size());
        z.next_out = packed.data();
        z.avail_out = static_cast<uInt>(packed.size());
        deflate(&z, Z_FINISH);
        packed.resize(packed.size() - z.avail_out);
        deflateEnd(&z);
        out.insert(out.end(), packed.begin(), packed.end());
        return out;
    }

    static void save_bytes(const std::string& path, const std::vector<uint8_t>& bytes)
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    // An RLE Lossless frame: the 64-byte header and each segment as literal runs, padded to even.
    static std::vector<uint8_t> rle_frame(const std::vector<std::vector<uint8_t>>& segments)
    {
        std::vector<uint8_t> out(64, 0);
        out[0] = static_cast<uint8_t>(segments.size());
        for (size_t s = 0; s < segments.size(); ++s) {
            const uint32_t offset = static_cast<uint32_t>(out.size());
            for (size_t b = 0; b < 4; ++b) out[4 + 4 * s + b] = static_cast<uint8_t>(offset >> (8 * b));
            for (size_t at = 0; at < segments[s].size(); at += 128) {
                const size_t n = segments[s].size() - at < 128 ? segments[s].size() - at : 128;
                out.push_back(static_cast<uint8_t>(n - 1));
                out.insert(out.end(), segments[s].begin() + static_cast<std::ptrdiff_t>(at),
                           segments[s].begin() + static_cast<std::ptrdiff_t>(at + n));
            }
            if (out.size() % 2) out.push_back(0);
        }
        return out;
    }

    static void put16(std::vector<uint8_t>& out, uint16_t v, bool little_endian)
    {
        if (little_endian)
            out.insert(out.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)});
        else
            out.insert(out.end(), {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)});
    }
    static void put32(std::vector<uint8_t>& out, uint32_t v, bool little_endian)
    {
        if (little_endian) {
            put16(out, static_cast<uint16_t>(v), true);
            put16(out, static_cast<uint16_t>(v >> 16), true);
        } else {
            put16(out, static_cast<uint16_t>(v >> 16), false);
            put16(out, static_cast<uint16_t>(v), false);
        }
    }

private:
    static bool long_vr(const char* vr)
    {
        for (const char* v : {"OB", "OD", "OF", "OL", "OV", "OW", "SQ", "UC", "UN", "UR", "UT", "SV", "UV"})
            if (std::strncmp(v, vr, 2) == 0) return true;
        return false;
    }

    static void header(std::vector<uint8_t>& out, uint16_t group, uint16_t element, const char* vr, uint32_t length,
                       bool explicit_vr, bool little_endian)
    {
        put16(out, group, little_endian);
        put16(out, element, little_endian);
        if (explicit_vr && group != 0xFFFE) {
            out.insert(out.end(), {static_cast<uint8_t>(vr[0]), static_cast<uint8_t>(vr[1])});
            if (long_vr(vr)) {
                out.insert(out.end(), {0, 0});
                put32(out, length, little_endian);
            } else {
                put16(out, static_cast<uint16_t>(length), little_endian);
            }
        } else {
            put32(out, length, little_endian);
        }
    }

    DicomWriter& item_header(uint16_t element, uint32_t length)
    {
        header(body_, 0xFFFE, element, "", length, explicit_vr(), little());
        return *this;
    }

    static void resize_by(std::vector<uint8_t>& bytes, int extra)
    {
        if (extra >= 0)
            bytes.insert(bytes.end(), static_cast<size_t>(extra), 0xAB);
        else
            bytes.resize(bytes.size() - static_cast<size_t>(-extra));
    }

    Syntax syntax_;
    std::string uid_;
    bool preamble_ = true;
    std::vector<uint8_t> body_;
};

}  // namespace orvo_test
