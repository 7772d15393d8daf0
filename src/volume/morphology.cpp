// Binary morphology, area opening and regional maxima of volumes.
#include "volume/components.hpp"
#include "volume/mask_passes.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

using orvo::Call;

namespace {

// Regional maxima: plateaus of exactly equal values (under the connectivity) with no strictly
// greater neighbour, in two passes over the volume in its own element type (every element type
// converts to double exactly, so the comparisons are those of the values as doubles).
//
// The values are copied into a block padded by one voxel on every side. The padding holds a
// value that is never greater than any voxel (NaN, or the type's lowest value), and its state
// marks it as outside, so no plateau ever grows into it: a voxel outside the volume neither
// disqualifies nor extends a plateau.
//
// Pass 1, line by line and vectorised: a voxel with a strictly greater neighbour is marked, and
// so is a NaN voxel (never part of a maximum, and never equal to anything, so no plateau takes it
// in); a voxel all of whose neighbours are smaller is a maximum at once. Pass 2 floods, with one queue, each plateau that holds an unmarked voxel from its first
// such voxel: every voxel of the plateau is taken in once and never searched again, marked
// voxels included, and the plateau is a maximum when none of its voxels is marked. A plateau all
// of whose voxels are marked is no maximum and is never flooded at all.
enum : uint8_t { outside = 1, has_greater = 2, visited = 4, maximum = 8 };

template <class T>
constexpr T padding_value()
{
    if constexpr (std::is_floating_point_v<T>) return std::numeric_limits<T>::quiet_NaN();
    else return std::numeric_limits<T>::lowest();
}

// Below or equal to every value: the start of the search for the largest neighbour.
template <class T>
constexpr T least_value()
{
    if constexpr (std::is_floating_point_v<T>) return -std::numeric_limits<T>::infinity();
    else return std::numeric_limits<T>::lowest();
}

template <class T>
struct Padded {
    int64_t pr, pc, ps;  // padded extents
    orvo::Block<T> values;
    orvo::Block<uint8_t> state;

