// The inverse Radon transform by filtered back-projection, inverting orvo_radon_transform's
// geometry: bin b of a projection of n bins lies at offset b - n / 2 from the image centre
// (for the forward transform's n = 2L + 1 that is -L .. L), pixel (r, c) of the result sits at
// x = c - x0, y = y0 - r with the forward transform's origin, and angles in degrees are
// converted with the same constant.
//
// Filtering: every projection is zero-padded to P = max(64, the power of two >= 2n) samples and
// multiplied in the frequency domain (OpenCV's real DFT) by the ramp filter, taken as the DFT of
// the band-limited ramp's sampled impulse response h(0) = 1/4, h(j) = -1 / (pi j)^2 for odd j,
// 0 for even j (which keeps the zero frequency right, unlike |w| sampled directly), times a
// window of w / d (w the frequency in radians per sample, 0 .. pi; d the frequency scaling):
// Shepp-Logan sin(w / 2d) / (w / 2d), cosine cos(w / 2d), Hamming 0.54 + 0.46 cos(w / d), Hann
// (1 + cos(w / d)) / 2; frequencies above d * pi are removed.
//
// Back-projection: each result pixel adds, for every angle in order, the filtered projection
// at t = x cos(theta) + y sin(theta) (linearly interpolated between the two bins around it, or
// the nearest bin); t outside the bins adds nothing. The sum is scaled by pi / (2 angle_count),
// the weight of one angle when the angles cover 180 degrees evenly.
#include "frame/frame.hpp"
#include "frame/limits.hpp"
#include "image/radon.hpp"

#include <opencv2/core.hpp>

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

bool inverse_radon_portable_only = false;

}  // namespace orvo

