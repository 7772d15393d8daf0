// orvo_read_dicom of a 512 x 512 x 200 frame 16-bit file compressed by dcmcjpls (JPEG-LS
// lossless) and by gdcmconv --j2k (JPEG 2000 lossless), beside the codec library's own decode of
// the same frames (CharLS's decoder, OpenJPEG's decoder, each into one reused buffer), timed in
// one run. Prints the best-of-N time of each and their ratio; the ratio is what to compare.
#include "orvo_core.h"

#include "../tests/io/dicom_writer.hpp"
#include "bench_timing.hpp"
#include "io/dicom.hpp"
#include "io/dicom_codecs.hpp"

#include <charls/charls.h>
#include <openjpeg.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using orvo_bench::best_ms;

// The writer, the JPEG-LS output buffer and the sample count all follow from these, but the sizes
// in the printed headings are literal text, so a change here has to be repeated there.
constexpr int rows = 512, cols = 512, frames = 200;

// A CT-like 12-bit series: a disc of soft tissue with a ring of bone and noise, moving with k.
void write_source(const std::string& path)
{
    orvo_test::DicomWriter w;
    w.uid(0x0008, 0x0016, "1.2.840.10008.5.1.4.1.1.7").uid(0x0008, 0x0018, "1.2.826.0.1.3680043.2.1125.55");
    w.u16(0x0028, 0x0002, 1).text(0x0028, 0x0004, "CS", "MONOCHROME2").text(0x0028, 0x0008, "IS", std::to_string(frames));
    // Each sample takes 16 bits, of which the low 12 hold data. High Bit is therefore 11, and
    // Pixel Representation 0 marks the samples as unsigned, so they must lie in 0..4095.
    w.u16(0x0028, 0x0010, rows).u16(0x0028, 0x0011, cols).u16(0x0028, 0x0100, 16).u16(0x0028, 0x0101, 12);
    w.u16(0x0028, 0x0102, 11).u16(0x0028, 0x0103, 0);
    std::vector<uint16_t> samples;
    samples.reserve(static_cast<size_t>(rows) * cols * frames);
    uint32_t state = 12345;
    for (int k = 0; k < frames; ++k)
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                // The fixed seed and the wrapping unsigned arithmetic give the same noise in each
                // run, so the encoders get the same samples each time.
                state = state * 1664525u + 1013904223u;
                // The centre moves right by 0.2 columns a frame. At k = 199 it is at column 295.8,
                // so the disc of radius 200 ends near column 495.8 and stays inside the 512
                // columns.
                const double d = std::hypot(r - 256.0, c - 256.0 - 0.2 * k);
                // Inside the disc the value rises by 2 per row, for example 640 at row 76 and 1360
                // at row 436. Outside it is a flat 24.
                double v = d < 200 ? 1000 + 2 * (r - 256) : 24;
                // This overrides the gradient in the outer 20 pixels of the disc, which makes the
                // sharp edges of the ring.
                if (d > 180 && d < 200) v = 2400;
                // The noise is 0..23, taken from the upper half of the state because the low bits
                // of such a generator repeat after short periods. The brightest sample is 2400 +
                // 23 = 2423, well under the clamp at 4095.
                v += static_cast<double>((state >> 16) % 24);
                samples.push_back(static_cast<uint16_t>(std::min(4095.0, std::max(0.0, v))));
            }
    w.pixels16(samples);
    w.save(path);
}

// The frames of a compressed file, found with the reader's framing code.
struct Frames {
    std::vector<uint8_t> file;
    // One compressed stream per frame, each an owned copy, so the list does not depend on the
    // dataset or the scratch buffer that load_frames used.
    std::vector<std::vector<uint8_t>> frames;
};

