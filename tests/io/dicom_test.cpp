// The DICOM reader on fixture files written by the tests themselves: layout of the volume,
// the three transfer syntaxes, attributes, rescaling, stored-bit decoding, sequences, every
// failure text, and truncated, corrupted and deeply nested files.
#include "dicom_writer.hpp"
#include "io/dicom.hpp"
#include "io/dicom_samples.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <numeric>
#include <random>

using orvo_test::DicomWriter;
using orvo_test::Syntax;

namespace {

// Holds the outputs of one read together with its status. The constructor fills both records with
// 0x5a, so a field the reader leaves unwritten shows up as junk rather than as a believable zero.
// The destructor hands the volume to orvo_free_volume whatever it contains, so an instance has to
// go through a read that writes the volume before it leaves scope.
struct DicomResult {
    orvo_volume volume{};
    orvo_dicom_info info{};
    int status = 0;
    DicomResult()
    {
        std::memset(&volume, 0x5a, sizeof volume);
        std::memset(&info, 0x5a, sizeof info);
    }
    ~DicomResult() { orvo_free_volume(&volume); }
    // A copy would carry the same data pointer, and both destructors would then free it.
    DicomResult(const DicomResult&) = delete;
    DicomResult& operator=(const DicomResult&) = delete;
    // Relies on the terminator the reader writes. The 0x5a fill contains no NUL, so this is
    // meaningful after a read and not before.
    std::string message() const { return volume.message; }
    double at(int r, int c, int k) const
    {
        // Column-major index: rows run fastest, then columns, then slices. In a 4 x 3 volume the
        // voxel (1, 2, 0) lies at 1 + 4 * 2 = 9. The cast makes the products run in size_t instead
        // of int.
        return static_cast<const double*>(volume.data)[r + volume.rows * (c + static_cast<size_t>(volume.cols) * k)];
    }
    std::vector<double> voxels() const
    {
        const double* d = static_cast<const double*>(volume.data);
        // byte_count / 8 is the number of doubles. A null data pointer gives an empty vector, so a
        // failed read can be compared without dereferencing it.
        return d ? std::vector<double>(d, d + volume.byte_count / 8) : std::vector<double>();
    }
};

// Builds one path per test from the suite and test names, for example
// DicomReader_FramesBecomeSlices.dcm, so tests do not overwrite each other's fixtures. Within one
// test each call gives the same path, so a later fixture replaces the earlier one and must be
// written after the earlier one has been read.
std::string fixture_path()
{
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "_" + test->name() + ".dcm";
    // Names of parameterized tests contain slashes, which would otherwise be taken as folder
    // separators.
    for (char& ch : name)
        if (ch == '/') ch = '_';
    return orvo_test::temp_file(name);
}

// Calls the public entry point on an existing path and keeps its return code. Tests that need a
// missing, empty or odd path use this directly; the others arrive through read_bytes.
void read_file(const std::string& path, DicomResult& result, int apply_rescale = 0)
{
    result.status = orvo_read_dicom(path.c_str(), apply_rescale, &result.volume, &result.info);
}

// Goes through a real file instead of memory, so opening and sizing the file are exercised along
// with the parser.
void read_bytes(const std::vector<uint8_t>& bytes, DicomResult& result, int apply_rescale = 0)
{
    const std::string path = fixture_path();
    DicomWriter::save_bytes(path, bytes);
    read_file(path, result, apply_rescale);
}

void read(const DicomWriter& writer, DicomResult& result, int apply_rescale = 0)
{
    read_bytes(writer.bytes(), result, apply_rescale);
}

// The 4 x 3 frame of unsigned 16-bit samples 0..11 in row order.
DicomWriter ramp_file(Syntax syntax)
{
    DicomWriter w(syntax);
    // The numbers passed to image() are rows, columns, bits allocated, bits stored, high bit and
    // the signed flag. Here all 16 bits are used, so the stored values equal the raw ones.
    w.text(0x0008, 0x0060, "CS", "CT").image(4, 3, 16, 16, 15, 0);
    std::vector<uint16_t> samples(12);
    std::iota(samples.begin(), samples.end(), 0);
    return w.pixels16(samples);
}

// Checks the whole failure contract and not just the text. As the record began as 0x5a bytes, a
// null pointer and zero counts prove that the reader cleared them itself, which is also what keeps
// the later free from acting on junk.
void expect_failure(const DicomResult& result, const std::string& text)
{
    EXPECT_EQ(result.status, -1);
    EXPECT_EQ(result.message(), text);
    EXPECT_EQ(result.volume.data, nullptr);
    EXPECT_EQ(result.volume.owns_data, 0);
    EXPECT_EQ(result.volume.byte_count, 0u);
}

}  // namespace

TEST(DicomReader, RampFrameLandsInColumnMajorOrder)
{
    DicomResult result;
    read(ramp_file(Syntax::explicit_little), result);
    ASSERT_EQ(result.status, 0) << result.message();
    EXPECT_EQ(result.message(), "");
    EXPECT_EQ(result.volume.rows, 4);
    EXPECT_EQ(result.volume.cols, 3);
    EXPECT_EQ(result.volume.slices, 1);
    EXPECT_EQ(result.volume.depth, 6);
    EXPECT_EQ(result.volume.owns_data, 1);
    EXPECT_EQ(result.volume.byte_count, 12u * 8u);
    const double* d = static_cast<const double*>(result.volume.data);
    // The file stores row by row, so the sample at (r, c) is 3 * r + c, while the result is
    // indexed r + 4 * c. For r = 1, c = 2 the value 5 is expected at index 9; a reader that copied
    // the samples straight through would leave 9 there.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(d[r + 4 * c], 3 * r + c) << r << "," << c;
    EXPECT_EQ(result.info.rows, 4);
    EXPECT_EQ(result.info.columns, 3);
    EXPECT_EQ(result.info.frames, 1);
    EXPECT_EQ(result.info.bits_allocated, 16);
    EXPECT_EQ(result.info.min_value, 0.0);
    EXPECT_EQ(result.info.max_value, 11.0);
    EXPECT_EQ(result.info.rescale_applied, 0);
    EXPECT_STREQ(result.info.modality, "CT");
    EXPECT_STREQ(result.info.photometric_interpretation, "MONOCHROME2");
    EXPECT_STREQ(result.info.transfer_syntax_uid, "1.2.840.10008.1.2.1");
    // The ramp file has no slope, window, spacing or thickness. An absent slope becomes the
    // neutral 1, while the other absent decimals become NaN so that they can be told from a real
    // 0.
    EXPECT_EQ(result.info.rescale_slope, 1.0);
    EXPECT_TRUE(std::isnan(result.info.window_center));
    EXPECT_TRUE(std::isnan(result.info.pixel_spacing_row));
    EXPECT_TRUE(std::isnan(result.info.slice_thickness));
}