    int64_t at(int64_t i, int64_t j, int64_t k) const { return i + 1 + pr * (j + 1 + pc * (k + 1)); }
};

// The padded copy and its state (0 inside, `outside` on the padding). False when the blocks
// cannot be had.
template <class T>
bool pad(const orvo_volume& input, const orvo::Extents& e, Padded<T>& p)
{
    p.pr = e.rows + 2;
    p.pc = e.cols + 2;
    p.ps = e.slices + 2;
    uint64_t count = 0;
    if (!orvo::checked_product({static_cast<uint64_t>(p.pr), static_cast<uint64_t>(p.pc), static_cast<uint64_t>(p.ps)},
                               &count))
        return false;
    p.values = orvo::allocate_array<T>(count);
    p.state = orvo::allocate_array<uint8_t>(count);
    if (!p.values || !p.state) return false;
    T* v = p.values.get();
    uint8_t* s = p.state.get();
    const int64_t plane = p.pr * p.pc;
    const T low = padding_value<T>();
    // The first and last padded planes, then inside each plane its first and last lines and the
    // two ends of every line.
    for (int64_t k : {int64_t{0}, p.ps - 1}) {
        std::fill(v + plane * k, v + plane * (k + 1), low);
        std::fill(s + plane * k, s + plane * (k + 1), uint8_t{outside});
    }
    const auto* source = static_cast<const unsigned char*>(input.data);
    const size_t line_bytes = static_cast<size_t>(e.rows) * sizeof(T);
    for (int64_t k = 0; k < e.slices; ++k) {
        const int64_t base = plane * (k + 1);
        std::fill(v + base, v + base + p.pr, low);
        std::fill(s + base, s + base + p.pr, uint8_t{outside});
        std::fill(v + base + plane - p.pr, v + base + plane, low);
        std::fill(s + base + plane - p.pr, s + base + plane, uint8_t{outside});
        for (int64_t j = 0; j < e.cols; ++j) {
            const int64_t line = p.at(0, j, k);
            v[line - 1] = low;
            v[line + e.rows] = low;
            s[line - 1] = outside;
            s[line + e.rows] = outside;
            std::memset(s + line, 0, static_cast<size_t>(e.rows));
            std::memcpy(v + line, source + static_cast<size_t>(e.rows * (j + e.cols * k)) * sizeof(T), line_bytes);
        }
    }
    return true;
}

// The larger of two values, ignoring NaN in `candidate`.
template <class T>
inline T larger(T current, T candidate)
{
    return candidate > current ? candidate : current;
}

// The mark of a voxel from its largest neighbour: a greater one (or a NaN voxel) excludes it; one
// whose neighbours are all smaller is a plateau of its own and a maximum, so no flood is needed
// for it; one with an equal neighbour and no greater one is left to the flood.
template <class T>
inline uint8_t mark(T most, T value)
{
    if (most > value || value != value) return has_greater;
    return most < value ? uint8_t{visited | maximum} : uint8_t{0};
}

// The marks of `count` voxels of a line from `c` (count at most W): the largest neighbour of
// each is gathered over all offsets in a fixed-size accumulator, which stays in registers.
template <class T, int W>
inline void mark_run(const T* c, uint8_t* st, int64_t count, const std::vector<int64_t>& offsets)
{
    T most[W];
    for (int u = 0; u < W; ++u) most[u] = least_value<T>();
    if (count == W) {
        for (int64_t off : offsets) {
            const T* nb = c + off;
            for (int u = 0; u < W; ++u) most[u] = larger(most[u], nb[u]);
        }
    } else {
        for (int64_t off : offsets) {
            const T* nb = c + off;
            for (int64_t u = 0; u < count; ++u) most[u] = larger(most[u], nb[u]);
        }
    }
    for (int64_t u = 0; u < count; ++u) st[u] = mark(most[u], c[u]);
}

// Floating-point lines go in runs of sixteen voxels (eight 16-byte registers of doubles) with
// the accumulator in registers; integer lines keep a line-long accumulator, which the compiler
// vectorises over the whole line (it leaves the fixed-size run of small integers scalar).
template <class T>
void mark_greater(Padded<T>& p, const orvo::Extents& e, const std::vector<int64_t>& offsets)
{
    const T* v = p.values.get();
    uint8_t* s = p.state.get();
    const int64_t n = e.rows;
    if constexpr (std::is_floating_point_v<T>) {
        constexpr int W = 16;
        for (int64_t k = 0; k < e.slices; ++k)
            for (int64_t j = 0; j < e.cols; ++j) {
                const int64_t line = p.at(0, j, k);
                for (int64_t i = 0; i < n; i += W)
                    mark_run<T, W>(v + line + i, s + line + i, std::min<int64_t>(W, n - i), offsets);
            }
    } else {
        std::vector<T> most(static_cast<size_t>(n));
        T* mx = most.data();
        for (int64_t k = 0; k < e.slices; ++k)
            for (int64_t j = 0; j < e.cols; ++j) {
                const int64_t line = p.at(0, j, k);
                const T* c = v + line;
                std::fill(most.begin(), most.end(), least_value<T>());
                for (int64_t off : offsets) {
                    const T* nb = c + off;
                    for (int64_t i = 0; i < n; ++i) mx[i] = larger(mx[i], nb[i]);
                }
                uint8_t* st = s + line;
                for (int64_t i = 0; i < n; ++i) st[i] = mark(mx[i], c[i]);
            }
    }
}

template <class T>
void flood_plateaus(Padded<T>& p, const orvo::Extents& e, const std::vector<int64_t>& offsets)
{
    const T* v = p.values.get();
    uint8_t* s = p.state.get();
    std::vector<int64_t> plateau;
    for (int64_t k = 0; k < e.slices; ++k)
        for (int64_t j = 0; j < e.cols; ++j) {
            const int64_t line = p.at(0, j, k);
            for (int64_t i = 0; i < e.rows; ++i) {
                const int64_t start = line + i;
                if (s[start] != 0) continue;  // marked, or taken in by an earlier plateau
                const T value = v[start];
                s[start] = visited;
                plateau.clear();
                plateau.push_back(start);
                bool is_max = true;
                for (size_t at = 0; at < plateau.size(); ++at) {
                    const int64_t m = plateau[at];
                    if (s[m] & has_greater) is_max = false;
                    for (int64_t off : offsets) {
                        const int64_t q = m + off;
                        if (!(s[q] & (visited | outside)) && v[q] == value) {
                            s[q] |= visited;
                            plateau.push_back(q);
                        }
                    }
                }
                if (is_max)
                    for (int64_t m : plateau) s[m] |= maximum;
            }
        }
}

// The 0/1 result from the state of the voxels inside the volume.
template <class T>
void write_maxima(const Padded<T>& p, const orvo::Extents& e, uint8_t* result)
{
    const uint8_t* s = p.state.get();
    for (int64_t k = 0; k < e.slices; ++k)
        for (int64_t j = 0; j < e.cols; ++j) {
            const uint8_t* st = s + p.at(0, j, k);
            uint8_t* r = result + e.rows * (j + e.cols * k);
            for (int64_t i = 0; i < e.rows; ++i) r[i] = (st[i] & maximum) ? 1 : 0;
        }
}

template <class T>
int regional_maxima(Call& call, const orvo_volume& input, int connectivity, orvo_volume* out)
{
    const orvo::Extents e(input);
    Padded<T> p;
    if (!pad(input, e, p)) return call.fail("out of memory");
    std::vector<int64_t> offsets;
    for (const orvo::Offset& o : orvo::neighbour_offsets(connectivity))
        offsets.push_back(o.di + p.pr * (o.dj + p.pc * o.dk));
    mark_greater(p, e, offsets);
    flood_plateaus(p, e, offsets);
    if (!orvo::new_mask_volume(out, input)) return call.fail("out of memory");
    write_maxima(p, e, static_cast<uint8_t*>(out->data));
    return 0;
}

}  // namespace

