// Labelling, cavity filling and perimeter of the set voxels of a volume.
#include "volume/components.hpp"
#include "volume/mask_passes.hpp"

#include <algorithm>
#include <climits>
#include <cstring>

using orvo::Call;

namespace {

// Writes every voxel of the label result: each run's component number, 0 between runs, in
// memory order. (Non-temporal stores through a line buffer measured about a tenth slower on the
// benchmark volumes: each fresh page is cleared by the kernel just before its first store, so
// its lines are likely still in the cache.)
void write_labels(const orvo::Components& c, const orvo::Extents& e, double* out)
{
    const uint64_t rows = static_cast<uint64_t>(e.rows);
    uint64_t done = 0;  // voxels written
    for (size_t n = 0; n < c.lines.size(); ++n) {
        const uint64_t line_first = c.lines[n].line * rows;
        for (uint64_t r = c.lines[n].begin; r < c.end_of(n); ++r) {
            std::fill(out + done, out + line_first + static_cast<uint64_t>(c.runs[r].first), 0.0);
            done = line_first + static_cast<uint64_t>(c.runs[r].last) + 1;
            std::fill(out + line_first + c.runs[r].first, out + done, static_cast<double>(c.component[r]));
        }
    }
    std::fill(out + done, out + static_cast<uint64_t>(e.count()), 0.0);
}

}  // namespace

extern "C" {

ORVO_API int orvo_label_volume(const orvo_volume* volume, int connectivity, orvo_volume* out, int* label_count)
{
    if (!out || !label_count) return -1;
    *label_count = 0;
    return orvo::volume_call(out, volume, "unknown 3-D labelling failure", [&](Call& call, const orvo_volume& input) {
        if (!orvo::connectivity_is_valid(connectivity)) return call.fail(orvo::connectivity_text);
        double* labels = orvo::double_result(call, out, input);
        if (!labels) return call.failed();
        const orvo::Extents e(input);
        const orvo::Components c = orvo::label_runs(input.data, input.depth, e, true, connectivity);
        if (c.count > static_cast<uint64_t>(INT_MAX)) return call.fail("too many 3-D components for the label count");
        write_labels(c, e, labels);
        *label_count = static_cast<int>(c.count);
        return 0;
    });
}

ORVO_API int orvo_fill_volume(const orvo_volume* volume, int connectivity, orvo_volume* out)
{
    return orvo::volume_call(out, volume, "unknown 3-D fill failure", [&](Call& call, const orvo_volume& input) {
        if (!orvo::connectivity_is_valid(connectivity)) return call.fail(orvo::connectivity_text);
        const orvo::Extents e(input);
        const orvo::Components c = orvo::label_runs(input.data, input.depth, e, false, connectivity);

        // A background component that reaches the border of the volume is not a cavity.
        std::vector<uint8_t> open(c.count + 1, 0);
        for (size_t n = 0; n < c.lines.size(); ++n) {
            const int64_t j = static_cast<int64_t>(c.lines[n].line % static_cast<uint64_t>(e.cols));
            const int64_t k = static_cast<int64_t>(c.lines[n].line / static_cast<uint64_t>(e.cols));
            const bool border_line = j == 0 || k == 0 || j == e.cols - 1 || k == e.slices - 1;
            for (uint64_t r = c.lines[n].begin; r < c.end_of(n); ++r)
                if (border_line || c.runs[r].first == 0 || c.runs[r].last == e.rows - 1) open[c.component[r]] = 1;
        }
        uint8_t* filled = orvo::mask_block(call, out, input);
        if (!filled) return call.failed();
        std::memset(filled, 1, static_cast<size_t>(out->byte_count));
        for (size_t n = 0; n < c.lines.size(); ++n) {
            uint8_t* m = filled + c.lines[n].line * static_cast<uint64_t>(e.rows);
            for (uint64_t r = c.lines[n].begin; r < c.end_of(n); ++r)
                if (open[c.component[r]]) std::memset(m + c.runs[r].first, 0, static_cast<size_t>(c.runs[r].last - c.runs[r].first + 1));
        }
        return 0;
    });
}

ORVO_API int orvo_perimeter_volume(const orvo_volume* volume, int connectivity, orvo_volume* out)
{
    return orvo::volume_call(out, volume, "unknown 3-D perimeter failure", [&](Call& call, const orvo_volume& input) {
        if (!orvo::connectivity_is_valid(connectivity)) return call.fail(orvo::connectivity_text);
        const orvo::Extents e(input);
        // The perimeter is what an erosion with the same neighbourhood removes.
        std::vector<uint8_t> mask = orvo::nonzero_mask(input);
        std::vector<uint8_t> inner(mask.size());
        orvo::MaskPasses(e, connectivity).run(mask.data(), inner.data(), false);
        for (size_t n = 0; n < mask.size(); ++n) mask[n] &= static_cast<uint8_t>(inner[n] ^ 1);
        return orvo::mask_result(call, out, input, mask.data());
    });
}

}  // extern "C"