TEST(DicomReader, ThreeSyntaxesAndTheBarePrefixDecodeTheSameVolume)
{
    DicomResult reference;
    read(ramp_file(Syntax::explicit_little), reference);
    ASSERT_EQ(reference.status, 0);
    struct Case {
        DicomWriter writer;
        const char* uid;
    };
    // Each entry encodes the same ramp, so the voxels can be compared with the explicit
    // little-endian reference. The entry without a preamble has no syntax UID to read and is
    // expected to report the implicit little-endian one.
    std::vector<Case> cases = {
        {ramp_file(Syntax::implicit_little), "1.2.840.10008.1.2"},
        {ramp_file(Syntax::explicit_big), "1.2.840.10008.1.2.2"},
        {ramp_file(Syntax::implicit_little).no_preamble(), "1.2.840.10008.1.2"},
        // A UID padded with a NUL (and one with a space) is accepted; the stored text is cut.
        {ramp_file(Syntax::explicit_little).meta_uid(std::string("1.2.840.10008.1.2.1") + '\0'),
         "1.2.840.10008.1.2.1"},
        {ramp_file(Syntax::explicit_little).meta_uid("1.2.840.10008.1.2.1 "), "1.2.840.10008.1.2.1"},
    };
    for (const Case& c : cases) {
        DicomResult result;
        read(c.writer, result);
        ASSERT_EQ(result.status, 0) << c.uid << ": " << result.message();
        EXPECT_STREQ(result.info.transfer_syntax_uid, c.uid);
        EXPECT_EQ(result.voxels(), reference.voxels()) << c.uid;
        EXPECT_EQ(result.volume.rows, 4);
        EXPECT_STREQ(result.info.modality, "CT");
    }
}

TEST(DicomReader, FramesBecomeSlices)
{
    // Surrounding spaces are ignored, and text that is not a number falls back to one frame
    // instead of failing the read.
    const std::vector<std::pair<std::string, int>> counts = {{"3", 3}, {" 3 ", 3}, {"frames", 1}};
    for (const auto& [text, frames] : counts) {
        DicomWriter w(Syntax::explicit_big);
        w.image(2, 2, 16, 16, 15, 0).text(0x0028, 0x0008, "IS", text);
        std::vector<uint16_t> samples;
        // The hundreds of a sample name its frame and the units its place in row order, so a voxel
        // that lands in the wrong slice or cell can be recognised from its value.
        for (int k = 0; k < frames; ++k)
            for (int i = 0; i < 4; ++i) samples.push_back(static_cast<uint16_t>(100 * k + i));
        w.pixels16(samples);
        DicomResult result;
        read(w, result);
        ASSERT_EQ(result.status, 0) << text << ": " << result.message();
        EXPECT_EQ(result.volume.slices, frames);
        EXPECT_EQ(result.info.frames, frames);
        for (int k = 0; k < frames; ++k) {
            EXPECT_EQ(result.at(0, 0, k), 100 * k);
            // With two columns, (0, 1) is sample 1 and (1, 0) is sample 2. Checking both catches
            // rows and columns being swapped, which the square frame size would otherwise hide.
            EXPECT_EQ(result.at(0, 1, k), 100 * k + 1);
            EXPECT_EQ(result.at(1, 0, k), 100 * k + 2);
        }
    }
}

TEST(DicomReader, RescaleIsAppliedOnRequestOnly)
{
    DicomWriter w;
    w.image(1, 2, 16, 16, 15, 0).text(0x0028, 0x1053, "DS", "2").text(0x0028, 0x1052, "DS", "-1024");
    // With slope 2 and intercept -1024, the sample 10 becomes 10 * 2 - 1024 = -1004, while 1024
    // maps onto itself. The second voxel is therefore the one that shows whether the rescale ran.
    w.pixels16({1024, 10});
    for (int apply : {1, 0}) {
        DicomResult result;
        read(w, result, apply);
        ASSERT_EQ(result.status, 0) << result.message();
        EXPECT_EQ(result.at(0, 0, 0), apply ? 1024.0 : 1024.0);
        EXPECT_EQ(result.at(0, 1, 0), apply ? -1004.0 : 10.0);
        // The extremes describe the stored values before rescaling, so the minimum stays 10 even
        // when the voxel itself reads -1004.
        EXPECT_EQ(result.info.min_value, 10.0);
        EXPECT_EQ(result.info.max_value, 1024.0);
        EXPECT_EQ(result.info.rescale_applied, apply);
        // Slope and intercept are reported whether or not they were applied, so a caller can
        // rescale later.
        EXPECT_EQ(result.info.rescale_slope, 2.0);
        EXPECT_EQ(result.info.rescale_intercept, -1024.0);
    }
}

