// Volume resizing by nearest, linear or cubic interpolation, separable along the three axes.
//
// Voxel centres are aligned: along an axis of n input and m output voxels with scale s (the
// factor given, or m / n), output voxel o samples the input at x = (o + 0.5) / s - 0.5. Nearest
// takes voxel floor(x + 0.5); linear the two voxels around x; cubic the four around x with
// Keys' kernel (a = -0.5). Sample indices beyond the volume are clamped to its edge voxels.
//
// The result is built slice by slice: each input slice a result slice needs is resized in its
// plane (along i, then along j) once and kept in a small ring, and each result slice is the
// weighted sum of the planes of its input slices (along k).
#include "frame/limits.hpp"
#include "volume/volume_call.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

using orvo::Call;

namespace {

enum Method { nearest = 0, linear = 1, cubic = 2 };

constexpr const char* too_large_text = "resized volume is too large";

// The taps of every output position along one axis: `count` input indices and weights each.
struct AxisTaps {
    int count = 1;
    std::vector<int64_t> index;
    std::vector<double> weight;
};

double keys(double t)
{
    const double a = -0.5;
    t = std::fabs(t);
    if (t <= 1.0) return ((a + 2.0) * t - (a + 3.0)) * t * t + 1.0;
    if (t < 2.0) return ((a * t - 5.0 * a) * t + 8.0 * a) * t - 4.0 * a;
    return 0.0;
}

AxisTaps axis_taps(int method, int64_t n, int64_t m, double scale)
{
    AxisTaps taps;
    taps.count = method == nearest ? 1 : method == linear ? 2 : 4;
    taps.index.resize(static_cast<size_t>(m * taps.count));
    taps.weight.resize(static_cast<size_t>(m * taps.count));
    auto clamp = [n](int64_t i) { return std::min<int64_t>(std::max<int64_t>(i, 0), n - 1); };
    for (int64_t o = 0; o < m; ++o) {
        const double x = (static_cast<double>(o) + 0.5) / scale - 0.5;
        int64_t* index = taps.index.data() + o * taps.count;
        double* weight = taps.weight.data() + o * taps.count;
        if (method == nearest) {
            index[0] = clamp(static_cast<int64_t>(std::floor(std::min(std::max(x + 0.5, 0.0), static_cast<double>(n - 1)))));
            weight[0] = 1.0;
            continue;
        }
        // Beyond [-3, n + 2] every tap is clamped to the same edge voxel: clamping x there
        // keeps the result and the floor within int64.
        const double base = std::floor(std::min(std::max(x, -3.0), static_cast<double>(n + 2)));
        const double f = std::min(std::max(x, -3.0), static_cast<double>(n + 2)) - base;
        const int64_t i0 = static_cast<int64_t>(base);
        if (method == linear) {
            index[0] = clamp(i0);
            index[1] = clamp(i0 + 1);
            weight[0] = 1.0 - f;
            weight[1] = f;
        } else {
            for (int t = 0; t < 4; ++t) {
                index[t] = clamp(i0 - 1 + t);
                weight[t] = keys(f - static_cast<double>(t - 1));
            }
        }
    }
    return taps;
}

struct Plan {
    int64_t rows, cols, slices;           // input
    int64_t out_rows, out_cols, out_slices;
    AxisTaps i, j, k;
};

// Input slice k resized in its plane into `plane` (out_rows x out_cols), through `line` (one
// input column) and `columns` (out_rows x cols).
void resize_plane(const orvo_volume& input, const Plan& p, int64_t k, std::vector<double>& line,
                  std::vector<double>& columns, double* plane)
{
    for (int64_t j = 0; j < p.cols; ++j) {
        orvo::read_voxels(input, static_cast<uint64_t>(p.rows * (j + p.cols * k)), static_cast<uint64_t>(p.rows),
                          line.data());
        double* out = columns.data() + p.out_rows * j;
        const int64_t* index = p.i.index.data();
        const double* weight = p.i.weight.data();
        for (int64_t o = 0; o < p.out_rows; ++o) {
            double acc = 0.0;
            for (int t = 0; t < p.i.count; ++t) acc += weight[t] * line[static_cast<size_t>(index[t])];
            out[o] = acc;
            index += p.i.count;
            weight += p.i.count;
        }
    }
    for (int64_t o = 0; o < p.out_cols; ++o) {
        double* out = plane + p.out_rows * o;
        const int64_t* index = p.j.index.data() + o * p.j.count;
        const double* weight = p.j.weight.data() + o * p.j.count;
        const double* first = columns.data() + p.out_rows * index[0];
        for (int64_t r = 0; r < p.out_rows; ++r) out[r] = weight[0] * first[r];
        for (int t = 1; t < p.j.count; ++t) {
            const double* source = columns.data() + p.out_rows * index[t];
            const double w = weight[t];
            for (int64_t r = 0; r < p.out_rows; ++r) out[r] += w * source[r];
        }
    }
}

void resize(const orvo_volume& input, const Plan& p, double* result)
{
    const int64_t plane_size = p.out_rows * p.out_cols;
    // Ring of resized input planes: slot s holds input slice held[s] (or -1). The taps of
    // consecutive result slices move forward, so count + 1 slots never evict a plane still needed.
    const int slots = p.k.count + 1;
    std::vector<double> ring(static_cast<size_t>(plane_size * slots));
    std::vector<int64_t> held(static_cast<size_t>(slots), -1);
    std::vector<double> line(static_cast<size_t>(p.rows)), columns(static_cast<size_t>(p.out_rows * p.cols));
    int next = 0;
    auto plane_of = [&](int64_t k) -> const double* {
        for (int s = 0; s < slots; ++s)
            if (held[static_cast<size_t>(s)] == k) return ring.data() + plane_size * s;
        const int s = next;
        next = (next + 1) % slots;
        held[static_cast<size_t>(s)] = k;
        double* plane = ring.data() + plane_size * s;
        resize_plane(input, p, k, line, columns, plane);
        return plane;
    };
    for (int64_t o = 0; o < p.out_slices; ++o) {
        const int64_t* index = p.k.index.data() + o * p.k.count;
        const double* weight = p.k.weight.data() + o * p.k.count;
        double* out = result + plane_size * o;
        const double* sources[4];
        for (int t = 0; t < p.k.count; ++t) sources[t] = plane_of(index[t]);
        if (p.k.count == 1) {
            std::copy(sources[0], sources[0] + plane_size, out);
            continue;
        }
        for (int64_t n = 0; n < plane_size; ++n) {
            double acc = 0.0;
            for (int t = 0; t < p.k.count; ++t) acc += weight[t] * sources[t][n];
            out[n] = acc;
        }
    }
}

}  // namespace

