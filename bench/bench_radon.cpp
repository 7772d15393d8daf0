// The Radon transform on 512 x 512 images, 180 angles: an edge map (about 5 % non-zero) and a
// dense image, through the vector path and the portable path, best of N runs each. The
// side-by-side comparison with skimage is bench/radon_vs_skimage.py.
#include "image/radon.hpp"
#include "orvo_core.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <utility>
#include <vector>

namespace {

constexpr int kSide = 512;

// The generator is seeded with a constant, so every run of the benchmark sees the same pixels. A
// pixel that is kept takes a second draw, which puts its value between 0.5 and 1.5, well away from
// zero.
std::vector<double> image(double non_zero)
{
    std::mt19937 gen(3);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<double> pixels(static_cast<size_t>(kSide) * kSide);
    for (double& p : pixels) p = unit(gen) < non_zero ? 0.5 + unit(gen) : 0.0;
    return pixels;
}

// Returns the shortest of `repeats` runs in milliseconds, or -1 as soon as one call reports an
// error.
double best_ms(const std::vector<double>& pixels, bool portable, int repeats)
{
    std::vector<double> angles(180);
    for (int i = 0; i < 180; ++i) angles[i] = i;
    // The path is chosen through a variable shared with the library, so it has to be set before
    // the first timed call.
    orvo::radon_portable_only = portable;
    double best = 1e300;
    for (int i = 0; i < repeats; ++i) {
        orvo_radon_result out;
        const auto t0 = std::chrono::steady_clock::now();
        const int status = orvo_radon_transform(pixels.data(), kSide, kSide, angles.data(), 180, &out);
        const auto t1 = std::chrono::steady_clock::now();
        if (status != 0) {
            std::printf("failed: %s\n", out.message);
            return -1;
        }
        // Released after t1 has been taken, so freeing the result is not part of the time.
        orvo_free_radon_result(&out);
        best = std::min(best, std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    orvo::radon_portable_only = false;
    return best;
}

}  // namespace

int main(int argc, char** argv)
{
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::vector<double> edges = image(0.05), dense = image(1.0);
    std::printf("radon 512 x 512, 180 angles     vector (ms)  portable (ms)  portable/vector\n");
    // The pairs hold references, so neither image is copied for the loop.
    for (const auto& [name, pixels] : {std::pair<const char*, const std::vector<double>&>{"edge map (5 %)", edges},
                                       std::pair<const char*, const std::vector<double>&>{"dense", dense}}) {
        // A last column above 1 means the vector path is faster: 10 ms against 25 ms prints 2.50.
        const double wide = best_ms(pixels, false, repeats), plain = best_ms(pixels, true, repeats);
        std::printf("%-32s %11.2f  %13.2f  %15.2f\n", name, wide, plain, plain / wide);
    }
    return 0;
}