TEST(DicomReader, DecimalAttributes)
{
    DicomWriter w;
    // Mixes good and bad decimals. The unreadable slope falls back to 1 and the unreadable slice
    // spacing to NaN. Of the two window centers the first is taken, while Pixel Spacing uses both
    // of its values, row first and then column.
    w.image(1, 1, 8, 8, 7, 0)
        .text(0x0028, 0x1053, "DS", "slope")
        .text(0x0028, 0x1050, "DS", "40\\400")
        .text(0x0028, 0x1051, "DS", " 350")
        .text(0x0028, 0x0030, "DS", "0.5\\0.7")
        .text(0x0018, 0x0050, "DS", "1.25")
        .text(0x0018, 0x0088, "DS", "x")
        .text(0x0010, 0x0010, "PN", "Doe^Jane")
        .text(0x0010, 0x0020, "LO", std::string(100, 'p'))
        .pixels8({7});
    DicomResult result;
    read(w, result);
    ASSERT_EQ(result.status, 0) << result.message();
    EXPECT_EQ(result.info.rescale_slope, 1.0);
    EXPECT_EQ(result.info.window_center, 40.0);
    EXPECT_EQ(result.info.window_width, 350.0);
    EXPECT_EQ(result.info.pixel_spacing_row, 0.5);
    EXPECT_EQ(result.info.pixel_spacing_column, 0.7);
    EXPECT_EQ(result.info.slice_thickness, 1.25);
    EXPECT_TRUE(std::isnan(result.info.spacing_between_slices));
    EXPECT_STREQ(result.info.patient_name, "Doe^Jane");
    EXPECT_EQ(std::string(result.info.patient_id), std::string(63, 'p'));  // cut to the field

    // With one value in Pixel Spacing the column spacing stays NaN; the row value is not copied
    // into it.
    DicomWriter single;
    single.image(1, 1, 8, 8, 7, 0).text(0x0028, 0x0030, "DS", "0.5").pixels8({7});
    DicomResult one;
    read(single, one);
    ASSERT_EQ(one.status, 0);
    EXPECT_EQ(one.info.pixel_spacing_row, 0.5);
    EXPECT_TRUE(std::isnan(one.info.pixel_spacing_column));
}

TEST(DicomReader, LaterTopLevelValueReplacesEarlier)
{
    DicomWriter w;
    // The second modality comes after elements with higher tags, so this also shows that top-level
    // elements need not be in ascending tag order.
    w.text(0x0008, 0x0060, "CS", "MR").image(1, 1, 8, 8, 7, 0).text(0x0008, 0x0060, "CS", "CT").pixels8({1});
    DicomResult result;
    read(w, result);
    ASSERT_EQ(result.status, 0);
    EXPECT_STREQ(result.info.modality, "CT");
}

TEST(DicomReader, StoredBitsAreDecoded)
{
    using orvo::dicom::decode_stored_value;
    // The sample is shifted right by high_bit - bits_stored + 1 and masked to bits_stored. Here
    // the shift is 0 and the mask 0xFFF, so the stray top nibble F goes and 0x123 = 291 remains.
    EXPECT_EQ(decode_stored_value(0xF123, 12, 11, false), 291.0);
    // The shift is 15 - 12 + 1 = 4, which turns 0xABC0 into 0xABC = 2748.
    EXPECT_EQ(decode_stored_value(0xABC0, 12, 15, false), 2748.0);
    // Bit 11 is the sign bit of a 12-bit value, so 4095 reads as 4095 - 4096 = -1.
    EXPECT_EQ(decode_stored_value(0x0FFF, 12, 11, true), -1.0);
    EXPECT_EQ(decode_stored_value(0x80, 8, 7, true), -128.0);
    // A full 32-bit width is the edge case for the mask and the sign step, because 1 << 32 does
    // not fit a 32-bit type.
    EXPECT_EQ(decode_stored_value(0xFFFFFFFFu, 32, 31, false), 4294967295.0);
    EXPECT_EQ(decode_stored_value(0xFFFFFFFFu, 32, 31, true), -1.0);

    struct Case {
        Syntax syntax;
        int bits_allocated, bits_stored, high_bit, is_signed;
        std::vector<uint16_t> raw;
        std::vector<double> expected;
    };
    // The same rule end to end, through files in three syntaxes. In the case with high bit 12 the
    // shift is 1, so 0x2001 becomes 0x1000, and its remaining bit lies above the 12-bit mask,
    // giving 0.
    const std::vector<Case> cases = {
        {Syntax::explicit_big, 16, 16, 15, 1, {0xFFFF, 0x8000, 0x7FFF}, {-1, -32768, 32767}},
        {Syntax::explicit_little, 16, 12, 11, 0, {0xF123, 0x0FFF, 0}, {291, 4095, 0}},
        {Syntax::implicit_little, 16, 12, 12, 0, {0x0002, 0x1FFE, 0x2001}, {1, 4095, 0}},  // shift 1
        {Syntax::explicit_little, 16, 12, 15, 0, {0xABC0, 0x0010, 0xFFF0}, {2748, 1, 4095}},
    };
    for (const Case& c : cases) {
        DicomWriter w(c.syntax);
        w.image(1, 3, c.bits_allocated, c.bits_stored, c.high_bit, c.is_signed).pixels16(c.raw);
        DicomResult result;
        read(w, result);
        ASSERT_EQ(result.status, 0) << result.message();
        EXPECT_EQ(result.voxels(), c.expected) << c.bits_stored << "/" << c.high_bit;
    }

    DicomWriter eight;
    // Signed 8-bit samples: 0x80 is 128 - 256 = -128 and 0xFF is -1, so the extremes must be taken
    // after the sign has been applied.
    eight.image(1, 3, 8, 8, 7, 1).pixels8({0x80, 0xFF, 0x7F});
    DicomResult result;
    read(eight, result);
    ASSERT_EQ(result.status, 0);
    EXPECT_EQ(result.voxels(), (std::vector<double>{-128, -1, 127}));
    EXPECT_EQ(result.info.min_value, -128.0);
    EXPECT_EQ(result.info.max_value, 127.0);
}

TEST(DicomReader, MonochromeOneIsNotInverted)
{
    DicomWriter w;
    // MONOCHROME1 means that low values are shown bright. The reader leaves the numbers as stored,
    // so a caller that displays them has to look at photometric_interpretation.
    w.image(1, 2, 8, 8, 7, 0, "MONOCHROME1").pixels8({0, 200});
    DicomResult result;
    read(w, result);
    ASSERT_EQ(result.status, 0);
    EXPECT_EQ(result.voxels(), (std::vector<double>{0, 200}));
    EXPECT_STREQ(result.info.photometric_interpretation, "MONOCHROME1");
}

