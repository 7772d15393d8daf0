// The contour list record: building a result list and reading an input list back as OpenCV
// point sequences. Coordinates and positions in a list are 1-based; OpenCV's are 0-based.
#pragma once

#include "frame/frame.hpp"

#include <opencv2/core.hpp>

#include <cstdint>
#include <vector>

namespace orvo {

using ContourPoints = std::vector<std::vector<cv::Point>>;

// Prepares `list` for n entries of `dims` values per point with the given point counts:
// point_counts filled, coords zero-filled (dims * sum of counts doubles, at least one).
// Fails without writing anything when list is NULL, n < 0, dims <= 0, n != counts.size() or a
// count is negative; fails with "out of memory" in list->message (both arrays NULL) when a
// block cannot be had.
bool build_contour_list(orvo_contour_list* list, int n, int dims, const std::vector<int32_t>& counts);

// The entries of a list with dims 2 as 0-based integer points (x, y) = (int(value) - 1).
// NULL, a non-positive count, dims other than 2, missing arrays or a negative point count read
// as no entries.
ContourPoints read_contour_list(const orvo_contour_list* list);

// A 1-based list value as a 0-based int: truncated toward zero, minus one, held to the int
// range (NaN reads as 0 before the shift).
int zero_based(double value);

// Registers the list to be released (arrays freed, counts zeroed, message kept) when the call
// fails after this point.
void release_on_failure(Call& call, orvo_contour_list* list);

// Writes `values` as entry `entry` column by column: value (j, k) of an n-by-dims entry at
// coords[offset + k * n + j]. Returns the offset of the next entry.
template <class Row>
uint64_t write_entry(orvo_contour_list* list, uint64_t offset, size_t n, Row&& row_values)
{
    const size_t dims = static_cast<size_t>(list->dims);
    for (size_t j = 0; j < n; ++j) {
        const auto values = row_values(j);
        for (size_t k = 0; k < dims; ++k) list->coords[offset + k * n + j] = values[k];
    }
    return offset + static_cast<uint64_t>(dims) * n;
}

}  // namespace orvo
