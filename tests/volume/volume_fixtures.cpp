/*
 * Builds test volumes in the record layout the library takes, reads result records back as
 * doubles, and computes expected answers by direct, slow methods. InputVolume packs doubles into a
 * raw block through put, and VolumeResult::values unpacks a result through value_at, so tests
 * compare plain vectors of doubles. The reference functions share Grid, which maps between
 * coordinates and linear indices with rows varying fastest. The component-based ones (label, fill,
 * area_open, regional_max) scan voxels in index order and hand each unseen start to flood, whose
 * seen array persists across calls so that no component is visited twice. The filters instead
 * gather a clipped window or run one pass per axis.
 */
#include "volume_fixtures.hpp"

#include <algorithm>
#include <cmath>
#include <random>
#include <type_traits>

namespace volume_test {

namespace {

// Bytes per element for depth codes 0 to 6, and 0 for a code outside that range. The table has to
// agree with the element types chosen in value_at and in the InputVolume constructor, because the
// block is sized from it.
size_t esize(int depth)
{
    static const size_t sizes[7] = {1, 1, 2, 2, 4, 4, 8};
    return depth >= 0 && depth <= 6 ? sizes[depth] : 0;
}

template <class T>
void put(unsigned char* block, int64_t n, double v)
{
    // Integer elements take the value modulo their range, as the fixtures always have; a double
    // beyond the element's range converted directly would be undefined.
    T t;
    // For uint8_t, 300 is stored as 44 and -1 as 255. The first cast also drops the fraction
    // towards zero, so 2.9 is stored as 2.
    if constexpr (std::is_integral_v<T>)
        t = static_cast<T>(static_cast<int64_t>(v));
    else
        t = static_cast<T>(v);
    // The block is raw bytes, so memcpy writes the element without depending on alignment or
    // breaking the aliasing rules; get reads it the same way.
    std::memcpy(block + n * static_cast<int64_t>(sizeof(T)), &t, sizeof(T));
}

template <class T>
double get(const unsigned char* block, int64_t n)
{
    T t;
    std::memcpy(&t, block + n * static_cast<int64_t>(sizeof(T)), sizeof(T));
    return static_cast<double>(t);
}

// Each of these element types converts to double without loss, so tests may compare the returned
// values exactly.
double value_at(const unsigned char* block, int depth, int64_t n)
{
    switch (depth) {
    case 0: return get<uint8_t>(block, n);
    case 1: return get<int8_t>(block, n);
    case 2: return get<uint16_t>(block, n);
    case 3: return get<int16_t>(block, n);
    case 4: return get<int32_t>(block, n);
    case 5: return get<float>(block, n);
    default: return get<double>(block, n);
    }
}

struct Grid {
    Dims d;
    // With 4 rows, 3 cols and 2 slices, (1, 2, 1) gives 1 + 4 * (2 + 3 * 1) = 21. Widening to
    // int64_t first keeps the products from overflowing int. Check inside before calling this:
    // with 4 rows, (-1, 1, 0) gives 3, which is the index of the different voxel (3, 0, 0).
    int64_t at(int i, int j, int k) const { return i + int64_t{d.rows} * (j + int64_t{d.cols} * k); }
    bool inside(int i, int j, int k) const
    {
        return i >= 0 && j >= 0 && k >= 0 && i < d.rows && j < d.cols && k < d.slices;
    }
    // Inverse of at. For 21 in a 4 x 3 x 2 volume the plane is 12, so k = 1, the remainder 9 gives
    // j = 9 / 4 = 2, and i = 9 % 4 = 1.
    void coords(int64_t n, int& i, int& j, int& k) const
    {
        const int64_t plane = int64_t{d.rows} * d.cols;
        k = static_cast<int>(n / plane);
        j = static_cast<int>((n - k * plane) / d.rows);
        i = static_cast<int>((n - k * plane) % d.rows);
    }
};

struct Step {
    int di, dj, dk;
};

// Neighbour steps chosen by how many coordinates change: one for 6, up to two for 18, and up to
// three for any other value, which yields all 26. The zero step is left out, so a voxel is not its
// own neighbour.
std::vector<Step> steps(int connectivity)
{
    std::vector<Step> s;
    for (int dk = -1; dk <= 1; ++dk)
        for (int dj = -1; dj <= 1; ++dj)
            for (int di = -1; di <= 1; ++di) {
                const int l1 = std::abs(di) + std::abs(dj) + std::abs(dk);
                if (l1 == 0 || (connectivity == 6 && l1 > 1) || (connectivity == 18 && l1 > 2)) continue;
                s.push_back({di, dj, dk});
            }
    return s;
}

std::vector<uint8_t> set_of(const std::vector<double>& v)
{
    std::vector<uint8_t> m(v.size());
    // Comparing with zero makes NaN count as set and negative zero as clear.
    for (size_t n = 0; n < v.size(); ++n) m[n] = v[n] != 0.0;
    return m;
}

// Visits the component of `start` among voxels where want(n) holds, marking `seen`.
template <class Want>
std::vector<int64_t> flood(const Grid& g, int64_t start, int connectivity, std::vector<uint8_t>& seen, Want want)
{
    // The queue is both the work list and the result. It grows while it is being walked, so the
    // loop goes by index; a push_back may reallocate and would invalidate iterators.
    std::vector<int64_t> queue{start};
    // The start is marked and returned without asking want, so callers test it beforehand.
    seen[static_cast<size_t>(start)] = 1;
    const auto s = steps(connectivity);
    for (size_t q = 0; q < queue.size(); ++q) {
        int i, j, k;
        g.coords(queue[q], i, j, k);
        for (const Step& st : s) {
            if (!g.inside(i + st.di, j + st.dj, k + st.dk)) continue;
            const int64_t n = g.at(i + st.di, j + st.dj, k + st.dk);
            if (!seen[static_cast<size_t>(n)] && want(n)) {
                // Marking on push rather than on visit keeps a voxel with several queued
                // neighbours from entering the queue more than once.
                seen[static_cast<size_t>(n)] = 1;
                queue.push_back(n);
            }
        }
    }
    return queue;
}

}  // namespace

// Needs at least d.count() values. The record borrows the block: data points into the vector and
// owns_data is 0, so the block must stay alive and keep its size while the record is in use.
InputVolume::InputVolume(Dims d, const std::vector<double>& values, int depth)
{
    block.resize(static_cast<size_t>(d.count()) * esize(depth));
    for (int64_t n = 0; n < d.count(); ++n) {
        const double v = values[static_cast<size_t>(n)];
        switch (depth) {
        case 0: put<uint8_t>(block.data(), n, v); break;
        case 1: put<int8_t>(block.data(), n, v); break;
        case 2: put<uint16_t>(block.data(), n, v); break;
        case 3: put<int16_t>(block.data(), n, v); break;
        case 4: put<int32_t>(block.data(), n, v); break;
        case 5: put<float>(block.data(), n, v); break;
        default: put<double>(block.data(), n, v); break;
        }
    }
    rec.rows = d.rows;
    rec.cols = d.cols;
    rec.slices = d.slices;
    rec.depth = depth;
    rec.byte_count = block.size();
    rec.data = block.data();
    rec.owns_data = 0;
}

// Call this once an operation has filled the record, since the constructor leaves garbage in the
// dimensions and the data pointer.
std::vector<double> VolumeResult::values() const
{
    const int64_t n = int64_t{rec.rows} * rec.cols * rec.slices;
    std::vector<double> out(static_cast<size_t>(n));
    for (int64_t x = 0; x < n; ++x)
        out[static_cast<size_t>(x)] = value_at(static_cast<const unsigned char*>(rec.data), rec.depth, x);
    return out;
}

std::vector<double> random_mask(Dims d, double fill, unsigned seed)
{
    // A fixed seed repeats the same volume on one standard library. The engine's output is set by
    // the standard but the distribution's algorithm is not, so another library may give other
    // voxels.
    std::mt19937 rng(seed);
    std::bernoulli_distribution on(fill);
    std::vector<double> v(static_cast<size_t>(d.count()));
    for (double& x : v) x = on(rng) ? 1.0 : 0.0;
    return v;
}

std::vector<double> random_values(Dims d, int levels, unsigned seed)
{
    std::mt19937 rng(seed);
    // Both bounds are inclusive, so levels 4 yields 0 to 3, and levels must be at least 1. Few
    // levels make equal neighbours common, which gives regional_max real plateaus.
    std::uniform_int_distribution<int> value(0, levels - 1);
    std::vector<double> v(static_cast<size_t>(d.count()));
    for (double& x : v) x = value(rng);
    return v;
}

namespace reference {

// Components are numbered from 1 in the order their lowest linear index is met, so the numbering
// is deterministic and 0 remains the background.
std::vector<double> label(Dims d, const std::vector<double>& v, int connectivity, int* count)
{
    const Grid g{d};
    const auto mask = set_of(v);
    std::vector<uint8_t> seen(v.size(), 0);
    std::vector<double> out(v.size(), 0.0);
    *count = 0;
    for (int64_t p = 0; p < d.count(); ++p) {
        if (!mask[static_cast<size_t>(p)] || seen[static_cast<size_t>(p)]) continue;
        ++*count;
        for (int64_t n : flood(g, p, connectivity, seen, [&](int64_t x) { return mask[static_cast<size_t>(x)] == 1; }))
            out[static_cast<size_t>(n)] = *count;
    }
    return out;
}

std::vector<double> fill(Dims d, const std::vector<double>& v, int connectivity)
{
    const Grid g{d};
    const auto mask = set_of(v);
    std::vector<uint8_t> reached(v.size(), 0);
    for (int k = 0; k < d.slices; ++k)
        for (int j = 0; j < d.cols; ++j)
            for (int i = 0; i < d.rows; ++i) {
                // Background touching any outer face is open to the outside. In a one-slice volume
                // each voxel has k == 0, so all of them are border and no hole gets filled.
                const bool border = i == 0 || j == 0 || k == 0 || i == d.rows - 1 || j == d.cols - 1 || k == d.slices - 1;
                const int64_t p = g.at(i, j, k);
                // The connectivity here is that of the background: with 26 it leaks through
                // diagonal gaps that hold it back with 6.
                if (border && !mask[static_cast<size_t>(p)] && !reached[static_cast<size_t>(p)])
                    flood(g, p, connectivity, reached, [&](int64_t x) { return mask[static_cast<size_t>(x)] == 0; });
            }
    std::vector<double> out(v.size());
    for (size_t n = 0; n < v.size(); ++n) out[n] = (mask[n] || !reached[n]) ? 1.0 : 0.0;
    return out;
}

// A set voxel is on the perimeter if at least one neighbour is clear or lies outside the volume,
// so set voxels on an outer face are included.
std::vector<double> perimeter(Dims d, const std::vector<double>& v, int connectivity)
{
    const Grid g{d};
    const auto mask = set_of(v);
    std::vector<double> out(v.size(), 0.0);
    for (int64_t p = 0; p < d.count(); ++p) {
        if (!mask[static_cast<size_t>(p)]) continue;
        int i, j, k;
        g.coords(p, i, j, k);
        for (const Step& s : steps(connectivity))
            if (!g.inside(i + s.di, j + s.dj, k + s.dk) || !mask[static_cast<size_t>(g.at(i + s.di, j + s.dj, k + s.dk))]) {
                out[static_cast<size_t>(p)] = 1.0;
                break;
            }
    }
    return out;
}

std::vector<double> morphology(Dims d, const std::vector<double>& v, int operation, int iterations, int connectivity)
{
    const Grid g{d};
    auto m = set_of(v);
    auto pass = [&](bool dilate) {
        // Results go to a separate array and are swapped in at the end, so one pass cannot see its
        // own changes and grows or shrinks the set by a single step.
        std::vector<uint8_t> next(m.size());
        for (int64_t p = 0; p < d.count(); ++p) {
            int i, j, k;
            g.coords(p, i, j, k);
            const uint8_t self = m[static_cast<size_t>(p)];
            bool any = false, all = true;
            for (const Step& s : steps(connectivity)) {
                const bool in = g.inside(i + s.di, j + s.dj, k + s.dk);
                // Outside counts as clear: it adds nothing to a dilation, but an erosion clears
                // the voxels on the outer faces.
                const bool set = in && m[static_cast<size_t>(g.at(i + s.di, j + s.dj, k + s.dk))];
                any = any || set;
                all = all && set;
            }
            next[static_cast<size_t>(p)] = dilate ? (self || any) : (self && all);
        }
        m.swap(next);
    };
    // Operation 0 erodes, 1 dilates, 2 erodes then dilates, and 3 dilates then erodes. With
    // operation 3 and two iterations, both dilations run before both erosions.
    const bool first = operation == 1 || operation == 3;
    for (int it = 0; it < iterations; ++it) pass(first);
    if (operation >= 2)
        for (int it = 0; it < iterations; ++it) pass(!first);
    return std::vector<double>(m.begin(), m.end());
}

std::vector<double> area_open(Dims d, const std::vector<double>& v, int min_size, int connectivity)
{
    const Grid g{d};
    const auto mask = set_of(v);
    std::vector<uint8_t> seen(v.size(), 0);
    std::vector<double> out(v.size(), 0.0);
    for (int64_t p = 0; p < d.count(); ++p) {
        if (!mask[static_cast<size_t>(p)] || seen[static_cast<size_t>(p)]) continue;
        const auto c = flood(g, p, connectivity, seen, [&](int64_t x) { return mask[static_cast<size_t>(x)] == 1; });
        // The limit is inclusive: min_size 3 keeps a component of 3 voxels and drops one of 2.
        if (static_cast<int64_t>(c.size()) >= min_size)
            for (int64_t n : c) out[static_cast<size_t>(n)] = 1.0;
    }
    return out;
}

std::vector<double> regional_max(Dims d, const std::vector<double>& v, int connectivity)
{
    const Grid g{d};
    std::vector<uint8_t> seen(v.size(), 0);
    std::vector<double> out(v.size(), 0.0);
    for (int64_t p = 0; p < d.count(); ++p) {
        if (seen[static_cast<size_t>(p)]) continue;
        const double value = v[static_cast<size_t>(p)];
        // NaN must be skipped here. Flooding from it would return just that voxel, and since no
        // comparison with NaN is true, it would be marked as a maximum.
        if (std::isnan(value)) {
            seen[static_cast<size_t>(p)] = 1;
            continue;
        }
        const auto plateau =
            flood(g, p, connectivity, seen, [&](int64_t x) { return v[static_cast<size_t>(x)] == value; });
        // The whole plateau is judged together: one higher neighbour anywhere along it rules out
        // all its voxels. A constant volume has no higher neighbour, so it is marked entirely.
        bool is_max = true;
        for (int64_t m : plateau) {
            int i, j, k;
            g.coords(m, i, j, k);
            for (const Step& s : steps(connectivity))
                if (g.inside(i + s.di, j + s.dj, k + s.dk) && v[static_cast<size_t>(g.at(i + s.di, j + s.dj, k + s.dk))] > value)
                    is_max = false;
        }
        if (is_max)
            for (int64_t m : plateau) out[static_cast<size_t>(m)] = 1.0;
    }
    return out;
}

// Calls f(n) for every voxel of the clipped window around (i, j, k), k outermost.
template <class F>
void window_of(const Grid& g, int i, int j, int k, const int* window, F f)
{
    // Halves round down, so a length of 3 reaches one voxel to either side. At a corner, clipping
    // leaves 2 x 2 x 2 of a 3 x 3 x 3 window.
    const int hi = window[0] / 2, hj = window[1] / 2, hk = window[2] / 2;
    for (int kk = std::max(k - hk, 0); kk <= std::min(k + hk, g.d.slices - 1); ++kk)
        for (int jj = std::max(j - hj, 0); jj <= std::min(j + hj, g.d.cols - 1); ++jj)
            for (int ii = std::max(i - hi, 0); ii <= std::min(i + hi, g.d.rows - 1); ++ii) f(g.at(ii, jj, kk));
}

std::vector<double> box(Dims d, const std::vector<double>& v, const int* window)
{
    const Grid g{d};
    std::vector<double> out(v.size());
    for (int64_t p = 0; p < d.count(); ++p) {
        int i, j, k;
        g.coords(p, i, j, k);
        double sum = 0.0;
        int n = 0;
        window_of(g, i, j, k, window, [&](int64_t x) {
            sum += v[static_cast<size_t>(x)];
            ++n;
        });
        // Divides by the voxels actually visited, not the nominal window size, so a corner under a
        // 3 x 3 x 3 window averages 8 values.
        out[static_cast<size_t>(p)] = sum / n;
    }
    return out;
}

std::vector<double> median(Dims d, const std::vector<double>& v, const int* window)
{
    const Grid g{d};
    std::vector<double> out(v.size());
    for (int64_t p = 0; p < d.count(); ++p) {
        int i, j, k;
        g.coords(p, i, j, k);
        std::vector<double> w;
        window_of(g, i, j, k, window, [&](int64_t x) { w.push_back(v[static_cast<size_t>(x)]); });
        std::sort(w.begin(), w.end());
        const size_t m = w.size() / 2;
        // Clipping can leave an even count, and then the two middle values are averaged: for 8
        // values these are w[3] and w[4].
        out[static_cast<size_t>(p)] = w.size() % 2 ? w[m] : (w[m] + w[m - 1]) * 0.5;
    }
    return out;
}

std::vector<double> gaussian(Dims d, const std::vector<double>& v, double sigma)
{
    const double sigmas[3] = {sigma, sigma, sigma};
    return gaussian_axes(d, v, sigmas);
}

std::vector<double> gaussian_axes(Dims d, const std::vector<double>& v, const double* sigmas)
{
    const Grid g{d};
    auto pass = [&](const std::vector<double>& in, int axis) {
        const double sigma = sigmas[axis];
        // The kernel reaches three sigmas each way, and at least one voxel: sigma 1.5 gives r = 5
        // and 11 taps.
        const int r = std::max(1, static_cast<int>(std::ceil(3 * sigma)));
        std::vector<double> taps;
        double total = 0;
        for (int t = -r; t <= r; ++t) taps.push_back(std::exp(-double(t) * t / (2 * sigma * sigma)));
        for (double t : taps) total += t;
        // Scaling the taps to a sum of 1 keeps a constant volume constant, up to rounding.
        for (double& t : taps) t /= total;
        std::vector<double> out(in.size());
        for (int64_t p = 0; p < d.count(); ++p) {
            int c[3];
            g.coords(p, c[0], c[1], c[2]);
            const int extent[3] = {d.rows, d.cols, d.slices};
            double sum = 0.0;
            for (int t = -r; t <= r; ++t) {
                int s[3] = {c[0], c[1], c[2]};
                // Positions beyond an end repeat the edge voxel, so at index 0 the offsets -2 and
                // -1 both read index 0.
                s[axis] = std::min(std::max(c[axis] + t, 0), extent[axis] - 1);
                sum += taps[static_cast<size_t>(t + r)] * in[static_cast<size_t>(g.at(s[0], s[1], s[2]))];
            }
            out[static_cast<size_t>(p)] = sum;
        }
        return out;
    };
    // The innermost call runs first: cols, then rows, then slices. Another order would change only
    // the rounding, which matters when results are compared closely.
    return pass(pass(pass(v, 1), 0), 2);
}

}  // namespace reference

}  // namespace volume_test
