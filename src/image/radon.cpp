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

#if defined(__x86_64__)
#include <immintrin.h>
#endif

using orvo::Call;

namespace orvo {

bool radon_portable_only = false;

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

// One block of angles being swept: its bins and the per-angle tables of its pixels.
struct Block {
    double first;           // offset of bin 0
    double top;             // bin_count - 1
    int64_t bin_count;
    double* const* column;  // projection of each angle of the block (consecutive columns)
    int angles;             // angles in this block, at most kBlock
    const double* xa;       // tables: entry (c, j) at c * kBlock + j, rows likewise
    const double* xb;
    const double* ya;
    const double* yb;
};

// The checked deposits of one sub-pixel share pair into an angle's projection.
inline void add_checked(double* projection, int64_t bin_count, int bin, double low, double high)
{
    if (bin >= 0 && bin + 1 < bin_count) {
        projection[bin] += low;
        projection[bin + 1] += high;
    }
}

// The deposits of one pixel of value v for the angles of a block: xa, xb are the block's table
// entries for the pixel's column and ya, yb those for its row.
struct PortableDeposit {
    void operator()(const Block& b, double v, const double* xa, const double* xb, const double* ya,
                    const double* yb) const
    {
        int k[4][kBlock];
        double low[4][kBlock];
        double high[4][kBlock];
        for (int j = 0; j < kBlock; ++j) {
            locate(xa[j] + ya[j], b.first, b.top, v, k[0][j], low[0][j], high[0][j]);
            locate(xb[j] + ya[j], b.first, b.top, v, k[1][j], low[1][j], high[1][j]);
            locate(xa[j] + yb[j], b.first, b.top, v, k[2][j], low[2][j], high[2][j]);
            locate(xb[j] + yb[j], b.first, b.top, v, k[3][j], low[3][j], high[3][j]);
        }
        for (int j = 0; j < b.angles; ++j)
            for (int s = 0; s < 4; ++s) add_checked(b.column[j], b.bin_count, k[s][j], low[s][j], high[s][j]);
    }
};

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ORVO_RADON_AVX2 1

// The same deposits four angles at a time in AVX2 registers. The four sub-pixels of one angle
// lie less than one bin apart (0.5 |cos| + 0.5 |sin| < 0.71), so their bins are kmin or
// kmin + 1 and all eight shares land in the three bins kmin .. kmin + 2. Those are read
// once, receive their shares in the fixed sub-pixel order and are written back. A bin that a
// sub-pixel does not reach receives +0.0, which leaves every value as it is (a bin starts at
// +0.0 and never becomes -0.0), so each bin ends with the same bits as with the plain deposits.
// Four angles where this does not hold (an edge bin, an angle that is not finite) and the last
// few angles of a block take the plain checked deposits.
struct Avx2Deposit {
    __attribute__((target("avx2"))) void operator()(const Block& b, double v, const double* xa, const double* xb,
                                                     const double* ya, const double* yb) const
    {
        const __m256d value = _mm256_set1_pd(v);
        const __m256d first = _mm256_set1_pd(b.first);
        const __m256d top = _mm256_set1_pd(b.top);
        const __m256d below = _mm256_set1_pd(-1.0);
        const __m256d one = _mm256_set1_pd(1.0);
        // x * 0.25 is x / 4 exactly (both round the same quotient), and far cheaper.
        const __m256d quarter = _mm256_set1_pd(0.25);
        const __m128i none = _mm_set1_epi32(-1);
        const __m128i two = _mm_set1_epi32(2);
        const __m128i last = _mm_set1_epi32(static_cast<int>(b.bin_count - 2));
        int j = 0;
        for (; j + 4 <= b.angles; j += 4) {
            const __m256d x[2] = {_mm256_loadu_pd(xa + j), _mm256_loadu_pd(xb + j)};
            const __m256d y[2] = {_mm256_loadu_pd(ya + j), _mm256_loadu_pd(yb + j)};
            __m128i bin[4];
            __m256d low[4], high[4];
            for (int s = 0; s < 4; ++s) {
                const __m256d u = _mm256_sub_pd(_mm256_add_pd(x[s & 1], y[s >> 1]), first);
                // max returns its second operand for a NaN, as the scalar clamp does.
                const __m256d position = _mm256_min_pd(_mm256_max_pd(u, below), top);
                bin[s] = _mm256_cvttpd_epi32(position);
                const __m256d fraction = _mm256_sub_pd(position, _mm256_cvtepi32_pd(bin[s]));
                low[s] = _mm256_mul_pd(_mm256_mul_pd(_mm256_sub_pd(one, fraction), value), quarter);
                high[s] = _mm256_mul_pd(_mm256_mul_pd(fraction, value), quarter);
            }
            const __m128i kmin = _mm_min_epi32(_mm_min_epi32(bin[0], bin[1]), _mm_min_epi32(bin[2], bin[3]));
            const __m128i kmax = _mm_max_epi32(_mm_max_epi32(bin[0], bin[1]), _mm_max_epi32(bin[2], bin[3]));
            const __m128i fits = _mm_and_si128(_mm_and_si128(_mm_cmpgt_epi32(kmin, none), _mm_cmpgt_epi32(last, kmin)),
                                               _mm_cmpgt_epi32(two, _mm_sub_epi32(kmax, kmin)));
            if (_mm_movemask_epi8(fits) != 0xFFFF) {
                int k[4][4];
                double lows[4][4], highs[4][4];
                for (int s = 0; s < 4; ++s) {
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(k[s]), bin[s]);
                    _mm256_storeu_pd(lows[s], low[s]);
                    _mm256_storeu_pd(highs[s], high[s]);
                }
                for (int i = 0; i < 4; ++i)
                    for (int s = 0; s < 4; ++s) add_checked(b.column[j + i], b.bin_count, k[s][i], lows[s][i], highs[s][i]);
                continue;
            }
            alignas(16) int at[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(at), kmin);
            double* bins[4] = {b.column[j] + at[0], b.column[j + 1] + at[1], b.column[j + 2] + at[2],
                               b.column[j + 3] + at[3]};
            // Plain loads rather than gathers: they take the values just stored for the previous
            // pixel straight from the store buffer.
            __m256d b0 = _mm256_set_pd(bins[3][0], bins[2][0], bins[1][0], bins[0][0]);
            __m256d b1 = _mm256_set_pd(bins[3][1], bins[2][1], bins[1][1], bins[0][1]);
            __m256d b2 = _mm256_set_pd(bins[3][2], bins[2][2], bins[1][2], bins[0][2]);
            for (int s = 0; s < 4; ++s) {
                const __m256d at_min = _mm256_castsi256_pd(_mm256_cvtepi32_epi64(_mm_cmpeq_epi32(bin[s], kmin)));
                b0 = _mm256_add_pd(b0, _mm256_and_pd(at_min, low[s]));
                b1 = _mm256_add_pd(b1, _mm256_blendv_pd(low[s], high[s], at_min));
                b2 = _mm256_add_pd(b2, _mm256_andnot_pd(at_min, high[s]));
            }
            alignas(32) double w0[4], w1[4], w2[4];
            _mm256_store_pd(w0, b0);
            _mm256_store_pd(w1, b1);
            _mm256_store_pd(w2, b2);
            for (int i = 0; i < 4; ++i) {
                bins[i][0] = w0[i];
                bins[i][1] = w1[i];
                bins[i][2] = w2[i];
            }
        }
        for (; j < b.angles; ++j) {
            const double* x[2] = {xa + j, xb + j};
            const double* y[2] = {ya + j, yb + j};
            for (int s = 0; s < 4; ++s) {
                int bin;
                double low, high;
                locate(*x[s & 1] + *y[s >> 1], b.first, b.top, v, bin, low, high);
                add_checked(b.column[j], b.bin_count, bin, low, high);
            }
        }
    }
};
#endif

