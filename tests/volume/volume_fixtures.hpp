// Volumes for the operation tests: inputs with their own block, results that release themselves,
// and a plain transcription of the documented algorithms to check the fast ones against.
#pragma once

#include "orvo_core.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace volume_test {

struct Dims {
    int rows, cols, slices;
    int64_t count() const { return int64_t{rows} * cols * slices; }
};

// An input volume of one depth code built from doubles (converted to the element type).
struct InputVolume {
    std::vector<unsigned char> block;
    orvo_volume rec{};
    InputVolume(Dims d, const std::vector<double>& values, int depth = 6);
    const orvo_volume* get() const { return &rec; }
};

// A result record filled with garbage first (the library must zero it) and released at the end.
struct VolumeResult {
    orvo_volume rec;
    VolumeResult() { std::memset(&rec, 0x5a, sizeof rec); }
    ~VolumeResult() { orvo_free_volume(&rec); }
    VolumeResult(const VolumeResult&) = delete;
    VolumeResult& operator=(const VolumeResult&) = delete;
    orvo_volume* get() { return &rec; }
    std::string message() const { return rec.message; }
    std::vector<double> values() const;  // every voxel as a double
    bool owns_nothing() const { return rec.data == nullptr && rec.owns_data == 0; }
};

// Deterministic random volumes: set voxels with probability `fill`, or values in [0, levels).
std::vector<double> random_mask(Dims d, double fill, unsigned seed);
std::vector<double> random_values(Dims d, int levels, unsigned seed);

// The documented algorithms written out voxel by voxel (breadth-first searches with bounds
// checks, windows summed and sorted directly).
namespace reference {
std::vector<double> label(Dims d, const std::vector<double>& v, int connectivity, int* count);
std::vector<double> fill(Dims d, const std::vector<double>& v, int connectivity);
std::vector<double> perimeter(Dims d, const std::vector<double>& v, int connectivity);
std::vector<double> morphology(Dims d, const std::vector<double>& v, int operation, int iterations, int connectivity);
std::vector<double> area_open(Dims d, const std::vector<double>& v, int min_size, int connectivity);
std::vector<double> regional_max(Dims d, const std::vector<double>& v, int connectivity);
std::vector<double> box(Dims d, const std::vector<double>& v, const int* window);
std::vector<double> gaussian(Dims d, const std::vector<double>& v, double sigma);
// sigmas[0..2] along rows, cols, slices.
std::vector<double> gaussian_axes(Dims d, const std::vector<double>& v, const double* sigmas);
std::vector<double> median(Dims d, const std::vector<double>& v, const int* window);
}  // namespace reference

}  // namespace volume_test
