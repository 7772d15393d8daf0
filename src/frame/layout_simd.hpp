// Vector paths of the layout copies for images of 1 to 4 planes of 1-, 2-, 4- or 8-byte elements
// (float32 and int32 also widened to float64). Each covers the part of the image
// made of whole blocks and returns the block shape it used ({0, 0} when it has no path for the
// case); the caller copies the strips that remain at the bottom and on the right. The planar
// side's planes are `plane` elements apart: rows * cols of the whole image, also when the
// matrix and the planar pointer are its last columns copied on their own.
#pragma once

#include <opencv2/core.hpp>

#include <cstddef>

namespace orvo::simd {

struct Blocks {
    int rows = 0;
    int cols = 0;
};

// The instruction sets the kernels may use; tests lower it to reach every path on one machine.
enum class Level { none = 0, ssse3 = 1, avx2 = 2 };
void limit_level(Level level);
// The highest level this machine has within that limit, for kernels elsewhere that follow it.
Level level();

Blocks planar_to_interleaved(const void* planar, cv::Mat& mat, int rows, int cols, size_t plane, int planes,
                             size_t esize, bool reorder_planes);
Blocks interleaved_to_planar(const cv::Mat& mat, void* planar, size_t plane, bool reorder_planes);
Blocks float_to_double_planar(const cv::Mat& mat, double* planar, size_t plane, bool reorder_planes);
Blocks int_to_double_planar(const cv::Mat& mat, double* planar, size_t plane, bool reorder_planes);

}  // namespace orvo::simd
