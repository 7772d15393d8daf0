// Binary morphology, area opening and regional maxima of volumes.
#include "volume/components.hpp"
#include "volume/mask_passes.hpp"

#include <cmath>
#include <limits>
#include <utility>

using orvo::Call;

namespace {

// Regional maxima: plateaus of exactly equal values (under the connectivity) with no strictly
// greater neighbour. The values are read into a copy padded by one voxel of NaN on every side:
// NaN is never greater and never equal, which is exactly how a voxel outside the volume (and a
// NaN voxel inside it) is treated.
std::vector<uint8_t> regional_maxima(const orvo_volume& input, int connectivity)
{
    const orvo::Extents e(input);
    const int64_t pr = e.rows + 2, pc = e.cols + 2, ps = e.slices + 2;
    const int64_t padded = pr * pc * ps;
    std::vector<double> v(static_cast<size_t>(padded), std::nan(""));
    for (int64_t k = 0; k < e.slices; ++k)
        for (int64_t j = 0; j < e.cols; ++j)
            orvo::read_voxels(input, static_cast<uint64_t>(e.rows * (j + e.cols * k)), static_cast<uint64_t>(e.rows),
                              v.data() + 1 + pr * (j + 1 + pc * (k + 1)));
    std::vector<int64_t> offsets;
    for (const orvo::Offset& o : orvo::neighbour_offsets(connectivity))
        offsets.push_back(o.di + pr * (o.dj + pc * o.dk));

    // First pass, line by line: which voxels have a greater and which an equal neighbour.
    enum : uint8_t { greater = 1, equal = 2, visited = 4, maximum = 8 };
    std::vector<uint8_t> state(static_cast<size_t>(padded), 0);
    // Per line: the largest neighbour (NaN skipped) and the number of equal neighbours, kept
    // as doubles so that the comparisons run in vector registers.
    std::vector<double> most(static_cast<size_t>(e.rows)), equals(static_cast<size_t>(e.rows));
    uint64_t on_plateaus = 0;
    for (int64_t k = 0; k < e.slices; ++k)
        for (int64_t j = 0; j < e.cols; ++j) {
            const int64_t p0 = 1 + pr * (j + 1 + pc * (k + 1));
            const double* c = v.data() + p0;
            double* mx = most.data();
            double* eq = equals.data();
            std::fill(most.begin(), most.end(), -std::numeric_limits<double>::infinity());
            std::fill(equals.begin(), equals.end(), 0.0);
            for (int64_t off : offsets) {
                const double* nb = c + off;
                for (int64_t i = 0; i < e.rows; ++i) {
                    mx[i] = nb[i] > mx[i] ? nb[i] : mx[i];
                    eq[i] += nb[i] == c[i] ? 1.0 : 0.0;
                }
            }
            uint8_t* s = state.data() + p0;
            for (int64_t i = 0; i < e.rows; ++i) {
                if (std::isnan(c[i])) continue;
                const bool has_greater = mx[i] > c[i];
                if (eq[i] > 0.0) {
                    s[i] = static_cast<uint8_t>(equal | (has_greater ? greater : 0));
                    ++on_plateaus;
                } else if (!has_greater) {
                    s[i] = maximum;
                }
            }
        }

    // Second pass: each plateau of two or more voxels is searched once from its first voxel.
    std::vector<uint64_t> plateau;
    plateau.reserve(static_cast<size_t>(on_plateaus));
    for (int64_t k = 0; k < e.slices; ++k)
        for (int64_t j = 0; j < e.cols; ++j)
            for (int64_t i = 0; i < e.rows; ++i) {
                const uint64_t p = static_cast<uint64_t>(i + 1 + pr * (j + 1 + pc * (k + 1)));
                if ((state[p] & (equal | visited)) != equal) continue;
                const double value = v[p];
                plateau.clear();
                plateau.push_back(p);
                state[p] |= visited;
                bool is_max = true;
                for (size_t at = 0; at < plateau.size(); ++at) {
                    const uint64_t m = plateau[at];
                    if (state[m] & greater) is_max = false;
                    for (int64_t off : offsets) {
                        const uint64_t n = m + static_cast<uint64_t>(off);
                        if (!(state[n] & visited) && v[n] == value) {
                            state[n] |= visited;
                            plateau.push_back(n);
                        }
                    }
                }
                if (is_max)
                    for (uint64_t m : plateau) state[m] |= maximum;
            }

    std::vector<uint8_t> result(static_cast<size_t>(e.count()));
    for (int64_t k = 0; k < e.slices; ++k)
        for (int64_t j = 0; j < e.cols; ++j) {
            const uint8_t* s = state.data() + 1 + pr * (j + 1 + pc * (k + 1));
            uint8_t* r = result.data() + e.rows * (j + e.cols * k);
            for (int64_t i = 0; i < e.rows; ++i) r[i] = (s[i] & maximum) ? 1 : 0;
        }
    return result;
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
        const std::vector<uint8_t> result = regional_maxima(input, connectivity);
        return orvo::mask_result(call, out, input, result.data());
    });
}

}  // extern "C"
