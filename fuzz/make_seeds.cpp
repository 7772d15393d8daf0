// Writes the seed corpus of the DICOM fuzz target: fixture files of the reader's tests in each
// transfer syntax, with sequences, several frames, 8- and 16-bit samples; encapsulated RLE
// frames with and without an offset table, a deflated dataset, colour files, and series of
// slices joined by the target's "=SL=" marker. The codecs' own encodings of small images are
// committed in fuzz/corpus/dicom/ (made from the source16, source8 and colour seeds here).
#include "../tests/io/dicom_writer.hpp"

#include <algorithm>
#include <string>
#include <vector>

using orvo_test::DicomWriter;
using orvo_test::Syntax;

namespace {

// A slice of a series at place k along an oblique normal.
std::vector<uint8_t> slice(int k, const char* series)
{
    DicomWriter w(Syntax::explicit_little);
    w.uid(0x0020, 0x000E, series).text(0x0020, 0x0013, "IS", std::to_string(k + 1));
    w.text(0x0020, 0x0032, "DS", std::to_string(k * 0.6) + "\\" + std::to_string(k * 0.8) + "\\1.5");
    w.text(0x0020, 0x0037, "DS", "1\\0\\0\\0\\0.8\\-0.6");
    w.image(2, 2, 16, 12, 11, 0).text(0x0028, 0x1053, "DS", std::to_string(1 + k));
    w.pixels16({static_cast<uint16_t>(k), 1, 2, 3});
    return w.bytes();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) return 2;
    const std::string folder = argv[1];
    int n = 0;
    auto save = [&](const DicomWriter& w) { w.save(folder + "/seed_" + std::to_string(n++) + ".dcm"); };
    for (Syntax syntax : {Syntax::implicit_little, Syntax::explicit_little, Syntax::explicit_big}) {
        DicomWriter plain(syntax);
        plain.text(0x0008, 0x0060, "CS", "CT").image(4, 3, 16, 12, 11, 0).text(0x0028, 0x1053, "DS", "2");
        plain.text(0x0028, 0x0030, "DS", "0.5\\0.7").pixels16({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
        save(plain);

        DicomWriter frames(syntax);
        frames.image(2, 2, 8, 8, 7, 1).text(0x0028, 0x0008, "IS", "3").pixels8({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
        save(frames);

        DicomWriter inner(syntax);
        inner.u16(0x0028, 0x0010, 9).text(0x0008, 0x0060, "CS", "XX");
        DicomWriter nested(syntax);
        nested.begin_sequence(0x0008, 0x1140)
            .begin_item()
            .begin_sequence(0x0008, 0x1199)
            .item_of(inner.dataset())
            .end_sequence()
            .end_item()
            .item_of(inner.dataset())
            .end_sequence()
            .image(2, 1, 16, 16, 15, 0)
            .pixels16({5, 6});
        save(nested);
    }
    // Sources that fuzz/run.sh encodes with the codecs (named, not numbered).
    for (int bits : {8, 16}) {
        DicomWriter source(Syntax::explicit_little);
        source.uid(0x0008, 0x0016, "1.2.840.10008.5.1.4.1.1.7").uid(0x0008, 0x0018, "1.2.3.4.5");
        source.image(16, 16, bits, bits == 8 ? 8 : 12, bits == 8 ? 7 : 11, 0);
        std::vector<uint16_t> words;
        std::vector<uint8_t> bytes;
        for (int p = 0; p < 256; ++p) {
            words.push_back(static_cast<uint16_t>((p * 37) % 4096));
            bytes.push_back(static_cast<uint8_t>(p * 7));
        }
        if (bits == 8)
            source.pixels8(bytes);
        else
            source.pixels16(words);
        source.save(folder + "/source" + std::to_string(bits) + ".dcm");
    }

    DicomWriter bare(Syntax::implicit_little);
    bare.no_preamble().image(1, 2, 8, 8, 7, 0).pixels8({1, 2});
    save(bare);

    // Encapsulated RLE: two grey frames with an offset table, then without one; an RGB frame.
    const std::vector<uint8_t> f1 = DicomWriter::rle_frame({{1, 2, 3, 4, 5, 6}}), f2 = DicomWriter::rle_frame({{7, 8, 9, 10, 11, 12}});
    DicomWriter rle(Syntax::explicit_little);
    rle.meta_uid("1.2.840.10008.1.2.5").image(2, 3, 8, 8, 7, 0).text(0x0028, 0x0008, "IS", "2");
    save(rle.encapsulated({f1, f2}, {0, static_cast<uint32_t>(f1.size() + 8)}));
    DicomWriter rle16(Syntax::explicit_little);
    rle16.meta_uid("1.2.840.10008.1.2.5").image(1, 3, 16, 16, 15, 1);
    save(rle16.encapsulated({DicomWriter::rle_frame({{0, 1, 0xFF}, {5, 6, 7}})}, {}));
    DicomWriter rgb(Syntax::explicit_little);
    rgb.meta_uid("1.2.840.10008.1.2.5").u16(0x0028, 0x0002, 3).text(0x0028, 0x0004, "CS", "YBR_FULL");
    rgb.u16(0x0028, 0x0010, 1).u16(0x0028, 0x0011, 2).u16(0x0028, 0x0100, 8).u16(0x0028, 0x0101, 8);
    rgb.u16(0x0028, 0x0102, 7).u16(0x0028, 0x0103, 0);
    save(rgb.encapsulated({DicomWriter::rle_frame({{10, 200}, {128, 90}, {128, 160}})}, {}));

    // Native colour: RGB by plane, YBR_FULL_422 pairs.
    for (const char* photometric : {"RGB", "YBR_FULL_422"}) {
        DicomWriter c(Syntax::explicit_little);
        c.u16(0x0028, 0x0002, 3).text(0x0028, 0x0004, "CS", photometric).u16(0x0028, 0x0006, 1);
        c.u16(0x0028, 0x0010, 2).u16(0x0028, 0x0011, 2).u16(0x0028, 0x0100, 8).u16(0x0028, 0x0101, 8);
        c.u16(0x0028, 0x0102, 7).u16(0x0028, 0x0103, 0);
        save(c.pixels8({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    }

    // A deflated dataset.
    DicomWriter deflated(Syntax::explicit_little);
    deflated.meta_uid("1.2.840.10008.1.2.1.99").image(2, 2, 16, 16, 15, 0).pixels16({1, 2, 3, 4});
    DicomWriter::save_bytes(folder + "/seed_" + std::to_string(n++) + ".dcm", deflated.deflated_bytes());

    // Series: three slices of one series joined by the marker, in shuffled order.
    std::vector<uint8_t> joined;
    for (int k : {2, 0, 1}) {
        if (!joined.empty()) joined.insert(joined.end(), {'=', 'S', 'L', '='});
        const std::vector<uint8_t> one = slice(k, "1.2.3.4");
        joined.insert(joined.end(), one.begin(), one.end());
    }
    DicomWriter::save_bytes(folder + "/seed_" + std::to_string(n++) + ".dcm", joined);
    return 0;
}
