// Writes the seed corpus of the DICOM fuzz target: fixture files of the reader's tests in each
// transfer syntax, with sequences, several frames, 8- and 16-bit samples.
#include "../tests/io/dicom_writer.hpp"

#include <string>
#include <vector>

using orvo_test::DicomWriter;
using orvo_test::Syntax;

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
    DicomWriter bare(Syntax::implicit_little);
    bare.no_preamble().image(1, 2, 8, 8, 7, 0).pixels8({1, 2});
    save(bare);
    return 0;
}