extern "C" {

ORVO_API int orvo_binary_morphology_volume(const orvo_volume* volume, int operation, int iterations, int connectivity,
                                           orvo_volume* out)
{
    return orvo::volume_call(out, volume, "unknown 3-D morphology failure", [&](Call& call, const orvo_volume& input) {
        if (!orvo::connectivity_is_valid(connectivity)) return call.fail(orvo::connectivity_text);
        if (iterations < 1) return call.fail("iterations must be positive");
        if (operation < 0 || operation > 3) return call.fail("unsupported 3-D morphology operation");
        // Erosion, dilation, opening (erode then dilate), closing (dilate then erode).
        static const bool dilate_first[4] = {false, true, false, true};
        const int stages = operation < 2 ? 1 : 2;
        const orvo::Extents e(input);
        std::vector<uint8_t> current = orvo::nonzero_mask(input);
        std::vector<uint8_t> next(current.size());
        orvo::MaskPasses passes(e, connectivity);
        for (int stage = 0; stage < stages; ++stage) {
            const bool dilate = stage == 0 ? dilate_first[operation] : !dilate_first[operation];
            for (int it = 0; it < iterations; ++it) {
                passes.run(current.data(), next.data(), dilate);
                // A pass that changes nothing leaves every later pass of the stage unchanged too.
                if (next == current) break;
                std::swap(current, next);
            }
        }
        return orvo::mask_result(call, out, input, current.data());
    });
}

ORVO_API int orvo_area_open_volume(const orvo_volume* volume, int min_size, int connectivity, orvo_volume* out)
{
    return orvo::volume_call(out, volume, "unknown 3-D area opening failure", [&](Call& call, const orvo_volume& input) {
        if (min_size < 1) return call.fail("minimum size must be positive");
        if (!orvo::connectivity_is_valid(connectivity)) return call.fail(orvo::connectivity_text);
        const orvo::Extents e(input);
        std::vector<uint8_t> mask = orvo::nonzero_mask(input);
        const orvo::RunComponents c = orvo::find_components(mask.data(), e, 1, connectivity);
        std::vector<uint64_t> size(c.runs(), 0);
        for (uint64_t r = 0; r < c.runs(); ++r) size[c.root[r]] += static_cast<uint64_t>(c.last[r] - c.first[r] + 1);
        for (uint64_t line = 0; line + 1 < c.line_start.size(); ++line) {
            uint8_t* m = mask.data() + line * static_cast<uint64_t>(e.rows);
            for (uint64_t r = c.line_start[line]; r < c.line_start[line + 1]; ++r)
                if (size[c.root[r]] < static_cast<uint64_t>(min_size))
                    std::fill(m + c.first[r], m + c.last[r] + 1, uint8_t{0});
        }
        return orvo::mask_result(call, out, input, mask.data());
    });
}

ORVO_API int orvo_regional_max_volume(const orvo_volume* volume, int connectivity, orvo_volume* out)
{
    return orvo::volume_call(out, volume, "unknown 3-D regional maximum failure", [&](Call& call, const orvo_volume& input) {
        if (!orvo::connectivity_is_valid(connectivity)) return call.fail(orvo::connectivity_text);
        int status = -1;
        orvo::with_element_type(input.depth, [&](auto element) {
            status = regional_maxima<decltype(element)>(call, input, connectivity, out);
        });
        return status;
    });
}

}  // extern "C"