namespace {

constexpr double pi = 3.141592653589793;

enum Filter { no_filter = 0, ram_lak = 1, shepp_logan = 2, cosine = 3, hamming = 4, hann = 5 };
enum Interpolation { nearest = 0, linear = 1 };

struct FreeDeleter {
    void operator()(void* block) const { std::free(block); }
};
using Doubles = std::unique_ptr<double[], FreeDeleter>;

// A working array of rows x cols doubles; "out of memory" when it cannot be had.
Doubles working_doubles(Call& call, uint64_t rows, uint64_t cols)
{
    uint64_t bytes = 0;
    if (!orvo::checked_product({rows, cols, sizeof(double)}, &bytes)) {
        call.report("out of memory");
        return Doubles();
    }
    return Doubles(static_cast<double*>(call.allocate(bytes)));
}

// The padded length of a projection of n bins: at least 64 and at least 2n, a power of two.
int64_t padded_length(int64_t n)
{
    int64_t p = 64;
    while (p < 2 * n) p *= 2;
    return p;
}

// The window of `filter` at frequency w (0 .. pi) with scaling d; 0 above d * pi.
double window(int filter, double w, double d)
{
    if (w > pi * d) return 0.0;
    const double s = w / d;
    switch (filter) {
    case shepp_logan:
        return w == 0.0 ? 1.0 : std::sin(s / 2.0) / (s / 2.0);
    case cosine:
        return std::cos(s / 2.0);
    case hamming:
        return 0.54 + 0.46 * std::cos(s);
    case hann:
        return (1.0 + std::cos(s)) / 2.0;
    default:
        return 1.0;
    }
}

// The frequency response H(k), k = 0 .. P / 2, of the ramp times the window.
std::vector<double> frequency_response(int filter, double d, int64_t p)
{
    cv::Mat h(1, static_cast<int>(p), CV_64F, cv::Scalar(0.0));
    double* taps = h.ptr<double>(0);
    taps[0] = 0.25;
    for (int64_t j = 1; j <= p / 2; j += 2) {
        const double v = -1.0 / ((pi * static_cast<double>(j)) * (pi * static_cast<double>(j)));
        taps[j] = v;
        taps[p - j] = v;
    }
    cv::Mat spectrum;
    cv::dft(h, spectrum, cv::DFT_COMPLEX_OUTPUT);
    std::vector<double> response(static_cast<size_t>(p / 2 + 1));
    for (int64_t k = 0; k <= p / 2; ++k) {
        const double w = 2.0 * pi * static_cast<double>(k) / static_cast<double>(p);
        response[static_cast<size_t>(k)] = 2.0 * spectrum.at<cv::Vec2d>(0, static_cast<int>(k))[0] * window(filter, w, d);
    }
    return response;
}

// Filters every projection in place: `rows` holds angle_count rows of P doubles, the first n
// of each the projection and the rest zeros.
void filter_projections(cv::Mat& rows, const std::vector<double>& response)
{
    cv::dft(rows, rows, cv::DFT_ROWS);
    const int p = rows.cols;
    for (int a = 0; a < rows.rows; ++a) {
        // The packed real spectrum: Re0, Re1, Im1, ..., Re(P/2 - 1), Im(P/2 - 1), Re(P/2).
        double* s = rows.ptr<double>(a);
        s[0] *= response[0];
        for (int k = 1; k < p / 2; ++k) {
            s[2 * k - 1] *= response[static_cast<size_t>(k)];
            s[2 * k] *= response[static_cast<size_t>(k)];
        }
        s[p - 1] *= response[static_cast<size_t>(p / 2)];
    }
    cv::dft(rows, rows, cv::DFT_INVERSE | cv::DFT_ROWS | cv::DFT_REAL_OUTPUT | cv::DFT_SCALE);
}

// The rows of one result column whose projected position u(r) = start - r * step lies within
// [0, last]: u is monotonic in r, so they form one range, found from the bounds and then
// settled by evaluating u exactly as the sum does. False when no row is in it.
inline double position(double start, double step, int r) { return start - static_cast<double>(r) * step; }

bool rows_inside(double start, double step, double last, int rows, int& lo, int& hi)
{
    auto inside = [&](int r) {
        const double u = position(start, step, r);
        return u >= 0.0 && u <= last;
    };
    double from = 0.0, to = static_cast<double>(rows - 1);
    if (step != 0.0) {
        const double a = (start - last) / step, b = start / step;
        from = std::max(from, std::ceil(std::min(a, b)));
        to = std::min(to, std::floor(std::max(a, b)));
    }
    if (!(from <= to)) {
        // Rounding may hide a row at the edge of an empty-looking range: look at the nearest one.
        const double near = std::min(std::max(from, 0.0), static_cast<double>(rows - 1));
        from = to = near;
    }
    lo = static_cast<int>(from);
    hi = static_cast<int>(to);
    while (lo <= hi && !inside(lo)) ++lo;
    while (hi >= lo && !inside(hi)) --hi;
    if (lo > hi) return false;
    while (lo > 0 && inside(lo - 1)) --lo;
    while (hi + 1 < rows && inside(hi + 1)) ++hi;
    return true;
}

// The sum over rows lo .. hi of one result column for one projection, plain.
template <int Mode>
inline void add_rows(const double* bins, int64_t n, double start, double step, int lo, int hi, double* out)
{
    for (int r = lo; r <= hi; ++r) {
        const double u = position(start, step, r);
        if (Mode == linear) {
            const int64_t k = static_cast<int64_t>(u);
            const double f = u - static_cast<double>(k);
            out[r] += bins[k] + f * (bins[k + 1] - bins[k]);
        } else {
            out[r] += bins[std::min(static_cast<int64_t>(u + 0.5), n - 1)];
        }
    }
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ORVO_INVERSE_RADON_AVX2 1

// The same four rows at a time in AVX2 registers (the bins fit 32-bit indices: n <= INT_MAX).
template <int Mode>
__attribute__((target("avx2"))) void add_rows_avx2(const double* bins, int64_t n, double start, double step, int lo,
                                                    int hi, double* out)
{
    const __m256d first = _mm256_set1_pd(start);
    const __m256d slope = _mm256_set1_pd(step);
    const __m256d quad = _mm256_set_pd(3.0, 2.0, 1.0, 0.0);
    const __m256d half = _mm256_set1_pd(0.5);
    const __m128i top = _mm_set1_epi32(static_cast<int>(n - 1));
    int r = lo;
    for (; r + 4 <= hi + 1; r += 4) {
        const __m256d rows = _mm256_add_pd(_mm256_set1_pd(static_cast<double>(r)), quad);
        const __m256d u = _mm256_sub_pd(first, _mm256_mul_pd(rows, slope));
        __m256d value;
        if (Mode == linear) {
            const __m128i k = _mm256_cvttpd_epi32(u);
            const __m256d f = _mm256_sub_pd(u, _mm256_cvtepi32_pd(k));
            // Bins k and k + 1 lie side by side: one 16-byte load per row, regrouped into the
            // four low and the four high bins (cheaper than two gathers).
            alignas(16) int at[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(at), k);
            const __m256d pair02 = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(bins + at[0])),
                                                        _mm_loadu_pd(bins + at[2]), 1);
            const __m256d pair13 = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(bins + at[1])),
                                                        _mm_loadu_pd(bins + at[3]), 1);
            const __m256d b0 = _mm256_unpacklo_pd(pair02, pair13);
            const __m256d b1 = _mm256_unpackhi_pd(pair02, pair13);
            value = _mm256_add_pd(b0, _mm256_mul_pd(f, _mm256_sub_pd(b1, b0)));
        } else {
            alignas(16) int at[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(at),
                            _mm_min_epi32(_mm256_cvttpd_epi32(_mm256_add_pd(u, half)), top));
            value = _mm256_set_pd(bins[at[3]], bins[at[2]], bins[at[1]], bins[at[0]]);
        }
        _mm256_storeu_pd(out + r, _mm256_add_pd(_mm256_loadu_pd(out + r), value));
    }
    add_rows<Mode>(bins, n, start, step, r, hi, out);
}