namespace {

// A dataset with an undefined-length sequence holding undefined-length items, a nested
// sequence, a defined-length item and attributes that must not be read, before the image.
DicomWriter sequence_file(Syntax syntax, bool close_outer)
{
    // A decoy dataset placed inside items. Its Rows of 99 would be overwritten by the real image
    // further on, but the modality XX would not be, so XX in the result is the sign that an item's
    // attributes leaked to the top level.
    DicomWriter inner(syntax);
    inner.u16(0x0028, 0x0010, 99).text(0x0008, 0x0060, "CS", "XX");
    DicomWriter w(syntax);
    w.begin_sequence(0x0008, 0x1140)
        .begin_item()
        .u16(0x0028, 0x0010, 77)
        .begin_sequence(0x0008, 0x1199)
        .begin_item()
        .pixels8({1, 2, 3, 4})  // an icon's pixel data inside the sequence is never read
        .end_item()
        .item_of(inner.dataset())
        .end_sequence()
        .end_item()
        .item_of(inner.dataset())
        .begin_item()
        .end_item();
    // Without this delimiter the image elements that follow still belong to the open sequence, and
    // the reader reaches the end of the data while looking for its close.
    if (close_outer) w.end_sequence();
    w.image(2, 1, 8, 8, 7, 0).pixels8({5, 6});
    return w;
}

}  // namespace

TEST(DicomReader, UndefinedLengthSequencesAreSkipped)
{
    // Element headers differ between implicit and explicit VR, and tags and lengths between byte
    // orders, so the skipping is checked for each combination.
    for (Syntax syntax : {Syntax::implicit_little, Syntax::explicit_little, Syntax::explicit_big}) {
        DicomResult result;
        read(sequence_file(syntax, true), result);
        ASSERT_EQ(result.status, 0) << syntax_uid(syntax) << ": " << result.message();
        EXPECT_EQ(result.volume.rows, 2);
        EXPECT_EQ(result.voxels(), (std::vector<double>{5, 6}));
        // The file has no modality at the top level, so an empty string shows that the XX inside
        // the items was ignored.
        EXPECT_STREQ(result.info.modality, "");

        DicomResult open;
        read(sequence_file(syntax, false), open);
        expect_failure(open, "unterminated undefined-length DICOM sequence");
    }
}

TEST(DicomReader, DeepNestingNeitherRecursesNorFails)
{
    // 200000 nested undefined-length sequences and items: a recursive skip would need a stack
    // frame per level.
    const int depth = 200000;
    DicomWriter w(Syntax::implicit_little);
    // Each level opens a sequence and then an item, so the closing loop has to end the item before
    // its sequence.
    for (int i = 0; i < depth; ++i) w.begin_sequence(0x0008, 0x1140).begin_item();
    for (int i = 0; i < depth; ++i) w.end_item().end_sequence();
    w.image(1, 1, 8, 8, 7, 0).pixels8({42});
    DicomResult result;
    read(w, result);
    ASSERT_EQ(result.status, 0) << result.message();
    EXPECT_EQ(result.voxels(), std::vector<double>{42});

    DicomWriter open(Syntax::implicit_little);
    // Nothing is closed here, so the image lies inside the innermost item and the reader runs out
    // of data with all levels still open.
    for (int i = 0; i < depth; ++i) open.begin_sequence(0x0008, 0x1140).begin_item();
    open.image(1, 1, 8, 8, 7, 0).pixels8({42});
    DicomResult failed;
    read(open, failed);
    expect_failure(failed, "unterminated undefined-length DICOM sequence");
}

TEST(DicomReader, PixelDataLengthAgainstDimensions)
{
    std::vector<uint16_t> samples(6, 9);
    DicomWriter shorter;
    // The image needs 2 * 3 * 2 = 12 bytes. The second argument of pixels16 makes the element
    // shorter or longer than the samples: -1 here must fail, while the +1 below is accepted and
    // the surplus ignored.
    shorter.image(2, 3, 16, 16, 15, 0).pixels16(samples, -1);
    DicomResult short_result;
    read(shorter, short_result);
    expect_failure(short_result, "DICOM Pixel Data is shorter than its declared dimensions");
    EXPECT_EQ(short_result.info.rows, 2);  // attributes parsed before the failure stay

    DicomWriter longer;
    longer.image(2, 3, 16, 16, 15, 0).pixels16(samples, 1);
    DicomResult long_result;
    read(longer, long_result);
    ASSERT_EQ(long_result.status, 0) << long_result.message();
    EXPECT_EQ(long_result.voxels(), std::vector<double>(6, 9.0));

    // A Number of Frames beyond int32 is held at the limit and fails on the length, not wrapped.
    DicomWriter huge;
    // 4294967297 is 2^32 + 1. Cut to 32 bits it would be 1, and the file would pass as a valid
    // single frame. Held at 2147483647 it asks for far more data than the element has.
    huge.image(2, 3, 16, 16, 15, 0).text(0x0028, 0x0008, "IS", "4294967297").pixels16(samples);
    DicomResult huge_result;
    read(huge, huge_result);
    expect_failure(huge_result, "DICOM Pixel Data is shorter than its declared dimensions");
    EXPECT_EQ(huge_result.info.frames, 2147483647);
}