extern "C" {

ORVO_API int orvo_resize_volume(const orvo_volume* volume, const int* size, const double* factors, int method,
                                orvo_volume* out)
{
    return orvo::volume_call(out, volume, "unknown 3-D resize failure", [&](Call& call, const orvo_volume& input) {
        if ((size == nullptr) == (factors == nullptr))
            return call.fail("give either a target size or scale factors, not both");
        const int64_t extent[3] = {input.rows, input.cols, input.slices};
        int64_t target[3];
        double scale[3];
        for (int axis = 0; axis < 3; ++axis) {
            if (size) {
                if (size[axis] < 1) return call.fail("target size must be positive");
                target[axis] = size[axis];
                scale[axis] = static_cast<double>(size[axis]) / static_cast<double>(extent[axis]);
            } else {
                if (!(factors[axis] > 0.0) || !std::isfinite(factors[axis]))
                    return call.fail("scale factors must be positive and finite");
                const double voxels = std::ceil(static_cast<double>(extent[axis]) * factors[axis]);
                if (!(voxels <= static_cast<double>(INT_MAX))) return call.fail(too_large_text);
                target[axis] = std::max<int64_t>(static_cast<int64_t>(voxels), 1);
                scale[axis] = factors[axis];
            }
        }
        if (method != nearest && method != linear && method != cubic)
            return call.fail("unsupported interpolation method");

        // A result the caller sizes follows the shared rule: 2^28 bytes, or 64 times the input's.
        if (!orvo::result_fits(call, target[0], target[1], target[2], sizeof(double), input.byte_count,
                               too_large_text))
            return call.failed();
        orvo_volume shape{};
        shape.rows = static_cast<int32_t>(target[0]);
        shape.cols = static_cast<int32_t>(target[1]);
        shape.slices = static_cast<int32_t>(target[2]);
        double* result = orvo::double_result(call, out, shape);
        if (!result) return call.failed();
        const Plan plan{extent[0],
                        extent[1],
                        extent[2],
                        target[0],
                        target[1],
                        target[2],
                        axis_taps(method, extent[0], target[0], scale[0]),
                        axis_taps(method, extent[1], target[1], scale[1]),
                        axis_taps(method, extent[2], target[2], scale[2])};
        resize(input, plan, result);
        return 0;
    });
}

}  // extern "C"
