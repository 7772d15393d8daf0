// Contour list holders for the tests: an input list built from 0-based OpenCV points by a plain
// loop, and a result list that is released when it goes out of scope.
#pragma once

#include "orvo_core.h"

#include <opencv2/core.hpp>

#include <cstring>
#include <string>
#include <vector>

namespace orvo_test {

// An input list that owns its arrays. Values are given per point, `dims` per point.
struct InputList {
    std::vector<int32_t> counts;
    std::vector<double> coords;
    orvo_contour_list record{};

    InputList(int dims, const std::vector<std::vector<std::vector<double>>>& entries)
    {
        for (const auto& entry : entries) {
            counts.push_back(static_cast<int32_t>(entry.size()));
            for (int k = 0; k < dims; ++k)
                for (const auto& point : entry) coords.push_back(point[static_cast<size_t>(k)]);
        }
        if (coords.empty()) coords.push_back(0.0);
        record.contour_count = static_cast<int32_t>(entries.size());
        record.dims = dims;
        record.point_counts = counts.data();
        record.coords = coords.data();
    }
    InputList(const InputList&) = delete;
    InputList& operator=(const InputList&) = delete;
    const orvo_contour_list* get() const { return &record; }
};

// 0-based OpenCV contours as a 1-based dims-2 list.
inline std::vector<std::vector<std::vector<double>>> one_based(const std::vector<std::vector<cv::Point>>& contours)
{
    std::vector<std::vector<std::vector<double>>> entries;
    for (const auto& contour : contours) {
        std::vector<std::vector<double>> entry;
        for (const cv::Point& p : contour) entry.push_back({p.x + 1.0, p.y + 1.0});
        entries.push_back(entry);
    }
    return entries;
}

struct ListResult {
    orvo_contour_list rec{};
    ListResult() { std::memset(&rec, 0x5a, sizeof rec); }  // garbage: the library must zero it
    ~ListResult() { orvo_free_contour_list(&rec); }
    ListResult(const ListResult&) = delete;
    ListResult& operator=(const ListResult&) = delete;
    orvo_contour_list* get() { return &rec; }
    std::string message() const { return rec.message; }

    // Entry i as rows of `dims` values, read by the documented layout.
    std::vector<std::vector<double>> entry(int i) const
    {
        size_t offset = 0;
        for (int e = 0; e < i; ++e) offset += static_cast<size_t>(rec.dims) * static_cast<size_t>(rec.point_counts[e]);
        const size_t n = static_cast<size_t>(rec.point_counts[i]);
        std::vector<std::vector<double>> rows(n, std::vector<double>(static_cast<size_t>(rec.dims)));
        for (size_t k = 0; k < static_cast<size_t>(rec.dims); ++k)
            for (size_t j = 0; j < n; ++j) rows[j][k] = rec.coords[offset + k * n + j];
        return rows;
    }
};

}  // namespace orvo_test