TEST(DicomReader, FailureTextsInOrder)
{
    // Two zero bytes make one complete 16-bit sample, so the stored-bit cases below cannot fail on
    // the length instead.
    const std::vector<uint8_t> pixel{0, 0};
    struct Case {
        const char* what;
        DicomWriter writer;
        std::string text;
    };
    auto base = [] { return DicomWriter(); };
    // Several cases break more than one rule on purpose, so the expected text also fixes the order
    // of the checks. Moving a check in the reader can change which message such a file gets.
    std::vector<Case> cases;
    // This writer has no image attributes and no pixels either, so the syntax check has to come
    // before those about the image.
    cases.push_back({"no meta UID", DicomWriter().meta_uid(""), "DICOM file meta does not contain Transfer Syntax UID"});
    cases.push_back({"MPEG-2 video", DicomWriter().meta_uid("1.2.840.10008.1.2.4.100"),
                     "unsupported compressed or deflated DICOM transfer syntax: 1.2.840.10008.1.2.4.100"});
    // This text is the beginning of supported UIDs, so it is rejected only if the whole UID is
    // compared.
    cases.push_back({"prefix of a UID", DicomWriter().meta_uid("1.2.840.10008.1"),
                     "unsupported compressed or deflated DICOM transfer syntax: 1.2.840.10008.1"});
    cases.push_back({"no pixels", base().image(1, 1, 8, 8, 7, 0), "DICOM file does not contain uncompressed Pixel Data"});
    {
        DicomWriter w = base().image(1, 1, 8, 8, 7, 0);
        // begin_sequence is used for its header: it gives the Pixel Data tag an undefined length,
        // which is how compressed fragments are stored. The transfer syntax still names an
        // uncompressed one, so the length alone must trigger this failure.
        w.begin_sequence(0x7FE0, 0x0010);  // encapsulated: undefined length
        w.item_of({1, 2}).end_sequence();
        cases.push_back({"encapsulated", w, "encapsulated DICOM Pixel Data is not supported"});
    }
    cases.push_back({"rows 0", base().image(0, 1, 8, 8, 7, 0).pixels8({1}),
                     "DICOM Rows, Columns, or Number of Frames is invalid"});
    cases.push_back({"no rows at all", base().pixels8({1}), "DICOM Rows, Columns, or Number of Frames is invalid"});
    // A readable 0 is an error, unlike text that cannot be read, which counts as one frame.
    cases.push_back({"frames 0", base().image(1, 1, 8, 8, 7, 0).text(0x0028, 0x0008, "IS", "0").pixels8({1}),
                     "DICOM Rows, Columns, or Number of Frames is invalid"});
    // Both the sample count and the photometric text are unsupported here; the sample count is
    // reported, so it is checked first.
    cases.push_back({"RGB", base().image(1, 1, 8, 8, 7, 0, "RGB").u16(0x0028, 0x0002, 3).pixels8({1, 2, 3}),
                     "only single-sample grayscale DICOM images are supported"});
    cases.push_back({"palette", base().image(1, 1, 8, 8, 7, 0, "PALETTE COLOR").pixels8({1}),
                     "unsupported DICOM photometric interpretation: PALETTE COLOR"});
    // The bit attributes are missing as well, so the photometric check must come before them. The
    // message ends with the empty value.
    cases.push_back({"no photometric", base().u16(0x0028, 0x0010, 1).u16(0x0028, 0x0011, 1).pixels8({1}),
                     "unsupported DICOM photometric interpretation: "});
    cases.push_back({"32 bits", base().image(1, 1, 32, 32, 31, 0).pixels8({1, 2, 3, 4}),
                     "only 8-bit and 16-bit DICOM pixels are supported"});
    cases.push_back({"high bit 16", base().image(1, 1, 16, 12, 16, 0).pixels8(pixel), "invalid DICOM stored-bit metadata"});
    cases.push_back({"stored 0", base().image(1, 1, 16, 0, 15, 0).pixels8(pixel), "invalid DICOM stored-bit metadata"});
    cases.push_back({"stored 17", base().image(1, 1, 16, 17, 15, 0).pixels8(pixel), "invalid DICOM stored-bit metadata"});
    // Twelve bits ending at bit 10 would start at 10 - 12 + 1 = -1, a negative shift, so the high
    // bit must be at least bits stored minus one.
    cases.push_back({"high below stored", base().image(1, 1, 16, 12, 10, 0).pixels8(pixel),
                     "invalid DICOM stored-bit metadata"});
    for (const Case& c : cases) {
        DicomResult result;
        read(c.writer, result);
        // The expectations sit inside the shared helper, so a failure would point there; the trace
        // adds which case was running.
        SCOPED_TRACE(c.what);
        expect_failure(result, c.text);
    }

    // The unsupported UID is reported in the info record, which is filled as far as parsing got.
    DicomResult compressed;
    read(DicomWriter().meta_uid("1.2.840.10008.1.2.4.100"), compressed);
    EXPECT_STREQ(compressed.info.transfer_syntax_uid, "1.2.840.10008.1.2.4.100");
    // The file sets neither attribute. The ones are the defaults that the reader puts in place
    // before parsing.
    EXPECT_EQ(compressed.info.frames, 1);
    EXPECT_EQ(compressed.info.samples_per_pixel, 1);
}

TEST(DicomReader, ElementsRunningPastTheEnd)
{
    std::vector<uint8_t> bytes = ramp_file(Syntax::explicit_little).bytes();
    // The declared Pixel Data length (its last 4 header bytes) runs past the end of the file.
    bytes.resize(bytes.size() - 1);
    DicomResult dataset;
    read_bytes(bytes, dataset);
    expect_failure(dataset, "invalid DICOM dataset element");

    // The Transfer Syntax element's 16-bit length is made larger than the file.
    std::vector<uint8_t> meta = ramp_file(Syntax::explicit_little).bytes();
    // The first meta element starts at 132, after the 128-byte preamble and the four letters DICM.
    // Its tag takes four bytes and its VR two, so offsets 6 and 7 hold the length, which becomes
    // 65535.
    meta[132 + 6] = 0xFF;
    meta[132 + 7] = 0xFF;
    DicomResult meta_result;
    read_bytes(meta, meta_result);
    expect_failure(meta_result, "invalid DICOM file-meta element");
}