Frames load_frames(const std::string& path)
{
    Frames f;
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) std::exit(1);
    std::fseek(in, 0, SEEK_END);
    f.file.resize(static_cast<size_t>(std::ftell(in)));
    std::fseek(in, 0, SEEK_SET);
    // A short read ends the program, so the parser gets the complete file or nothing.
    if (std::fread(f.file.data(), 1, f.file.size(), in) != f.file.size()) std::exit(1);
    std::fclose(in);
    // The sink writes into this array, so it must outlive call. It starts empty and is printed
    // when either check below fails.
    char message[ORVO_MESSAGE_SIZE] = {0};
    orvo::Call call(orvo::TextSink::message(message));
    orvo_dicom_info info;
    orvo::dicom::reset_info(&info);
    orvo::dicom::Dataset d;
    uint64_t n = 0;
    // The order matters: check_grey works on the info and dataset that parse_dataset fills, and it
    // is skipped when parsing fails.
    if (orvo::dicom::parse_dataset(call, {f.file.data(), f.file.size()}, &info, &d) != 0 ||
        orvo::dicom::check_grey(call, info, &d, orvo::dicom::Limits(), &n) != 0) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), message);
        std::exit(1);
    }
    std::vector<uint8_t> scratch;
    for (size_t k = 0; k < d.frames.size(); ++k) {
        // The same scratch vector goes to each call, so the bytes are copied into f.frames before
        // the next frame is fetched.
        const orvo::dicom::Bytes b = orvo::dicom::frame_bytes(d, k, &scratch);
        f.frames.emplace_back(b.data, b.data + b.size);
    }
    return f;
}

// CharLS's own decode of every frame into one buffer.
double charls_decode(const Frames& f, std::vector<uint8_t>& buffer)
{
    double sum = 0;
    for (const auto& frame : f.frames) {
        charls::jpegls_decoder::decode(frame, buffer);
        // One byte from the middle of each frame goes into the sum, which the caller adds to a
        // volatile, so the decoded output counts as used.
        sum += buffer[buffer.size() / 2];
    }
    return sum;
}

// A read cursor over one frame's bytes, passed to the three stream callbacks as user data. It does
// not own the bytes, so the frame has to outlive the stream.
struct Memory {
    const uint8_t* data;
    size_t size, position;
};

OPJ_SIZE_T opj_read(void* out, OPJ_SIZE_T n, void* user)
{
    auto* m = static_cast<Memory*>(user);
    // OpenJPEG takes (OPJ_SIZE_T)-1 as the end of the stream. With 100 bytes and the position at
    // 90, a request for 64 copies 10, and the next request gets -1.
    if (m->position >= m->size) return static_cast<OPJ_SIZE_T>(-1);
    const size_t count = std::min(n, m->size - m->position);
    std::memcpy(out, m->data + m->position, count);
    m->position += count;
    return count;
}
OPJ_OFF_T opj_skip(OPJ_OFF_T n, void* user)
{
    auto* m = static_cast<Memory*>(user);
    // A forward skip is cut at the end of the data: with 100 bytes and the position at 90, a skip
    // of 20 moves 10 and returns 10.
    const OPJ_OFF_T count = std::min<OPJ_OFF_T>(n, static_cast<OPJ_OFF_T>(m->size - m->position));
    m->position += static_cast<size_t>(count);
    return count;
}
OPJ_BOOL opj_seek(OPJ_OFF_T n, void* user)
{
    auto* m = static_cast<Memory*>(user);
    // The offset counts from the start of the frame. An offset equal to the size is accepted, and
    // the next read then reports the end.
    if (n < 0 || static_cast<size_t>(n) > m->size) return OPJ_FALSE;
    m->position = static_cast<size_t>(n);
    return OPJ_TRUE;
}

