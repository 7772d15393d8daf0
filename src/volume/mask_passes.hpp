// Erosion and dilation passes on 0/1 byte masks with the 6-, 18- or 26-neighbourhood as the
// structuring element; a voxel outside the volume counts as unset in both.
//
// The neighbourhoods decompose into 3-voxel lines along the axes: the 26-cube is the line along
// i, then along j, then along k; the 6-cross is the union of the three lines; the 18-set (the cube
// without its corners) is the union of the three axis-plane squares. A pass is a few streaming
// loops over the mask, whatever the connectivity.
#pragma once

#include "volume/volume_call.hpp"

#include <cstdint>
#include <vector>

namespace orvo {

class MaskPasses {
public:
    MaskPasses(const Extents& extents, int connectivity);

    // One pass from `in` into `out` (distinct blocks of N bytes).
    void run(const uint8_t* in, uint8_t* out, bool dilate);

private:
    void line(const uint8_t* in, uint8_t* out, int axis, bool dilate) const;
    void combine(uint8_t* into, const uint8_t* other, bool dilate) const;

    Extents extents_;
    int connectivity_;
    std::vector<uint8_t> a_, b_, c_;
};

}  // namespace orvo