TEST(DicomReader, FileAndArgumentFailures)
{
    DicomResult null_name, empty_name, missing, empty_file;
    null_name.status = orvo_read_dicom(nullptr, 0, &null_name.volume, &null_name.info);
    expect_failure(null_name, "a DICOM filename is required");
    // The info record gets its defaults even when no file was opened, so a caller can read it
    // after a failure at this stage.
    EXPECT_EQ(null_name.info.frames, 1);
    EXPECT_TRUE(std::isnan(null_name.info.window_width));
    read_file("", empty_name);
    expect_failure(empty_name, "a DICOM filename is required");
    const std::string nowhere = orvo_test::temp_file("no/such/file.dcm");
    read_file(nowhere, missing);
    expect_failure(missing, "cannot open DICOM file: " + nowhere);
    // Saving an empty vector makes a file that exists with zero bytes, which is a different
    // failure from a missing one.
    read_bytes({}, empty_file);
    expect_failure(empty_file, "invalid DICOM file size");
    // Paths that open but hold no file of a size: a folder, a /proc entry (its end lies at the
    // largest offset, which must not become an allocation).
    for (const char* path : {ORVO_TEST_TMP, "/proc/self/status"}) {
        DicomResult odd;
        read_file(path, odd);
        expect_failure(odd, "invalid DICOM file size");
    }
    // A path longer than the message is cut by the copy rule.
    DicomResult long_name;
    // The prefix and the 2000 characters exceed the message field, so the text is cut to 1023
    // characters and still ends in a NUL.
    read_file(std::string(2000, 'x'), long_name);
    EXPECT_EQ(long_name.status, -1);
    EXPECT_EQ(long_name.message().size(), 1023u);

    // NULL result pointers: -1 and nothing written.
    orvo_volume volume;
    orvo_dicom_info info;
    std::memset(&volume, 0x5a, sizeof volume);
    std::memset(&info, 0x5a, sizeof info);
    const std::string path = fixture_path();
    // The file is valid, so the null result pointer is the sole reason left for the -1.
    ramp_file(Syntax::explicit_little).save(path);
    EXPECT_EQ(orvo_read_dicom(path.c_str(), 0, nullptr, &info), -1);
    EXPECT_EQ(orvo_read_dicom(path.c_str(), 0, &volume, nullptr), -1);
    EXPECT_EQ(reinterpret_cast<unsigned char*>(&info)[0], 0x5a);
    EXPECT_EQ(reinterpret_cast<unsigned char*>(&volume)[0], 0x5a);
}

TEST(DicomReader, ShortFilesAreReadWithoutThePreamble)
{
    // Without "DICM" at 128 (here: shorter than 132 bytes) parsing starts at 0 as implicit VR.
    DicomWriter w(Syntax::implicit_little);
    w.no_preamble().image(1, 1, 8, 8, 7, 0).text(0x0008, 0x1030, "LO", std::string(10, 'd'));
    std::vector<uint8_t> bytes = w.pixels8({3}).bytes();
    // Guards the premise of the test: in a longer file the reader could look for DICM at offset
    // 128.
    ASSERT_LT(bytes.size(), 132u);
    DicomResult result;
    read_bytes(bytes, result);
    ASSERT_EQ(result.status, 0) << result.message();
    // No UID is stored in the file; the reader reports the syntax it assumed.
    EXPECT_STREQ(result.info.transfer_syntax_uid, "1.2.840.10008.1.2");
    EXPECT_EQ(result.voxels(), std::vector<double>{3});
}

TEST(DicomReader, EveryTruncationFailsCleanly)
{
    // Each prefix of a file with a sequence and a meta group ends in -1 with a text (or, once the
    // Pixel Data is complete, in success); AddressSanitizer watches every read.
    for (Syntax syntax : {Syntax::implicit_little, Syntax::explicit_little, Syntax::explicit_big}) {
        const std::vector<uint8_t> whole = sequence_file(syntax, true).bytes();
        // The loop stops one byte short of the whole file. Pixel Data comes last, so each prefix
        // lacks at least part of it and has to fail, starting with the empty file at n = 0.
        for (size_t n = 0; n < whole.size(); ++n) {
            DicomResult result;
            read_bytes(std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(n)), result);
            ASSERT_EQ(result.status, -1) << n;
            ASSERT_NE(result.message(), "") << n;
            ASSERT_EQ(result.volume.data, nullptr);
        }
    }
}

TEST(DicomReader, CorruptedBytesNeverCrash)
{
    const std::vector<uint8_t> whole = sequence_file(Syntax::explicit_little, true).bytes();
    // The fixed seed makes each run damage the same bytes, so a failing trial can be repeated.
    std::mt19937 gen(7);
    int successes = 0;
    for (int trial = 0; trial < 1500; ++trial) {
        std::vector<uint8_t> bytes = whole;
        const int flips = 1 + trial % 4;
        // The right side of an assignment is evaluated first since C++17, so the new value is
        // drawn before the position. Swapping the two draws would change the whole series of
        // damaged files.
        for (int f = 0; f < flips; ++f) bytes[gen() % bytes.size()] = static_cast<uint8_t>(gen());
        // The view refers to bytes without owning them, so the vector must stay alive and
        // unresized until the read is over.
        const orvo::dicom::Bytes view{bytes.data(), bytes.size()};
        orvo_volume volume;
        orvo_dicom_info info;
        // read_dicom_bytes is called below the public entry point and without a file, so the test
        // does the preparation itself: a zeroed volume, default info, and a Call whose message
        // goes into the volume.
        std::memset(&volume, 0, sizeof volume);
        orvo::dicom::reset_info(&info);
        orvo::Call call(orvo::TextSink::message(volume.message));
        const int status = orvo::guarded(call, "unknown", [&](orvo::Call& c) {
            return orvo::dicom::read_dicom_bytes(c, view, 0, &volume, &info);
        });
        if (status == 0) {
            ++successes;
            // The damage may have changed the dimensions, so the byte count is checked against the
            // reported ones and not against 2 x 1. The cast keeps the product from overflowing
            // int.
            EXPECT_EQ(volume.byte_count, static_cast<uint64_t>(volume.rows) * volume.cols * volume.slices * 8);
        } else {
            EXPECT_EQ(volume.data, nullptr);
            EXPECT_NE(volume.message[0], '\0');
        }
        // This volume is a plain record with no destructor to free it, and the loop runs 1500
        // times.
        orvo_free_volume(&volume);
    }
    // Without this the test would also pass if the reader rejected all the damaged files.
    EXPECT_GT(successes, 0);  // most flips land in values that do not matter
}

