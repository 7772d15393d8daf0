// Where the time of orvo_label_volume goes, on the masks of labelling_peers.py (made here from
// box-smoothed noise: a 256^3 mask cut at its median, a 512 x 512 x 256 one at 30 % set): the
// whole call, the run scan and union-find alone, and a float64 block of the volume's size
// allocated by the result rule and written once (the least the float64 result can cost).
// The comparison with scipy.ndimage.label is labelling_peers.py.
#include "bench_timing.hpp"
#include "orvo_core.h"
#include "volume/components.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {

struct Mask {
    const char* name;
    int rows, cols, slices;
    std::vector<uint8_t> voxels;
};

// Noise smoothed by three passes of a box of `width` along each axis, cut so that `fraction`
// of the voxels is set.
Mask smooth_mask(const char* name, int rows, int cols, int slices, int width, double fraction, unsigned seed)
{
    const size_t n = static_cast<size_t>(rows) * cols * slices;
    std::vector<float> field(n), line;
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (float& v : field) v = unit(gen);
    const int extent[3] = {rows, cols, slices};
    const size_t stride[3] = {1, static_cast<size_t>(rows), static_cast<size_t>(rows) * cols};
    for (int axis = 0; axis < 3; ++axis) {
        const int len = extent[axis];
        line.resize(static_cast<size_t>(len));
        for (size_t base = 0; base < n; ++base) {
            // Visit every line along `axis` once, from its first voxel.
            if ((base / stride[axis]) % static_cast<size_t>(len) != 0) continue;
            for (int pass = 0; pass < 3; ++pass) {
                for (int i = 0; i < len; ++i) line[static_cast<size_t>(i)] = field[base + static_cast<size_t>(i) * stride[axis]];
                for (int i = 0; i < len; ++i) {
                    float sum = 0;
                    int count = 0;
                    for (int d = -width / 2; d <= width / 2; ++d)
                        if (i + d >= 0 && i + d < len) sum += line[static_cast<size_t>(i + d)], ++count;
                    field[base + static_cast<size_t>(i) * stride[axis]] = sum / static_cast<float>(count);
                }
            }
        }
    }
    std::vector<float> sorted(field);
    const size_t cut = static_cast<size_t>(static_cast<double>(n) * (1.0 - fraction));
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(cut), sorted.end());
    const float level = sorted[cut];
    Mask m{name, rows, cols, slices, std::vector<uint8_t>(n)};
    for (size_t i = 0; i < n; ++i) m.voxels[i] = field[i] > level;
    return m;
}

}  // namespace

int main(int argc, char** argv)
{
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const Mask masks[] = {smooth_mask("256^3 blobs, median", 256, 256, 256, 5, 0.5, 7),
                          smooth_mask("512x512x256 CT-like, 30 %", 512, 512, 256, 9, 0.3, 8)};
    std::printf("labelling time split, best of %d      call (ms)  scan (ms)  block (ms)  result share\n", repeats);
    for (const Mask& m : masks) {
        orvo_volume in{};
        in.rows = m.rows;
        in.cols = m.cols;
        in.slices = m.slices;
        in.depth = 0;
        in.byte_count = m.voxels.size();
        in.data = const_cast<uint8_t*>(m.voxels.data());
        const orvo::Extents e(in);
        for (int connectivity : {6, 26}) {
            int count = 0;
            const double call = orvo_bench::best_ms([&] {
                orvo_volume out;
                if (orvo_label_volume(&in, connectivity, &out, &count) != 0) std::printf("failed: %s\n", out.message);
                orvo_free_volume(&out);
            }, repeats);
            const double scan = orvo_bench::best_ms([&] {
                const orvo::Components c = orvo::label_runs(m.voxels.data(), 0, e, true, connectivity);
                if (c.count != static_cast<uint64_t>(count)) std::printf("scan found %llu components\n",
                                                                         static_cast<unsigned long long>(c.count));
            }, repeats);
            const double block = orvo_bench::best_ms([&] {
                orvo_volume out{};
                if (!orvo::new_double_volume(&out, in)) return;
                std::memset(out.data, 0, static_cast<size_t>(out.byte_count));
                orvo_free_volume(&out);
            }, repeats);
            std::printf("%-28s %2d, %4d components %10.1f %10.1f %11.1f %12.0f%%\n", m.name, connectivity, count, call,
                        scan, block, 100.0 * (call - scan) / call);
        }
    }
    return 0;
}
