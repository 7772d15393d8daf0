// The Radon transform: the library's own projection code (no OpenCV) and its result release.
//
// Every pixel is split into four sub-pixels at (x -/+ 0.25, y -/+ 0.25); each sub-pixel's
// projection x cos(theta) + y sin(theta) falls between two bins and gives its value / 4 to both
// by linear interpolation. Each bin is a sum of double additions whose order is fixed: pixels by
// column, then by row, the four sub-pixels in the order (xa, ya), (xb, ya), (xa, yb), (xb, yb).
//
// For speed the angles are taken in blocks: the per-angle tables (two doubles per column, two
// per row) of a block lie side by side, so one pass over the pixels serves the whole block and
// the arithmetic of the block's angles runs in vector registers. The bins of different angles
// never meet, so each bin still receives its additions in the fixed order above and the result
// is bit for bit that of the plain angle-by-angle loop. Zero pixels are skipped (NaN is not).
#include "frame/frame.hpp"
#include "image/radon.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <memory>

using orvo::Call;

namespace orvo {

RadonGeometry radon_geometry(int rows, int cols)
{
    RadonGeometry g{};
    g.x0 = (static_cast<int64_t>(cols) - 1) / 2;
    g.y0 = (static_cast<int64_t>(rows) - 1) / 2;
    const int64_t dx = cols - g.x0 - 1;
    const int64_t dy = rows - g.y0 - 1;
    g.half = static_cast<int64_t>(std::ceil(std::sqrt(static_cast<double>(dx * dx + dy * dy)))) + 1;
    g.first = -g.half;
    g.bin_count = 2 * g.half + 1;
    return g;
}

}  // namespace orvo

namespace {

// Angles handled by one pass over the pixels.
constexpr int kBlock = 16;

struct FreeDeleter {
    void operator()(void* block) const { std::free(block); }
};
using Doubles = std::unique_ptr<double[], FreeDeleter>;

// A working array of `count` doubles; "out of memory" when it cannot be had.
Doubles working_doubles(Call& call, uint64_t count)
{
    uint64_t bytes = 0;
    if (!orvo::checked_mul(count, sizeof(double), &bytes)) {
        call.report("out of memory");
        return Doubles();
    }
    return Doubles(static_cast<double*>(call.allocate(bytes)));
}

// Where one sub-pixel projection falls: u = projection - first, its bin k = u truncated and the
// two shares of the value (1 - (u - k)) * v / 4 and (u - k) * v / 4. Branch-free, so that the
// compiler runs it over a block of angles in vector registers. Positions below -1 or above
// bins - 1 only come from angles that are not finite: they are clamped (a NaN goes to -1) so
// that the integer conversion stays defined, and the bounds test of the deposit drops them.
inline void locate(double projection, double first, double top, double v, int& bin, double& low, double& high)
{
    const double u = projection - first;
    double position = u > -1.0 ? u : -1.0;
    position = position < top ? position : top;
    bin = static_cast<int>(position);
    const double fraction = position - bin;
    low = (1.0 - fraction) * v / 4.0;
    high = fraction * v / 4.0;
}

// The sub-pixel deposits of one pixel of value v for a block of angles: xa, xb hold the block's
// table entries for the pixel's column and ya, yb those for its row, one per angle.
inline void deposit(double v, const double* xa, const double* xb, const double* ya, const double* yb, double first,
                    double top, int64_t bin_count, double* const* column, int angles)
{
    int k[4][kBlock];
    double low[4][kBlock];
    double high[4][kBlock];
    for (int j = 0; j < kBlock; ++j) {
        locate(xa[j] + ya[j], first, top, v, k[0][j], low[0][j], high[0][j]);
        locate(xb[j] + ya[j], first, top, v, k[1][j], low[1][j], high[1][j]);
        locate(xa[j] + yb[j], first, top, v, k[2][j], low[2][j], high[2][j]);
        locate(xb[j] + yb[j], first, top, v, k[3][j], low[3][j], high[3][j]);
    }
    for (int j = 0; j < angles; ++j) {
        double* projection = column[j];
        for (int s = 0; s < 4; ++s) {
            const int bin = k[s][j];
            if (bin >= 0 && bin + 1 < bin_count) {
                projection[bin] += low[s][j];
                projection[bin + 1] += high[s][j];
            }
        }
    }
}

// Adds every projection of the image into `projections` (bin_count x angle_count, zeroed).
// Built twice, for plain x86-64 and for AVX2 (wider vectors; no fused multiply-add, so both give
// the same bits), and chosen when the library loads.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target_clones("avx2", "default")))
#endif
bool project(Call& call, const double* pixels, int rows, int cols, const double* theta, int angle_count,
             const orvo::RadonGeometry& g, double* projections)
{
    Doubles xa = working_doubles(call, static_cast<uint64_t>(cols) * kBlock);
    Doubles xb = working_doubles(call, static_cast<uint64_t>(cols) * kBlock);
    Doubles ya = working_doubles(call, static_cast<uint64_t>(rows) * kBlock);
    Doubles yb = working_doubles(call, static_cast<uint64_t>(rows) * kBlock);
    if (!xa || !xb || !ya || !yb) return false;

    const double first = static_cast<double>(g.first);
    const double top = static_cast<double>(g.bin_count) - 1.0;
    const size_t bin_count = static_cast<size_t>(g.bin_count);
    const size_t row_count = static_cast<size_t>(rows);
    for (int a0 = 0; a0 < angle_count; a0 += kBlock) {
        const int angles = std::min(kBlock, angle_count - a0);
        double cosine[kBlock] = {};
        double sine[kBlock] = {};
        double* column[kBlock] = {};
        for (int j = 0; j < angles; ++j) {
            cosine[j] = std::cos(theta[a0 + j]);
            sine[j] = std::sin(theta[a0 + j]);
            column[j] = projections + static_cast<size_t>(a0 + j) * bin_count;
        }
        for (int c = 0; c < cols; ++c) {
            const double x = static_cast<double>(c - g.x0);
            for (int j = 0; j < kBlock; ++j) {
                xa[static_cast<size_t>(c) * kBlock + j] = (x - 0.25) * cosine[j];
                xb[static_cast<size_t>(c) * kBlock + j] = (x + 0.25) * cosine[j];
            }
        }
        for (int r = 0; r < rows; ++r) {
            const double y = static_cast<double>(g.y0 - r);
            for (int j = 0; j < kBlock; ++j) {
                ya[static_cast<size_t>(r) * kBlock + j] = (y - 0.25) * sine[j];
                yb[static_cast<size_t>(r) * kBlock + j] = (y + 0.25) * sine[j];
            }
        }
        for (int c = 0; c < cols; ++c) {
            const double* values = pixels + static_cast<size_t>(c) * row_count;
            const double* xa_c = xa.get() + static_cast<size_t>(c) * kBlock;
            const double* xb_c = xb.get() + static_cast<size_t>(c) * kBlock;
            for (int r = 0; r < rows; ++r) {
                const double v = values[r];
                if (v == 0.0) continue;
                deposit(v, xa_c, xb_c, ya.get() + static_cast<size_t>(r) * kBlock,
                        yb.get() + static_cast<size_t>(r) * kBlock, first, top, g.bin_count, column, angles);
            }
        }
    }
    return true;
}

}  // namespace