TEST(DicomReader, ElementTextTrimsPaddingOnly)
{
    // Leading spaces and the mix of spaces and NUL at the end are to be removed, while the space
    // between a and b belongs to the text and stays.
    const std::string value = std::string("  a b ") + '\0' + " \0";
    std::vector<uint8_t> bytes(value.begin(), value.end());
    orvo::dicom::Element e;
    e.length = static_cast<uint32_t>(bytes.size());
    EXPECT_EQ(orvo::dicom::element_text({bytes.data(), bytes.size()}, e), "a b");
    // An undefined length is a marker and not a byte count, so the text must come back empty
    // instead of being read past the buffer.
    e.length = orvo::dicom::undefined_length;
    EXPECT_EQ(orvo::dicom::element_text({bytes.data(), bytes.size()}, e), "");
    EXPECT_EQ(orvo::dicom::parse_decimal("1e999", 5.0), 5.0);  // out of range: fallback
    // Reading stops at the backslash that separates values, so the first one is returned.
    EXPECT_EQ(orvo::dicom::parse_decimal("-2.5\\3", 5.0), -2.5);
    EXPECT_EQ(orvo::dicom::parse_decimal("", 5.0), 5.0);
}

// Sets LC_NUMERIC to a comma-decimal locale for the scope and restores it; empty() when this
// machine has none (scripts/install-deps.sh generates de_DE.UTF-8).
class CommaDecimalLocale {
public:
    CommaDecimalLocale()
    {
        // Passing nullptr queries the locale without changing it. The returned text may be
        // overwritten by the next setlocale call, so it is copied into a string before the loop.
        saved_ = std::setlocale(LC_NUMERIC, nullptr);
        // Tries the names in turn and keeps the first that can be set and really uses a comma.
        // name_ is filled only then, which is what empty() reports.
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8"})
            if (std::setlocale(LC_NUMERIC, name) && std::localeconv()->decimal_point[0] == ',') {
                name_ = name;
                return;
            }
        // A candidate may have been set and then turned down for its decimal point, so the earlier
        // locale is put back.
        std::setlocale(LC_NUMERIC, saved_.c_str());
    }
    // The locale belongs to the whole process. Left in place, it would make locale-aware
    // conversions such as the std::stod calls in a later test read "0.5" as 0.
    ~CommaDecimalLocale() { std::setlocale(LC_NUMERIC, saved_.c_str()); }
    CommaDecimalLocale(const CommaDecimalLocale&) = delete;
    CommaDecimalLocale& operator=(const CommaDecimalLocale&) = delete;
    bool empty() const { return name_.empty(); }

private:
    std::string saved_;
    std::string name_;
};

TEST(DicomReader, DecimalStringsIgnoreTheProcessLocale)
{
    CommaDecimalLocale locale;
    if (locale.empty()) GTEST_SKIP() << "no comma-decimal locale on this machine (de_DE.UTF-8 not generated)";
    // Proves that the comma locale is in force; otherwise the checks below would pass even with a
    // locale-dependent parser.
    ASSERT_EQ(std::strtod("0.5", nullptr), 0.0);  // the locale really reads "0.5" as 0

    DicomWriter w;
    // The values cover what the parser must accept: a space before the second value, a leading
    // plus sign, an exponent and a negative number.
    w.image(1, 1, 8, 8, 7, 0)
        .text(0x0028, 0x0030, "DS", "0.5\\ 0.25")
        .text(0x0018, 0x0050, "DS", "1.25")
        .text(0x0028, 0x1053, "DS", "+2.5E-1")
        .text(0x0028, 0x1052, "DS", "-1024.5")
        .pixels8({7});
    DicomResult result;
    read(w, result, 1);
    ASSERT_EQ(result.status, 0) << result.message();
    EXPECT_EQ(result.info.pixel_spacing_row, 0.5);
    EXPECT_EQ(result.info.pixel_spacing_column, 0.25);
    EXPECT_EQ(result.info.slice_thickness, 1.25);
    EXPECT_EQ(result.info.rescale_slope, 0.25);
    EXPECT_EQ(result.info.rescale_intercept, -1024.5);
    // 1.75 - 1024.5 = -1022.75 can be held exactly in a double, so strict equality is fair.
    EXPECT_EQ(result.at(0, 0, 0), 7 * 0.25 - 1024.5);

    // A comma is not a DICOM decimal mark: "0,5" reads as its leading 0.
    EXPECT_EQ(orvo::dicom::parse_decimal("0,5", 9.0), 0.0);
    EXPECT_EQ(orvo::dicom::parse_decimal("  7", 9.0), 7.0);
    // One sign is accepted, so a second one makes the text unreadable and the fallback is
    // returned, as it is for a sign with no digits.
    EXPECT_EQ(orvo::dicom::parse_decimal("+-1", 9.0), 9.0);
    EXPECT_EQ(orvo::dicom::parse_decimal("+", 9.0), 9.0);
}