bool use_avx2()
{
    static const bool available = __builtin_cpu_supports("avx2");
    return available && !orvo::inverse_radon_portable_only;
}
#endif

// Back-projects every filtered projection into the rows x cols result. The columns are taken in
// tiles that stay in cache while every angle adds into them, one projection at a time (so that
// it stays in cache too). `q` holds angle_count rows of `stride` doubles, each with a zero
// after its n bins.
template <int Mode>
void back_project(const double* q, int64_t stride, int64_t n, const double* cosines, const double* sines,
                  int angle_count, const orvo::RadonGeometry& g, int rows, int cols, double* result)
{
    const double centre = static_cast<double>(n / 2);
    const double last = static_cast<double>(n - 1);
#ifdef ORVO_INVERSE_RADON_AVX2
    const bool wide = use_avx2();
#endif
    // About 256 KB of result per tile.
    const int tile = static_cast<int>(std::max<int64_t>(1, 32768 / std::max(rows, 1)));
    for (int c0 = 0; c0 < cols; c0 += tile) {
        const int c1 = std::min(cols, c0 + tile);
        for (int a = 0; a < angle_count; ++a) {
            const double step = sines[a];
            const double* bins = q + static_cast<size_t>(a) * static_cast<size_t>(stride);
            for (int c = c0; c < c1; ++c) {
                const double start = static_cast<double>(c - g.x0) * cosines[a] + static_cast<double>(g.y0) * step + centre;
                int lo, hi;
                if (!rows_inside(start, step, last, rows, lo, hi)) continue;
                double* out = result + static_cast<size_t>(c) * static_cast<size_t>(rows);
#ifdef ORVO_INVERSE_RADON_AVX2
                if (wide) {
                    add_rows_avx2<Mode>(bins, n, start, step, lo, hi, out);
                    continue;
                }
#endif
                add_rows<Mode>(bins, n, start, step, lo, hi, out);
            }
        }
    }
}

// The default output side: the largest N whose forward projections need at most n bins,
// rounded down to an even number (the forward transform gives the same bins for N = 2m and
// 2m + 1), and at least 1.
int default_side(int64_t n)
{
    int64_t lo = 1, hi = std::min<int64_t>(n, INT_MAX);
    while (lo < hi) {
        const int64_t mid = lo + (hi - lo + 1) / 2;
        if (orvo::radon_geometry(static_cast<int>(mid), static_cast<int>(mid)).bin_count <= n)
            lo = mid;
        else
            hi = mid - 1;
    }
    return static_cast<int>(lo >= 2 ? lo - lo % 2 : 1);
}

}  // namespace

