// The exact Euclidean distance transform of a volume: for every voxel the distance to the
// nearest set voxel, with a voxel spacing per axis, and optionally which voxel that is.
//
// Separable (Felzenszwalb and Huttenlocher): along i the squared distance to the nearest set
// voxel of the same line, by a forward and a backward scan; then along j and along k the lower
// envelope of the parabolas h^2 (x - q)^2 + D(q) of each line, which gives the minimum over
// the line of the distances of the previous pass plus the step along this axis. Each pass keeps
// the linear position of the voxel its minimum came from, so the nearest set voxel travels
// with the distance. Squared distances are sums of h^2 d^2 terms in doubles; the square root is
// taken once at the end.
#include "volume/volume_call.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using orvo::Call;
using orvo::Extents;

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

// Working lines of one pass: the values and positions read, the envelope's sites and borders.
struct Envelope {
    std::vector<double> f, out;
    std::vector<int64_t> from, out_from, site;
    std::vector<double> border;
    explicit Envelope(int64_t n)
        : f(static_cast<size_t>(n)), out(static_cast<size_t>(n)), from(static_cast<size_t>(n)),
          out_from(static_cast<size_t>(n)), site(static_cast<size_t>(n)), border(static_cast<size_t>(n) + 1)
    {
    }

    // out[x] = min over q of w (x - q)^2 + f[q] for a line of n entries (w = h^2); out_from[x]
    // is from[q] of the minimising q. Entries with f infinite take no part; a line without any
    // finite entry stays infinite.
    void run(int64_t n, double w, bool track)
    {
        int64_t k = -1;
        for (int64_t q = 0; q < n; ++q) {
            const double fq = f[static_cast<size_t>(q)];
            if (!(fq < infinity)) continue;
            const double qq = static_cast<double>(q);
            double s = -infinity;
            while (k >= 0) {
                const int64_t v = site[static_cast<size_t>(k)];
                const double vv = static_cast<double>(v);
                s = ((fq + w * qq * qq) - (f[static_cast<size_t>(v)] + w * vv * vv)) / (2.0 * w * (qq - vv));
                if (s > border[static_cast<size_t>(k)]) break;
                --k;
            }
            ++k;
            site[static_cast<size_t>(k)] = q;
            border[static_cast<size_t>(k)] = k == 0 ? -infinity : s;
            border[static_cast<size_t>(k) + 1] = infinity;
        }
        if (k < 0) {
            std::fill(out.begin(), out.begin() + n, infinity);
            if (track) std::fill(out_from.begin(), out_from.begin() + n, int64_t{-1});
            return;
        }
        int64_t at = 0;
        for (int64_t x = 0; x < n; ++x) {
            const double xx = static_cast<double>(x);
            while (border[static_cast<size_t>(at) + 1] < xx) ++at;
            const int64_t q = site[static_cast<size_t>(at)];
            const double d = xx - static_cast<double>(q);
            out[static_cast<size_t>(x)] = w * d * d + f[static_cast<size_t>(q)];
            if (track) out_from[static_cast<size_t>(x)] = from[static_cast<size_t>(q)];
        }
    }
};

// Pass along i from the mask: squared distance to the nearest set voxel of each line and its
// position (-1 and +inf where a line has none).
void first_pass(const Extents& e, const std::vector<uint8_t>& mask, double w, double* d2, int64_t* nearest)
{
    const int64_t n = e.rows;
    for (int64_t line = 0; line < e.lines(); ++line) {
        const int64_t base = line * n;
        const uint8_t* m = mask.data() + base;
        double* out = d2 + base;
        int64_t last = -1;
        for (int64_t i = 0; i < n; ++i) {
            if (m[i]) last = i;
            out[i] = last < 0 ? infinity : static_cast<double>(i - last);
            if (nearest) nearest[base + i] = last < 0 ? -1 : base + last;
        }
        last = -1;
        for (int64_t i = n - 1; i >= 0; --i) {
            if (m[i]) last = i;
            if (last >= 0 && static_cast<double>(last - i) < out[i]) {
                out[i] = static_cast<double>(last - i);
                if (nearest) nearest[base + i] = base + last;
            }
        }
        for (int64_t i = 0; i < n; ++i) out[i] = out[i] < infinity ? w * out[i] * out[i] : infinity;
    }
}

// One envelope pass over the lines along the axis of `stride` and `length`; `outer` lines of
// `inner` voxels each lie at base = a * outer_stride + b for a < outer, b < inner (b fastest,
// so that consecutive lines share cache lines).
void envelope_pass(double* d2, int64_t* nearest, int64_t length, int64_t stride, int64_t outer, int64_t outer_stride,
                   int64_t inner, double w, Envelope& env)
{
    const bool track = nearest != nullptr;
    for (int64_t a = 0; a < outer; ++a)
        for (int64_t b = 0; b < inner; ++b) {
            const int64_t base = a * outer_stride + b;
            for (int64_t x = 0; x < length; ++x) {
                env.f[static_cast<size_t>(x)] = d2[base + x * stride];
                if (track) env.from[static_cast<size_t>(x)] = nearest[base + x * stride];
            }
            env.run(length, w, track);
            for (int64_t x = 0; x < length; ++x) {
                d2[base + x * stride] = env.out[static_cast<size_t>(x)];
                if (track) nearest[base + x * stride] = env.out_from[static_cast<size_t>(x)];
            }
        }
}

}  // namespace

extern "C" {

ORVO_API int orvo_distance_transform_volume(const orvo_volume* volume, const double* spacing, orvo_volume* out,
                                            orvo_volume* nearest)
{
    if (out && nearest) std::memset(static_cast<void*>(nearest), 0, sizeof *nearest);
    return orvo::volume_call(out, volume, "unknown 3-D distance transform failure", [&](Call& call,
                                                                                       const orvo_volume& input) {
        double h[3] = {1.0, 1.0, 1.0};
        if (spacing) {
            for (int axis = 0; axis < 3; ++axis) {
                if (!(spacing[axis] > 0.0) || !std::isfinite(spacing[axis]))
                    return call.fail("voxel spacing must be positive and finite");
                h[axis] = spacing[axis];
            }
        }
        double* result = orvo::double_result(call, out, input);
        if (!result) return call.failed();
        double* index = nullptr;
        if (nearest) {
            if (!orvo::new_double_volume(nearest, input)) return call.fail("out of memory");
            call.release_on_failure(nearest);
            index = static_cast<double*>(nearest->data);
        }

        const Extents e(input);
        std::vector<int64_t> positions;
        if (nearest) positions.resize(static_cast<size_t>(e.count()));
        int64_t* from = nearest ? positions.data() : nullptr;
        first_pass(e, orvo::nonzero_mask(input), h[0] * h[0], result, from);
        Envelope env(std::max(e.cols, e.slices));
        // Along j: lines of stride rows, for each slice and row.
        if (e.cols > 1) envelope_pass(result, from, e.cols, e.rows, e.slices, e.plane(), e.rows, h[1] * h[1], env);
        // Along k: lines of stride rows * cols, for each (i, j) in memory order.
        if (e.slices > 1) envelope_pass(result, from, e.slices, e.plane(), 1, 0, e.plane(), h[2] * h[2], env);

        for (int64_t n = 0; n < e.count(); ++n) result[n] = std::sqrt(result[n]);
        if (index)
            for (int64_t n = 0; n < e.count(); ++n) index[n] = static_cast<double>(from[n] + 1);
        return 0;
    });
}

}  // extern "C"