TEST(DicomReader, LargeFileDecodesEveryVoxel)
{
    // Big enough for the reader's large-block path (file and result both above 8 MiB), with
    // sizes that are not multiples of the decoder's tiles.
    const int rows = 515, cols = 509, frames = 18;
    std::vector<uint16_t> samples(static_cast<size_t>(rows) * cols * frames);
    // The multiplication scatters the values in a repeatable way, so neighbouring samples differ
    // and a misplaced tile or strip is noticed.
    for (size_t n = 0; n < samples.size(); ++n) samples[n] = static_cast<uint16_t>((n * 2654435761u) >> 7);
    DicomWriter w(Syntax::explicit_big);
    w.image(rows, cols, 16, 16, 15, 1).text(0x0028, 0x0008, "IS", std::to_string(frames)).pixels16(samples);
    DicomResult result;
    read(w, result);
    ASSERT_EQ(result.status, 0) << result.message();
    ASSERT_EQ(result.volume.byte_count, samples.size() * 8);
    // The starting bounds lie outside the 16-bit range, so the first sample replaces both.
    double lo = 1e9, hi = -1e9;
    for (int k = 0; k < frames; ++k)
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                // Samples lie frame by frame and row by row in the file. The cast to int16_t gives
                // the expected sign, as the image is declared signed with all 16 bits stored.
                const double expected =
                    static_cast<int16_t>(samples[(static_cast<size_t>(k) * rows + r) * cols + c]);
                lo = std::min(lo, expected);
                hi = std::max(hi, expected);
                ASSERT_EQ(result.at(r, c, k), expected) << r << "," << c << "," << k;
            }
    EXPECT_EQ(result.info.min_value, lo);
    EXPECT_EQ(result.info.max_value, hi);
}

TEST(DicomReader, BlockAndPlainConversionsAgreeWithTheStoredValueRule)
{
    // Every sample of frames whose sizes leave strips beside the 8 x 8 blocks (and one whose
    // sizes do not), in both byte orders and both sample sizes, signed and unsigned, shifted,
    // rescaled, and one volume large enough to be written past the caches; each read with the
    // vector paths and with the plain path alone.
    struct Case {
        Syntax syntax;
        int rows, cols, frames, bits_allocated, bits_stored, high_bit, is_signed;
        const char* slope;
        const char* intercept;
    };
    // 37 and 45 each leave 5 beside the 8 x 8 blocks, while 40 and 48 leave nothing. The case with
    // 12 bits and high bit 13 shifts by 2, and the 8-bit one with 6 bits and high bit 6 shifts by
    // 1. A new conversion path needs a row here that reaches it.
    const std::vector<Case> cases = {
        {Syntax::explicit_little, 37, 45, 3, 16, 12, 11, 0, "1", "0"},
        {Syntax::explicit_big, 37, 45, 3, 16, 16, 15, 1, "1", "0"},
        {Syntax::implicit_little, 40, 48, 2, 16, 12, 13, 1, "0.5", "-1024.25"},
        {Syntax::explicit_little, 19, 64, 2, 16, 10, 15, 0, "3", "7"},
        {Syntax::explicit_little, 33, 17, 2, 8, 8, 7, 1, "1", "0"},
        {Syntax::explicit_big, 24, 31, 2, 8, 6, 6, 0, "-2", "1"},
        {Syntax::explicit_little, 512, 520, 17, 16, 13, 12, 1, "1.5", "-3"},
    };
    for (const Case& c : cases) {
        const size_t count = static_cast<size_t>(c.rows) * c.cols * c.frames;
        std::vector<uint16_t> words(count);
        std::vector<uint8_t> bytes(count);
        for (size_t n = 0; n < count; ++n) {
            words[n] = static_cast<uint16_t>((n * 2654435761u) >> 9);
            // The 8-bit samples are the low bytes of the same words, so both sizes use one
            // generator.
            bytes[n] = static_cast<uint8_t>(words[n]);
        }
        DicomWriter w(c.syntax);
        w.image(c.rows, c.cols, c.bits_allocated, c.bits_stored, c.high_bit, c.is_signed)
            .text(0x0028, 0x0008, "IS", std::to_string(c.frames))
            .text(0x0028, 0x1053, "DS", c.slope)
            .text(0x0028, 0x1052, "DS", c.intercept);
        if (c.bits_allocated == 16)
            w.pixels16(words);
        else
            w.pixels8(bytes);
        const double slope = std::stod(c.slope), intercept = std::stod(c.intercept);
        for (bool vector_paths : {true, false}) {
            // This setting outlives the call and affects later reads, which is why it is set back
            // to true after both passes.
            orvo::dicom::limit_sample_kernels(vector_paths);
            for (int apply : {0, 1}) {
                DicomResult result;
                read(w, result, apply);
                ASSERT_EQ(result.status, 0) << result.message();
                double lo = 1e9, hi = -1e9;
                size_t wrong = 0;
                for (int k = 0; k < c.frames; ++k)
                    for (int r = 0; r < c.rows; ++r)
                        for (int col = 0; col < c.cols; ++col) {
                            const size_t n = (static_cast<size_t>(k) * c.rows + r) * c.cols + col;
                            const uint32_t raw = c.bits_allocated == 16 ? words[n] : bytes[n];
                            // The expected value comes from the single-sample rule, which
                            // StoredBitsAreDecoded checks against fixed numbers, so the fast paths
                            // are not compared with themselves.
                            const double v = orvo::dicom::decode_stored_value(raw, c.bits_stored, c.high_bit,
                                                                              c.is_signed != 0);
                            lo = std::min(lo, v);
                            hi = std::max(hi, v);
                            // The slopes and intercepts in the table give results that a double
                            // holds exactly, so the comparison needs no tolerance.
                            const double expected = apply ? v * slope + intercept : v;
                            // The counter moves only on a mismatch, because && stops at a matching
                            // voxel. All mismatches are counted but the first three are printed,
                            // which keeps a broken path from flooding the log.
                            if (result.at(r, col, k) != expected && wrong++ < 3)
                                ADD_FAILURE() << c.rows << "x" << c.cols << " bits " << c.bits_stored << " at " << r
                                              << "," << col << "," << k << ": " << result.at(r, col, k)
                                              << " != " << expected;
                        }
                EXPECT_EQ(wrong, 0u) << c.rows << "x" << c.cols << " vector paths " << vector_paths;
                // lo and hi were gathered from the values before rescaling, so they hold for both
                // settings of apply, even with the negative slope that reverses the order of the
                // voxels.
                EXPECT_EQ(result.info.min_value, lo);
                EXPECT_EQ(result.info.max_value, hi);
            }
        }
        orvo::dicom::limit_sample_kernels(true);
    }
}