extern "C" {

ORVO_API int orvo_inverse_radon_transform(const double* projections, int bins, int angle_count,
                                          const double* angles, int filter, double frequency_scaling,
                                          int interpolation, int output_rows, int output_cols, orvo_matrix* out)
{
    return orvo::record_call(out, "unknown inverse Radon transform failure", [&](Call& call) {
        if (!projections || !angles) return call.fail("missing inverse Radon transform input");
        if (bins <= 0 || angle_count <= 0) return call.fail("inverse Radon transform dimensions must be positive");
        if (filter < no_filter || filter > hann) return call.fail("unsupported inverse Radon filter");
        if (!(frequency_scaling > 0.0 && frequency_scaling <= 1.0))
            return call.fail("frequency scaling must be greater than 0 and at most 1");
        if (interpolation != nearest && interpolation != linear)
            return call.fail("unsupported inverse Radon interpolation");
        if (!((output_rows == 0 && output_cols == 0) || (output_rows > 0 && output_cols > 0)))
            return call.fail("output size must be positive, or 0 by 0 for the size the projections imply");
        for (int a = 0; a < angle_count; ++a)
            if (!std::isfinite(angles[a])) return call.fail("projection angles must be finite");

        const int64_t n = bins;
        const int rows = output_rows > 0 ? output_rows : default_side(n);
        const int cols = output_cols > 0 ? output_cols : rows;
        const orvo::RadonGeometry g = orvo::radon_geometry(rows, cols);
        // The result's size is the caller's choice: the shared rule bounds it by the input.
        uint64_t input_bytes = 0;
        if (!orvo::checked_product({static_cast<uint64_t>(n), static_cast<uint64_t>(angle_count), sizeof(double)},
                                   &input_bytes) ||
            !orvo::result_fits(call, rows, cols, 1, sizeof(double), input_bytes, "inverse Radon output is too large"))
            return call.failed();

        double* result = call.new_matrix(out, rows, cols);
        if (!result) return call.failed();
        std::fill(result, result + static_cast<size_t>(rows) * static_cast<size_t>(cols), 0.0);

        // Filtered projections: one padded row per angle, or the projections as they are.
        // Each row keeps a zero after its n bins (the linear sum reads bin k + 1 at u = n - 1).
        const int64_t p = filter == no_filter ? n + 1 : padded_length(n);
        if (p > INT_MAX) return call.fail("out of memory");
        Doubles filtered = working_doubles(call, static_cast<uint64_t>(angle_count), static_cast<uint64_t>(p));
        if (!filtered) return call.failed();
        for (int a = 0; a < angle_count; ++a) {
            double* row = filtered.get() + static_cast<size_t>(a) * static_cast<size_t>(p);
            std::copy(projections + static_cast<size_t>(a) * static_cast<size_t>(n),
                      projections + static_cast<size_t>(a + 1) * static_cast<size_t>(n), row);
            std::fill(row + n, row + p, 0.0);
        }
        if (filter != no_filter) {
            cv::Mat padded(angle_count, static_cast<int>(p), CV_64F, filtered.get());
            filter_projections(padded, frequency_response(filter, frequency_scaling, p));
        }

        Doubles cosines = working_doubles(call, static_cast<uint64_t>(angle_count), 1);
        Doubles sines = working_doubles(call, static_cast<uint64_t>(angle_count), 1);
        if (!cosines || !sines) return call.failed();
        for (int a = 0; a < angle_count; ++a) {
            const double theta = angles[a] * orvo::radon_degree;
            cosines[a] = std::cos(theta);
            sines[a] = std::sin(theta);
            // The tail past the bins is the filter's spill-over: the sum reads only bin n.
            filtered[static_cast<size_t>(a) * static_cast<size_t>(p) + static_cast<size_t>(n)] = 0.0;
        }
        if (interpolation == linear)
            back_project<linear>(filtered.get(), p, n, cosines.get(), sines.get(), angle_count, g, rows, cols, result);
        else
            back_project<nearest>(filtered.get(), p, n, cosines.get(), sines.get(), angle_count, g, rows, cols, result);
        const double scale = pi / (2.0 * static_cast<double>(angle_count));
        for (size_t i = 0; i < static_cast<size_t>(rows) * static_cast<size_t>(cols); ++i) result[i] *= scale;
        return 0;
    });
}

}  // extern "C"