// OpenJPEG's own decode of every frame (codec, memory stream, header, decode, end).
double openjpeg_decode(const Frames& f)
{
    double sum = 0;
    for (const auto& frame : f.frames) {
        Memory m{frame.data(), frame.size(), 0};
        // DICOM stores the bare JPEG 2000 codestream without the JP2 file wrapper, hence the J2K
        // codec.
        opj_codec_t* codec = opj_create_decompress(OPJ_CODEC_J2K);
        opj_stream_t* stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE);
        // The null free function leaves m alone when the stream is destroyed, as it is a local of
        // this loop.
        opj_stream_set_user_data(stream, &m, nullptr);
        opj_stream_set_user_data_length(stream, frame.size());
        opj_stream_set_read_function(stream, opj_read);
        opj_stream_set_skip_function(stream, opj_skip);
        opj_stream_set_seek_function(stream, opj_seek);
        opj_dparameters_t parameters;
        opj_set_default_decoder_parameters(&parameters);
        opj_setup_decoder(codec, &parameters);
        opj_image_t* image = nullptr;
        // The header must be read first, since it creates the image that opj_decode fills. A
        // failure at any of the three steps ends the program, so a partial decode is never timed.
        if (!opj_read_header(stream, codec, &image) || !opj_decode(codec, stream, image) ||
            !opj_end_decompress(codec, stream))
            std::exit(1);
        sum += image->comps[0].data[image->comps[0].w * image->comps[0].h / 2];
        // Codec, stream and image are made and released for each frame, so their setup cost is
        // part of the peer's time.
        opj_image_destroy(image);
        opj_stream_destroy(stream);
        opj_destroy_codec(codec);
    }
    return sum;
}

// One complete library read: it starts from the path, so opening and parsing the file are timed
// too, while the peers decode frames already in memory.
double ours(const std::string& path)
{
    orvo_volume volume;
    orvo_dicom_info info;
    if (orvo_read_dicom(path.c_str(), 0, &volume, &info) != 0) {
        std::fprintf(stderr, "read failed: %s\n", volume.message);
        std::exit(1);
    }
    // Dividing by 16 gives half the number of 8-byte samples: 419,430,400 bytes hold 52,428,800
    // doubles, and the index is 26,214,400. The value is read before the volume is freed.
    const double v = static_cast<const double*>(volume.data)[volume.byte_count / 16];
    orvo_free_volume(&volume);
    return v;
}

}  // namespace

int main(int argc, char** argv)
{
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    // The process id keeps the files of benchmarks running at the same time apart.
    const std::string base = "/tmp/orvo_bench_codecs_" + std::to_string(getpid());
    const std::string source = base + ".dcm", jpeg_ls = base + "_jls.dcm", j2k = base + "_j2k.dcm";
    write_source(source);
    if (std::system(("dcmcjpls '" + source + "' '" + jpeg_ls + "'").c_str()) != 0 ||
        std::system(("gdcmconv --j2k '" + source + "' '" + j2k + "' >/dev/null 2>&1").c_str()) != 0) {
        std::fprintf(stderr, "could not encode the benchmark files\n");
        return 1;
    }
    volatile double sink = 0;
    std::printf("compressed 512 x 512 x 200 frames, 12 of 16 bits, into a float64 volume\n");
    {
        // The frames are loaded before timing starts, and the block scope releases them before the
        // JPEG 2000 file is loaded.
        const Frames f = load_frames(jpeg_ls);
        // One decoded frame is 512 * 512 * 2 = 524,288 bytes. The buffer is reused for all frames
        // and repeats.
        std::vector<uint8_t> buffer(static_cast<size_t>(rows) * cols * 2);
        const double t_peer = best_ms([&] { sink = sink + charls_decode(f, buffer); }, repeats);
        const double t_ours = best_ms([&] { sink = sink + ours(jpeg_ls); }, repeats);
        std::printf("  JPEG-LS lossless:  CharLS decode %8.1f ms, orvo_read_dicom %8.1f ms  %5.2fx (target: within 1.3x)\n",
                    t_peer, t_ours, t_ours / t_peer);
    }
    {
        const Frames f = load_frames(j2k);
        const double t_peer = best_ms([&] { sink = sink + openjpeg_decode(f); }, repeats);
        const double t_ours = best_ms([&] { sink = sink + ours(j2k); }, repeats);
        std::printf("  JPEG 2000 lossless: OpenJPEG decode %8.1f ms, orvo_read_dicom %8.1f ms  %5.2fx (target: within 1.3x)\n",
                    t_peer, t_ours, t_ours / t_peer);
    }
    std::remove(source.c_str());
    std::remove(jpeg_ls.c_str());
    std::remove(j2k.c_str());
    return 0;
}
