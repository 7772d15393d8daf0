// Connected components of a 0/1 mask, found on runs of equal voxels along the first index.
//
// A run is a maximal stretch of voxels of one mask value within a line (fixed j and k). Runs of
// neighbouring lines are joined when the connectivity lets one of their voxels touch: for lines
// that differ in one of j, k a face neighbour needs an overlap, 18 and 26 also accept a
// diagonal step along i; for lines that differ in both, 18 needs an overlap, 26 accepts the step
// too. Runs are numbered in voxel order, so the first run of a component holds its lowest
// linear position.
#pragma once

#include "volume/volume_call.hpp"

#include <cstdint>
#include <vector>

namespace orvo {

struct RunComponents {
    std::vector<int32_t> first, last;  // inclusive i bounds of each run
    std::vector<uint64_t> line_start;  // runs of line l = j + cols * k: line_start[l] .. line_start[l + 1] - 1
    std::vector<uint64_t> root;        // index of the first run of each run's component

    uint64_t runs() const { return first.size(); }
};

// The runs of voxels whose mask equals `value` and their components under `connectivity`.
RunComponents find_components(const uint8_t* mask, const Extents& extents, uint8_t value, int connectivity);

}  // namespace orvo
