// The Radon transform's fixed numbers, shared by its code and its tests.
#pragma once

#include <cstdint>

namespace orvo {

// Degrees to radians as the transform has always converted them: 3.14159265358979 / 180, the
// double with bit pattern 0x3F91DF46A2529D34 (5 units in the last place below pi / 180).
inline constexpr double radon_degree = 0x1.1DF46A2529D34p-6;
inline constexpr uint64_t radon_degree_bits = 0x3F91DF46A2529D34ull;

// Bin geometry of a rows x cols image: pixel (r, c) sits at x = c - x0, y = y0 - r; the bins run
// from offset first = -half to +half, bin_count = 2 * half + 1 of them.
struct RadonGeometry {
    int64_t x0;
    int64_t y0;
    int64_t half;
    int64_t first;
    int64_t bin_count;
};

RadonGeometry radon_geometry(int rows, int cols);

// The projections run four angles at a time in AVX2 registers where the processor has them;
// true makes them take the portable path everywhere (both give the same bits; tests compare).
extern bool radon_portable_only;

// The inverse transform's back-projection sums four rows at a time in AVX2 registers where
// the processor has them; true makes it take the portable path (tests compare both).
extern bool inverse_radon_portable_only;

}  // namespace orvo
