// Labelling, cavity filling and perimeter of the set voxels of a volume.
#include "volume/components.hpp"
#include "volume/mask_passes.hpp"

#include <algorithm>
#include <climits>

using orvo::Call;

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
        const std::vector<uint8_t> mask = orvo::nonzero_mask(input);
        orvo::RunComponents c = orvo::find_components(mask.data(), e, 1, connectivity);

        // Components are numbered by their first run, which holds their lowest position: the
        // root of each run is replaced by its component's number, roots before the runs below.
        std::vector<uint64_t>& number = c.root;
        uint64_t count = 0;
        for (uint64_t r = 0; r < c.runs(); ++r) number[r] = number[r] == r ? ++count : number[number[r]];
        if (count > static_cast<uint64_t>(INT_MAX)) return call.fail("too many 3-D components for the label count");

        for (uint64_t line = 0; line + 1 < c.line_start.size(); ++line) {
            double* l = labels + line * static_cast<uint64_t>(e.rows);
            int64_t done = 0;  // voxels of the line written so far
            for (uint64_t r = c.line_start[line]; r < c.line_start[line + 1]; ++r) {
                std::fill(l + done, l + c.first[r], 0.0);
                std::fill(l + c.first[r], l + c.last[r] + 1, static_cast<double>(number[r]));
                done = c.last[r] + 1;
            }
            std::fill(l + done, l + e.rows, 0.0);
        }
        *label_count = static_cast<int>(count);
        return 0;
    });
}

ORVO_API int orvo_fill_volume(const orvo_volume* volume, int connectivity, orvo_volume* out)
{
    return orvo::volume_call(out, volume, "unknown 3-D fill failure", [&](Call& call, const orvo_volume& input) {
        if (!orvo::connectivity_is_valid(connectivity)) return call.fail(orvo::connectivity_text);
        const orvo::Extents e(input);
        std::vector<uint8_t> mask = orvo::nonzero_mask(input);
        const orvo::RunComponents c = orvo::find_components(mask.data(), e, 0, connectivity);

        // A background component that reaches the border of the volume is not a cavity.
        std::vector<uint8_t> open(c.runs(), 0);
        for (int64_t k = 0; k < e.slices; ++k)
            for (int64_t j = 0; j < e.cols; ++j) {
                const uint64_t line = static_cast<uint64_t>(j + e.cols * k);
                const bool border_line = j == 0 || k == 0 || j == e.cols - 1 || k == e.slices - 1;
                for (uint64_t r = c.line_start[line]; r < c.line_start[line + 1]; ++r)
                    if (border_line || c.first[r] == 0 || c.last[r] == e.rows - 1) open[c.root[r]] = 1;
            }
        for (uint64_t line = 0; line + 1 < c.line_start.size(); ++line) {
            uint8_t* m = mask.data() + line * static_cast<uint64_t>(e.rows);
            for (uint64_t r = c.line_start[line]; r < c.line_start[line + 1]; ++r)
                if (!open[c.root[r]]) std::fill(m + c.first[r], m + c.last[r] + 1, uint8_t{1});
        }
        return orvo::mask_result(call, out, input, mask.data());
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
