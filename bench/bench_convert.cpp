// Layout conversions against a plain memcpy of the same bytes, timed in the same run.
// Prints the best-of-N time of each and the ratio; the ratio is what to compare across machines.
// The memcpy and mat_from_image run alternately.
// "memcpy" copies into a buffer already touched; the lines with a new block include the cost of
// faulting in fresh pages, which every real result (and a gateway's own copy of it) pays.
#include "frame/frame.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>
#include "bench_timing.hpp"


namespace {

volatile unsigned char sink;

using orvo_bench::best_ms;

void run(const char* name, int rows, int cols, int planes, int depth, int repeats)
{
    const size_t esize = orvo::element_size(depth);
    const size_t bytes = static_cast<size_t>(rows) * cols * planes * esize;
    std::vector<unsigned char> planar(bytes), copy(bytes);
    for (size_t i = 0; i < bytes; ++i) planar[i] = static_cast<unsigned char>(i * 2654435761u >> 13);
    orvo_image in{};
    in.rows = rows;
    in.cols = cols;
    in.channels = planes;
    in.depth = depth;
    in.byte_count = bytes;
    in.data = planar.data();

    cv::Mat mat(rows, cols, CV_MAKETYPE(depth, planes));
    // The copy and the conversion into the matrix alternate, so a busy spell falls on both.
    const orvo_bench::Pair in_pair = orvo_bench::best_pair([&] { orvo::mat_from_image(in, mat, nullptr); },
                                                           [&] { std::memcpy(copy.data(), planar.data(), bytes); },
                                                           repeats);
    const double t_memcpy = in_pair.peer, t_in = in_pair.ours;
    const double t_in_fresh = best_ms(
        [&] {
            cv::Mat fresh;
            orvo::mat_from_image(in, fresh, nullptr);
        },
        repeats);
    const double t_memcpy_fresh = best_ms(
        [&] {
            auto* block = static_cast<unsigned char*>(std::malloc(bytes));
            std::memcpy(block, planar.data(), bytes);
            sink = block[bytes / 2];
            std::free(block);
        },
        repeats);
    const size_t out_bytes = depth == CV_32F ? bytes * 2 : bytes;
    std::vector<unsigned char> big(out_bytes), big_copy(out_bytes);
    const double t_memcpy_out = best_ms([&] { std::memcpy(big_copy.data(), big.data(), out_bytes); }, repeats);
    const double t_out = best_ms(
        [&] {
            orvo_image out;
            orvo::image_from_mat(mat, &out);
            orvo_free_decoded_image(&out);
        },
        repeats);
    const double t_out_keep = best_ms(
        [&] {
            orvo_image out;
            orvo::image_from_mat_keep_depth(mat, &out);
            orvo_free_decoded_image(&out);
        },
        repeats);
    std::printf("%s (%zu bytes)\n", name, bytes);
    std::printf("  memcpy of the input bytes        %8.3f ms\n", t_memcpy);
    std::printf("  mat_from_image                   %8.3f ms  %5.2fx memcpy\n", t_in, t_in / t_memcpy);
    std::printf("  memcpy into a new block          %8.3f ms\n", t_memcpy_fresh);
    std::printf("  mat_from_image into a new matrix %8.3f ms  %5.2fx memcpy into a new block\n", t_in_fresh,
                t_in_fresh / t_memcpy_fresh);
    std::printf("  image_from_mat_keep_depth        %8.3f ms  %5.2fx memcpy\n", t_out_keep, t_out_keep / t_memcpy);
    if (out_bytes != bytes) {
        std::printf("  memcpy of the widened bytes      %8.3f ms\n", t_memcpy_out);
        std::printf("  image_from_mat (to float64)      %8.3f ms  %5.2fx memcpy of input, %5.2fx of output\n", t_out,
                    t_out / t_memcpy, t_out / t_memcpy_out);
    } else {
        std::printf("  image_from_mat                   %8.3f ms  %5.2fx memcpy\n", t_out, t_out / t_memcpy);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    run("3840 x 2160 RGB uint8", 2160, 3840, 3, CV_8U, repeats);
    run("2048 x 2048 float32, one plane", 2048, 2048, 1, CV_32F, repeats);
    run("3840 x 2160 RGBA uint8", 2160, 3840, 4, CV_8U, repeats);
    run("2048 x 2048 uint8, one plane", 2048, 2048, 1, CV_8U, repeats);
    return 0;
}
