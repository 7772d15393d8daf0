// Box, Gaussian and median filters of volumes; every result is float64.
#include "frame/limits.hpp"
#include "volume/volume_call.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <limits>

using orvo::Call;
using orvo::Extents;

namespace {

constexpr const char* positive_window_text = "window dimensions must be positive";
constexpr const char* odd_window_text = "window dimensions must be positive odd integers";

// The clipped window [lo, hi] of position x along an axis of `extent` voxels.
inline void clip(int64_t x, int64_t half, int64_t extent, int64_t& lo, int64_t& hi)
{
    lo = std::max<int64_t>(x - half, 0);
    hi = std::min<int64_t>(x + half, extent - 1);
}

// The lines (j, k) of a volume, k outermost, with their windows along j and k clipped to it.
struct LineWindow {
    int64_t j, k, j0, j1, k0, k1;
};

template <class F>
void for_each_line(const Extents& e, int64_t hj, int64_t hk, F&& f)
{
    for (int64_t k = 0; k < e.slices; ++k) {
        int64_t k0, k1;
        clip(k, hk, e.slices, k0, k1);
        for (int64_t j = 0; j < e.cols; ++j) {
            int64_t j0, j1;
            clip(j, hj, e.cols, j0, j1);
            f(LineWindow{j, k, j0, j1, k0, k1});
        }
    }
}

// Mean over the clipped window, from a summed-volume table of (rows+1) x (cols+1) x (slices+1).
void box_filter(const orvo_volume& input, const int* window, double* result)
{
    const Extents e(input);
    const int64_t tr = e.rows + 1, tc = e.cols + 1;
    std::vector<double> table(static_cast<size_t>(tr * tc * (e.slices + 1)), 0.0);
    std::vector<double> line(static_cast<size_t>(e.rows));
    auto at = [&](int64_t j, int64_t k) { return table.data() + tr * (j + tc * k); };  // S(0, j, k)
    for (int64_t k = 0; k < e.slices; ++k)
        for (int64_t j = 0; j < e.cols; ++j) {
            orvo::read_voxels(input, static_cast<uint64_t>(e.rows * (j + e.cols * k)), static_cast<uint64_t>(e.rows),
                              line.data());
            double* s = at(j + 1, k + 1);
            const double* sj = at(j, k + 1);
            const double* sk = at(j + 1, k);
            const double* sjk = at(j, k);
            for (int64_t i = 0; i < e.rows; ++i)
                s[i + 1] = line[static_cast<size_t>(i)] + s[i] + sj[i + 1] + sk[i + 1] - sj[i] - sk[i] - sjk[i + 1] +
                           sjk[i];
        }

    const int64_t hi = window[0] / 2, hj = window[1] / 2, hk = window[2] / 2;
    for_each_line(e, hj, hk, [&](const LineWindow& span) {
        const int64_t j = span.j, k = span.k, j0 = span.j0, j1 = span.j1, k0 = span.k0, k1 = span.k1;
        const double* a = at(j1 + 1, k1 + 1);
        const double* b = at(j0, k1 + 1);
        const double* c = at(j1 + 1, k0);
        const double* d = at(j0, k0);
        const double planes = static_cast<double>((k1 - k0 + 1) * (j1 - j0 + 1));
        double* out = result + e.rows * (j + e.cols * k);
        for (int64_t i = 0; i < e.rows; ++i) {
            int64_t i0, i1;
            clip(i, hi, e.rows, i0, i1);
            const double sum = a[i1 + 1] - a[i0] - b[i1 + 1] - c[i1 + 1] + b[i0] + c[i0] + d[i1 + 1] - d[i0];
            out[i] = sum / (planes * static_cast<double>(i1 - i0 + 1));
        }
    });
}

// out[x] = sum over t of taps[t] * lines[t][x] for x from `from` to `to` - 1. Every sum starts
// at 0.0 and adds the taps in increasing t; eight sums at a time stay in registers.
void weighted_lines(const double* const* lines, const std::vector<double>& taps, int64_t from, int64_t to, double* out)
{
    const size_t count = taps.size();
    int64_t x = from;
    for (; x + 8 <= to; x += 8) {
        double acc[8] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
        for (size_t t = 0; t < count; ++t) {
            const double w = taps[t];
            const double* s = lines[t] + x;
            for (int u = 0; u < 8; ++u) acc[u] += w * s[u];
        }
        for (int u = 0; u < 8; ++u) out[x + u] = acc[u];
    }
    for (; x < to; ++x) {
        double acc = 0.0;
        for (size_t t = 0; t < count; ++t) acc += taps[t] * lines[t][x];
        out[x] = acc;
    }
}

// Separable Gaussian with clamp-to-edge borders: along j from the input, then along i, then
// along k, all three into the result block (the first two slice by slice, the last through a
// copy of each sheet of fixed j); every sum starts at 0.0 and adds the taps in increasing t.
// The taps along i, j and k (the isotropic filter passes the same taps three times).
struct AxisTaps {
    const std::vector<double>& i;
    const std::vector<double>& j;
    const std::vector<double>& k;
};

void gaussian_filter(const orvo_volume& input, const AxisTaps& taps, double* result)
{
    const Extents e(input);
    std::vector<double> plane(static_cast<size_t>(e.plane()));
    std::vector<double> sheet(static_cast<size_t>(e.rows * e.slices));
    std::vector<double> line(static_cast<size_t>(e.rows));
    std::vector<const double*> lines(std::max({taps.i.size(), taps.j.size(), taps.k.size()}));
    auto clamp = [](int64_t x, int64_t extent) { return std::min<int64_t>(std::max<int64_t>(x, 0), extent - 1); };
    for (int64_t k = 0; k < e.slices; ++k) {
        orvo::read_voxels(input, static_cast<uint64_t>(e.plane() * k), static_cast<uint64_t>(e.plane()), plane.data());
        double* slice = result + e.plane() * k;
        {
            const int64_t r = static_cast<int64_t>(taps.j.size() / 2);
            for (int64_t j = 0; j < e.cols; ++j) {
                for (size_t t = 0; t < taps.j.size(); ++t)
                    lines[t] = plane.data() + e.rows * clamp(j + static_cast<int64_t>(t) - r, e.cols);
                weighted_lines(lines.data(), taps.j, 0, e.rows, slice + e.rows * j);
            }
        }
        // Along i, line by line in place: shifted views of the line inside, clamped reads near the ends.
        const int64_t r = static_cast<int64_t>(taps.i.size() / 2);
        const size_t count = taps.i.size();
        for (int64_t j = 0; j < e.cols; ++j) {
            double* out = slice + e.rows * j;
            std::copy(out, out + e.rows, line.begin());
            const int64_t inner_from = std::min(r, e.rows), inner_to = std::max(inner_from, e.rows - r);
            for (size_t t = 0; t < count; ++t) lines[t] = line.data() + (static_cast<int64_t>(t) - r);
            weighted_lines(lines.data(), taps.i, inner_from, inner_to, out);
            auto edge = [&](int64_t x) {
                double acc = 0.0;
                for (size_t t = 0; t < count; ++t)
                    acc += taps.i[t] * line[static_cast<size_t>(clamp(x + static_cast<int64_t>(t) - r, e.rows))];
                out[x] = acc;
            };
            for (int64_t x = 0; x < inner_from; ++x) edge(x);
            for (int64_t x = inner_to; x < e.rows; ++x) edge(x);
        }
    }
    // Along k in place, one sheet of fixed j at a time: the sheet is copied out first.
    const int64_t r = static_cast<int64_t>(taps.k.size() / 2);
    for (int64_t j = 0; j < e.cols; ++j) {
        for (int64_t k = 0; k < e.slices; ++k) {
            const double* from = result + e.rows * (j + e.cols * k);
            std::copy(from, from + e.rows, sheet.begin() + static_cast<std::ptrdiff_t>(e.rows * k));
        }
        for (int64_t k = 0; k < e.slices; ++k) {
            for (size_t t = 0; t < taps.k.size(); ++t)
                lines[t] = sheet.data() + e.rows * clamp(k + static_cast<int64_t>(t) - r, e.slices);
            weighted_lines(lines.data(), taps.k, 0, e.rows, result + e.rows * (j + e.cols * k));
        }
    }
}

constexpr const char* sigma_text = "sigma must be a positive finite scalar";
constexpr const char* large_sigma_text = "sigma is too large for a 3-D Gaussian kernel";

// The kernel of one sigma: radius r = ceil(3 sigma) (at least 1), 2r + 1 taps
// exp(-t^2 / (2 sigma^2)) divided by their sum. Reports the sigma texts and returns false for a
// sigma that is not positive and finite, whose radius does not fit 32 bits or whose kernel is
// longer than the window rule allows along the volume's longest axis.
bool gaussian_taps(Call& call, double sigma, std::vector<double>& taps, const orvo_volume& input)
{
    if (!(sigma > 0.0) || !std::isfinite(sigma)) {
        call.report(sigma_text);
        return false;
    }
    const double radius = std::ceil(3.0 * sigma);
    if (!(radius <= static_cast<double>(INT_MAX))) {
        call.report(large_sigma_text);
        return false;
    }
    // The kernel's 2 radius + 1 taps follow the shared window rule along the longest axis.
    const int longest = std::max({input.rows, input.cols, input.slices});
    if (2 * radius + 1 > static_cast<double>(orvo::window_limit(longest))) {
        call.report("sigma must be at most a third of the largest volume side, or 42");
        return false;
    }
    const int64_t r = std::max<int64_t>(static_cast<int64_t>(radius), 1);
    taps.assign(static_cast<size_t>(2 * r + 1), 0.0);
    const double spread = 2.0 * sigma * sigma;
    double total = 0.0;
    for (int64_t t = -r; t <= r; ++t) {
        const double tt = static_cast<double>(t) * static_cast<double>(t);
        taps[static_cast<size_t>(t + r)] = std::exp(-tt / spread);
    }
    for (double tap : taps) total += tap;
    for (double& tap : taps) tap /= total;
    return true;
}

// The element of rank m of values[0 .. n - 1], reordering them; NaN sorts after every number
// so that the ordering stays consistent.
double select_rank(double* values, int64_t n, int64_t m, bool has_nan)
{
    if (has_nan) {
        std::nth_element(values, values + m, values + n,
                         [](double a, double b) { return a < b || (std::isnan(b) && !std::isnan(a)); });
    } else {
        std::nth_element(values, values + m, values + n);
    }
    return values[m];
}

// The middle (rank 13) of the 27 values held by three sorted lists of 9, each followed by
// +inf padding up to 14 entries: 13 times the smallest head is dropped, without branches. The
// padding keeps every read inside the lists whatever the values (ties with +inf, NaN).
constexpr int sorted_stride = 14;

inline double middle_of_three_sorted(const double* a, const double* b, const double* c)
{
    int ia = 0, ib = 0, ic = 0;
    for (int step = 0; step < 13; ++step) {
        const double x = a[ia], y = b[ib], z = c[ic];
        const int take_a = (x <= y) & (x <= z);
        const int take_b = (1 - take_a) & (y <= z);
        ia += take_a;
        ib += take_b;
        ic += 1 - take_a - take_b;
    }
    const double x = a[ia], y = b[ib], z = c[ic];
    const double yz = y < z ? y : z;
    return x < yz ? x : yz;
}

// A 9-input sorting network (25 compare-exchanges).
constexpr int network[25][2] = {{0, 3}, {1, 7}, {2, 5}, {4, 8}, {0, 7}, {2, 4}, {3, 8}, {5, 6}, {0, 2},
                                {1, 3}, {4, 5}, {7, 8}, {1, 4}, {3, 6}, {5, 7}, {0, 1}, {2, 4}, {3, 5},
                                {6, 8}, {2, 3}, {4, 5}, {6, 7}, {1, 2}, {3, 4}, {5, 6}};

// 3 x 3 x 3 medians of the voxels 1 .. rows - 2 of a line whose window lies inside the volume.
// The 3 x 3 (j, k) neighbourhood of each i is sorted once for the whole line, lane by lane,
// and shared by the three windows that contain it.
void median3_line(const double* const source[9], int64_t rows, double* out, std::vector<double>& lanes,
                  std::vector<double>& sorted)
{
    const size_t n = static_cast<size_t>(rows);
    for (size_t q = 0; q < 9; ++q) std::copy(source[q], source[q] + n, lanes.begin() + static_cast<std::ptrdiff_t>(q * n));
    for (const auto& pair : network) {
        double* x = lanes.data() + static_cast<size_t>(pair[0]) * n;
        double* y = lanes.data() + static_cast<size_t>(pair[1]) * n;
        for (size_t i = 0; i < n; ++i) {
            const double lo = y[i] < x[i] ? y[i] : x[i];
            const double hi = y[i] < x[i] ? x[i] : y[i];
            x[i] = lo;
            y[i] = hi;
        }
    }
    for (size_t i = 0; i < n; ++i)
        for (size_t q = 0; q < 9; ++q) sorted[i * sorted_stride + q] = lanes[q * n + i];
    for (int64_t i = 1; i + 1 < rows; ++i) {
        const double* here = sorted.data() + static_cast<size_t>(i) * sorted_stride;
        out[i] = middle_of_three_sorted(here - sorted_stride, here, here + sorted_stride);
    }
}

// Median over the clipped window: the middle element, or the mean of the two middle elements
// where the clipped window holds an even number of voxels.
void median_filter(const orvo_volume& input, const int* window, double* result)
{
    const Extents e(input);
    // No window holds more voxels along an axis than the volume has: clip before sizing.
    const int64_t hi = std::min<int64_t>(window[0] / 2, e.rows - 1);
    const int64_t hj = std::min<int64_t>(window[1] / 2, e.cols - 1);
    const int64_t hk = std::min<int64_t>(window[2] / 2, e.slices - 1);
    std::vector<double> v(static_cast<size_t>(e.count()));
    orvo::read_voxels(input, 0, static_cast<uint64_t>(e.count()), v.data());
    std::vector<double> buffer(static_cast<size_t>((2 * hi + 1) * (2 * hj + 1) * (2 * hk + 1)));
    double* w = buffer.data();

    const bool cube3 = hi == 1 && hj == 1 && hk == 1;
    std::vector<double> lanes, sorted;
    if (cube3) {
        lanes.resize(static_cast<size_t>(9 * e.rows));
        sorted.assign(static_cast<size_t>(e.rows * sorted_stride), std::numeric_limits<double>::infinity());
    }
    for_each_line(e, hj, hk, [&](const LineWindow& span) {
        const int64_t j = span.j, k = span.k, j0 = span.j0, j1 = span.j1, k0 = span.k0, k1 = span.k1;
        double* out = result + e.rows * (j + e.cols * k);
        auto one = [&](int64_t i) {
            int64_t i0, i1;
            clip(i, hi, e.rows, i0, i1);
            int64_t n = 0;
            bool has_nan = false;
            for (int64_t kk = k0; kk <= k1; ++kk)
                for (int64_t jj = j0; jj <= j1; ++jj) {
                    const double* s = v.data() + e.rows * (jj + e.cols * kk);
                    for (int64_t ii = i0; ii <= i1; ++ii) {
                        has_nan |= std::isnan(s[ii]);
                        w[n++] = s[ii];
                    }
                }
            const int64_t m = n / 2;
            const double middle = select_rank(w, n, m, has_nan);
            out[i] = n % 2 == 1 ? middle : (middle + *std::max_element(w, w + m)) * 0.5;
        };
        if (cube3 && e.rows >= 3 && j0 == j - 1 && j1 == j + 1 && k0 == k - 1 && k1 == k + 1) {
            const double* source[9];
            for (int q = 0; q < 9; ++q)
                source[q] = v.data() + e.rows * ((j - 1 + q % 3) + e.cols * (k - 1 + q / 3));
            median3_line(source, e.rows, out, lanes, sorted);
            one(0);
            one(e.rows - 1);
        } else {
            for (int64_t i = 0; i < e.rows; ++i) one(i);
        }
    });
}

}  // namespace

