// Connected components of a volume's set (or unset) voxels, found on runs along the first index.
//
// A run is a maximal stretch of voxels of the chosen kind within a line (fixed j and k). Runs of
// neighbouring lines are joined when the connectivity lets one of their voxels touch: for lines
// that differ in one of j, k a face neighbour needs an overlap, 18 and 26 also accept a
// diagonal step along i; for lines that differ in both, 18 needs an overlap, 26 accepts the step
// too. Runs are found in voxel order, so a component's first run holds its lowest linear
// position, and the components are numbered 1, 2, ... in that order.
//
// Working storage is proportional to the number of runs: their bounds, one label each, the lines
// that hold runs, and one union-find entry per run that began a component of its own when it was
// met. The voxels are read in place, 64 at a time, by the element type of the block.
#pragma once

#include "volume/volume_call.hpp"

#include <cstdint>
#include <new>
#include <vector>

namespace orvo {

// A fixed array of plain values in working storage (the large-block rule of the frame,
// uninitialised); storage that cannot be had throws std::bad_alloc, which the volume call
// reports as "out of memory".
template <class T>
class Array {
public:
    Array() = default;
    explicit Array(uint64_t count) : block_(allocate_array<T>(count)), count_(count)
    {
        if (!block_) throw std::bad_alloc();
    }
    T& operator[](uint64_t n) { return block_[n]; }
    const T& operator[](uint64_t n) const { return block_[n]; }
    T* data() { return block_.get(); }
    const T* data() const { return block_.get(); }
    uint64_t size() const { return count_; }

private:
    Block<T> block_;
    uint64_t count_ = 0;
};

struct Run {
    int32_t first, last;  // inclusive i bounds within the line
};

struct RunLine {
    uint64_t line;   // j + cols * k
    uint64_t begin;  // its first run; its runs end where the next line's begin
};

struct Components {
    Array<Run> runs;              // in voxel order
    Array<RunLine> lines;         // the lines that hold runs, in order
    Array<uint64_t> component;    // for each run its component's number, 1 .. count
    uint64_t count = 0;

    // One past the last run of lines[n].
    uint64_t end_of(size_t n) const { return n + 1 < lines.size() ? lines[n + 1].begin : runs.size(); }
};

// The components of the voxels of a block of `depth`-coded elements (Extents `e`) whose value,
// read as voxel_value reads it, is not 0 (`set` true) or is 0 (`set` false).
Components label_runs(const void* data, int depth, const Extents& e, bool set, int connectivity);

// The same components in the form indexed by line: run bounds in separate arrays, every line's
// first run, and for each run the index of its component's first run.
struct RunComponents {
    std::vector<int32_t> first, last;  // inclusive i bounds of each run
    std::vector<uint64_t> line_start;  // runs of line l = j + cols * k: line_start[l] .. line_start[l + 1] - 1
    std::vector<uint64_t> root;        // index of the first run of each run's component

    uint64_t runs() const { return first.size(); }
};

// The runs of a 0/1 byte mask whose value equals `value` and their components.
RunComponents find_components(const uint8_t* mask, const Extents& extents, uint8_t value, int connectivity);

}  // namespace orvo