extern "C" {

ORVO_API int orvo_radon_transform(const double* pixels, int rows, int cols, const double* angles, int angle_count,
                                  orvo_radon_result* out)
{
    return orvo::record_call(out, "unknown Radon transform failure", [&](Call& call) {
        if (!pixels || !angles) return call.fail("missing Radon transform input");
        if (rows <= 0 || cols <= 0 || angle_count <= 0)
            return call.fail("Radon transform dimensions must be positive");

        Doubles theta = working_doubles(call, static_cast<uint64_t>(angle_count));
        if (!theta) return call.failed();
        for (int i = 0; i < angle_count; ++i) theta[i] = angles[i] * orvo::radon_degree;

        const orvo::RadonGeometry g = orvo::radon_geometry(rows, cols);
        uint64_t cells = 0, bytes = 0;
        if (g.bin_count > INT32_MAX ||
            !orvo::checked_product({static_cast<uint64_t>(g.bin_count), static_cast<uint64_t>(angle_count)}, &cells) ||
            !orvo::checked_mul(cells, sizeof(double), &bytes))
            return call.fail("out of memory");

        call.release_on_failure([out] { orvo_free_radon_result(out); });
        out->projections = static_cast<double*>(call.allocate(bytes));
        if (!out->projections) return call.failed();
        out->offsets = static_cast<double*>(call.allocate(static_cast<uint64_t>(g.bin_count) * sizeof(double)));
        if (!out->offsets) return call.failed();
        std::memset(out->projections, 0, static_cast<size_t>(bytes));

        if (!project(call, pixels, rows, cols, theta.get(), angle_count, g, out->projections)) return call.failed();

        for (int64_t b = 0; b < g.bin_count; ++b) out->offsets[b] = static_cast<double>(g.first + b);
        out->rows = static_cast<int32_t>(g.bin_count);
        out->cols = angle_count;
        out->offset_count = static_cast<int32_t>(g.bin_count);
        return 0;
    });
}

ORVO_API void orvo_free_radon_result(orvo_radon_result* result)
{
    if (!result) return;
    std::free(result->projections);
    std::free(result->offsets);
    result->projections = nullptr;
    result->offsets = nullptr;
    result->rows = 0;
    result->cols = 0;
    result->offset_count = 0;
}

}  // extern "C"
