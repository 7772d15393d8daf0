// The call sequence every volume operation follows, and the two ways it hands back its result.
#pragma once

#include "volume/volume.hpp"

#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>

namespace orvo {

// The extents of a valid volume as 64-bit numbers, for flat voxel positions.
struct Extents {
    int64_t rows, cols, slices;
    explicit Extents(const orvo_volume& volume) : rows(volume.rows), cols(volume.cols), slices(volume.slices) {}
    int64_t plane() const { return rows * cols; }
    int64_t lines() const { return cols * slices; }  // lines along the first index
    int64_t count() const { return plane() * slices; }
};

// A NULL result returns -1 writing nothing; the result is zeroed; the input is validated
// ("invalid 3-D volume input"); then body(call, input) runs. Working storage that cannot be had
// ends the call with "out of memory"; any other exception with its text or `catch_all`.
template <class Body>
int volume_call(orvo_volume* out, const orvo_volume* input, const char* catch_all, Body&& body) noexcept
{
    return record_call(out, catch_all, [&](Call& call) {
        if (!volume_is_valid(input)) return call.fail(invalid_volume_text);
        try {
            return body(call, *input);
        } catch (const std::bad_alloc&) {
            return call.fail("out of memory");
        } catch (const std::length_error&) {
            return call.fail("out of memory");
        }
    });
}

// The float64 result, created before the computation; given back if the call fails later.
inline double* double_result(Call& call, orvo_volume* out, const orvo_volume& input)
{
    if (!new_double_volume(out, input)) {
        call.fail("out of memory");
        return nullptr;
    }
    call.release_on_failure(out);
    return static_cast<double*>(out->data);
}

// The block of a 0/1 mask result (one byte per voxel), created after the computation for the
// caller to fill; NULL with "out of memory" reported when it cannot be had.
inline uint8_t* mask_block(Call& call, orvo_volume* out, const orvo_volume& input)
{
    if (!new_mask_volume(out, input)) {
        call.fail("out of memory");
        return nullptr;
    }
    return static_cast<uint8_t*>(out->data);
}

// The 0/1 mask result, created after the computation from `mask` (one byte per voxel).
inline int mask_result(Call& call, orvo_volume* out, const orvo_volume& input, const uint8_t* mask)
{
    uint8_t* block = mask_block(call, out, input);
    if (!block) return call.failed();
    std::memcpy(block, mask, static_cast<size_t>(out->byte_count));
    return 0;
}

}  // namespace orvo
