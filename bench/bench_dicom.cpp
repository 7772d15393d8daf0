// orvo_read_dicom of a 512 x 512 x 200 frame 16-bit file beside reading the same file's bytes
// into memory (open, allocate, read, free), timed in one run. Prints the best-of-N time of each
// and their ratio; the ratio is what to compare across machines.
#include "orvo_core.h"

#include "../tests/io/dicom_writer.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>
#include "bench_timing.hpp"


namespace {

using orvo_bench::best_ms;

// Writes the file: the usual attributes through the test writer, then the Pixel Data header and
// the samples streamed in frame order.
void write_file(const std::string& path, int rows, int cols, int frames, orvo_test::Syntax syntax)
{
    orvo_test::DicomWriter w(syntax);
    w.text(0x0008, 0x0060, "CS", "CT").image(rows, cols, 16, 12, 11, 0).text(0x0028, 0x0008, "IS",
                                                                          std::to_string(frames));
    w.text(0x0028, 0x1053, "DS", "1.5").text(0x0028, 0x1052, "DS", "-1024");
    std::vector<uint8_t> bytes = w.bytes();
    const bool little = syntax != orvo_test::Syntax::explicit_big;
    const uint32_t length = static_cast<uint32_t>(static_cast<uint64_t>(rows) * cols * frames * 2);
    orvo_test::DicomWriter::put16(bytes, 0x7FE0, little);
    orvo_test::DicomWriter::put16(bytes, 0x0010, little);
    bytes.insert(bytes.end(), {'O', 'W', 0, 0});
    orvo_test::DicomWriter::put32(bytes, length, little);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        std::perror(path.c_str());
        std::exit(1);
    }
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::vector<uint8_t> frame;
    uint32_t state = 12345;
    for (int k = 0; k < frames; ++k) {
        frame.clear();
        for (int n = 0; n < rows * cols; ++n) {
            state = state * 1664525u + 1013904223u;
            orvo_test::DicomWriter::put16(frame, static_cast<uint16_t>((state >> 16) & 0x0FFF), little);
        }
        std::fwrite(frame.data(), 1, frame.size(), file);
    }
    std::fclose(file);
}

// The peer: open the file, allocate a block of its size, read it, free it. With `huge` the block
// is advised for huge pages as the reader does with its own large blocks.
double plain_read(const std::string& path, bool huge)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    std::fseek(file, 0, SEEK_END);
    const long size = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    void* memory = nullptr;
    if (huge) {
        if (posix_memalign(&memory, size_t{2} << 20, static_cast<size_t>(size)) != 0) std::exit(1);
        madvise(memory, static_cast<size_t>(size), MADV_HUGEPAGE);
    } else {
        memory = std::malloc(static_cast<size_t>(size));
    }
    auto* block = static_cast<unsigned char*>(memory);
    const size_t got = std::fread(block, 1, static_cast<size_t>(size), file);
    std::fclose(file);
    const double last = got ? block[got - 1] : 0;
    std::free(block);
    return last;
}

// The floor of a reader that makes its result in one thread: the huge-page read of the file
// and a fresh float64 block of the result's size, advised for huge pages and written once. The
// kernel zeroes each page on its first write, so this is the least a fresh result costs.
double fresh_result_floor(const std::string& path, uint64_t result_bytes)
{
    double last = plain_read(path, true);
    void* memory = nullptr;
    if (posix_memalign(&memory, size_t{2} << 20, static_cast<size_t>(result_bytes)) != 0) std::exit(1);
    madvise(memory, static_cast<size_t>(result_bytes), MADV_HUGEPAGE);
    std::memset(memory, 1, static_cast<size_t>(result_bytes));
    asm volatile("" : : "r"(memory) : "memory");  // the writes are not dead stores
    last += static_cast<unsigned char*>(memory)[result_bytes - 1];
    std::free(memory);
    return last;
}

void run(const char* name, orvo_test::Syntax syntax, int apply_rescale, int repeats)
{
    const int rows = 512, cols = 512, frames = 200;
    const std::string path = "/tmp/orvo_bench_dicom_" + std::to_string(getpid()) + ".dcm";
    write_file(path, rows, cols, frames, syntax);
    volatile double sink = 0;
    const double t_plain = best_ms([&] { sink = sink + plain_read(path, false); }, repeats);
    const double t_plain_huge = best_ms([&] { sink = sink + plain_read(path, true); }, repeats);
    const uint64_t result_bytes = uint64_t{rows} * cols * frames * 8;
    const double t_floor = best_ms([&] { sink = sink + fresh_result_floor(path, result_bytes); }, repeats);
    bool ok = true;
    const double t_ours = best_ms(
        [&] {
            orvo_volume volume;
            orvo_dicom_info info;
            if (orvo_read_dicom(path.c_str(), apply_rescale, &volume, &info) != 0) {
                std::fprintf(stderr, "read failed: %s\n", volume.message);
                ok = false;
            }
            orvo_free_volume(&volume);
        },
        repeats);
    std::remove(path.c_str());
    if (!ok) std::exit(1);
    std::printf("%s, 512 x 512 x 200 frames, 16-bit (%.1f MB file, %.1f MB float64 result)\n", name,
                rows * cols * frames * 2 / 1e6, rows * cols * frames * 8 / 1e6);
    std::printf("  plain read of the file's bytes   %8.2f ms\n", t_plain);
    std::printf("  plain read, huge-page block      %8.2f ms\n", t_plain_huge);
    std::printf("  orvo_read_dicom                  %8.2f ms  %5.2fx plain read (target: within 3x), %5.2fx the "
                "huge-page read\n",
                t_ours, t_ours / t_plain, t_ours / t_plain_huge);
    std::printf("  floor: huge-page read + fresh result written once %8.2f ms; orvo_read_dicom %5.2fx that\n",
                t_floor, t_ours / t_floor);
}

}  // namespace

int main(int argc, char** argv)
{
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    run("explicit VR little endian", orvo_test::Syntax::explicit_little, 0, repeats);
    run("explicit VR little endian, rescaled", orvo_test::Syntax::explicit_little, 1, repeats);
    run("explicit VR big endian", orvo_test::Syntax::explicit_big, 0, repeats);
    return 0;
}