// One pass over the pixels for a block: columns outer, rows inner, zero pixels skipped.
template <class Deposit>
inline void sweep(const Block& b, const double* pixels, int rows, int cols, Deposit deposit)
{
    const size_t row_count = static_cast<size_t>(rows);
    for (int c = 0; c < cols; ++c) {
        const double* values = pixels + static_cast<size_t>(c) * row_count;
        const double* xa_c = b.xa + static_cast<size_t>(c) * kBlock;
        const double* xb_c = b.xb + static_cast<size_t>(c) * kBlock;
        for (int r = 0; r < rows; ++r) {
            const double v = values[r];
            if (v == 0.0) continue;
            deposit(b, v, xa_c, xb_c, b.ya + static_cast<size_t>(r) * kBlock, b.yb + static_cast<size_t>(r) * kBlock);
        }
    }
}

void sweep_portable(const Block& b, const double* pixels, int rows, int cols)
{
    sweep(b, pixels, rows, cols, PortableDeposit());
}

#ifdef ORVO_RADON_AVX2
// Flattened so that the AVX2 deposits are inlined into the pass.
__attribute__((target("avx2"), flatten)) void sweep_avx2(const Block& b, const double* pixels, int rows, int cols)
{
    sweep(b, pixels, rows, cols, Avx2Deposit());
}
#endif

bool use_avx2()
{
#ifdef ORVO_RADON_AVX2
    static const bool available = __builtin_cpu_supports("avx2");
    return available && !orvo::radon_portable_only;
#else
    return false;
#endif
}

// Adds every projection of the image into `projections` (bin_count x angle_count, zeroed).
bool project(Call& call, const double* pixels, int rows, int cols, const double* theta, int angle_count,
             const orvo::RadonGeometry& g, double* projections)
{
    Doubles xa = working_doubles(call, static_cast<uint64_t>(cols) * kBlock);
    Doubles xb = working_doubles(call, static_cast<uint64_t>(cols) * kBlock);
    Doubles ya = working_doubles(call, static_cast<uint64_t>(rows) * kBlock);
    Doubles yb = working_doubles(call, static_cast<uint64_t>(rows) * kBlock);
    if (!xa || !xb || !ya || !yb) return false;

    const bool wide = use_avx2();
    const size_t bin_count = static_cast<size_t>(g.bin_count);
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
        const Block block{static_cast<double>(g.first), static_cast<double>(g.bin_count) - 1.0, g.bin_count, column,
                          angles, xa.get(), xb.get(), ya.get(), yb.get()};
#ifdef ORVO_RADON_AVX2
        if (wide) {
            sweep_avx2(block, pixels, rows, cols);
            continue;
        }
#endif
        sweep_portable(block, pixels, rows, cols);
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