extern "C" {

ORVO_API int orvo_box_filter_volume(const orvo_volume* volume, const int* window, orvo_volume* out)
{
    return orvo::volume_call(out, volume, "unknown 3-D box filter failure", [&](Call& call, const orvo_volume& input) {
        if (!window) return call.fail(orvo::invalid_volume_text);
        if (window[0] <= 0 || window[1] <= 0 || window[2] <= 0) return call.fail(positive_window_text);
        double* result = orvo::double_result(call, out, input);
        if (!result) return call.failed();
        box_filter(input, window, result);
        return 0;
    });
}

ORVO_API int orvo_gaussian_filter_volume(const orvo_volume* volume, double sigma, orvo_volume* out)
{
    return orvo::volume_call(out, volume, "unknown 3-D Gaussian filter failure", [&](Call& call,
                                                                                      const orvo_volume& input) {
        std::vector<double> taps;
        if (!gaussian_taps(call, sigma, taps, input)) return call.failed();
        double* result = orvo::double_result(call, out, input);
        if (!result) return call.failed();
        gaussian_filter(input, AxisTaps{taps, taps, taps}, result);
        return 0;
    });
}

ORVO_API int orvo_anisotropic_gaussian_filter_volume(const orvo_volume* volume, const double* sigmas, orvo_volume* out)
{
    return orvo::volume_call(out, volume, "unknown 3-D Gaussian filter failure", [&](Call& call,
                                                                                      const orvo_volume& input) {
        if (!sigmas) return call.fail(orvo::invalid_volume_text);
        std::vector<double> taps[3];
        for (int axis = 0; axis < 3; ++axis)
            if (!gaussian_taps(call, sigmas[axis], taps[axis], input)) return call.failed();
        double* result = orvo::double_result(call, out, input);
        if (!result) return call.failed();
        gaussian_filter(input, AxisTaps{taps[0], taps[1], taps[2]}, result);
        return 0;
    });
}

ORVO_API int orvo_median_filter_volume(const orvo_volume* volume, const int* window, orvo_volume* out)
{
    return orvo::volume_call(out, volume, "unknown 3-D median filter failure", [&](Call& call,
                                                                                    const orvo_volume& input) {
        if (!window) return call.fail(orvo::invalid_volume_text);
        for (int axis = 0; axis < 3; ++axis)
            if (window[axis] < 1 || window[axis] % 2 == 0) return call.fail(odd_window_text);
        double* result = orvo::double_result(call, out, input);
        if (!result) return call.failed();
        median_filter(input, window, result);
        return 0;
    });
}

}  // extern "C"
