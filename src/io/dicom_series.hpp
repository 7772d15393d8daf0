// The series reader's parts: its input as names with a loader (files on disk for the exported
// reader, byte strings for the fuzz target), and the whole read over such an input.
#pragma once

#include "io/dicom.hpp"

#include <functional>
#include <string>
#include <vector>

namespace orvo::dicom {

struct SeriesInput {
    std::vector<std::string> names;
    // Loads at most `max_bytes` of input n into *bytes (held in `buffer`, which the caller
    // reuses, or elsewhere) and its whole size into *size. -1 with a text through the call.
    std::function<int(Call&, size_t n, uint64_t max_bytes, std::vector<uint8_t>* buffer, Bytes* bytes, uint64_t* size)>
        load;
    // A folder's files without the "DICM" marker or without Pixel Data are passed over.
    bool skip_unrecognised = false;
};

// Fills `out` (zeroed by the caller) and `series` (zeroed by the caller) from the slices of one
// series of `input`; -1 with the series reader's texts.
int read_series(Call& call, const SeriesInput& input, const char* series_uid, int flags, const Limits& limits,
                orvo_volume* out, orvo_dicom_series_info* series);

}  // namespace orvo::dicom
