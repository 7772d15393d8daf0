// Uncompressed DICOM frames (row-major stored samples of 1 or 2 bytes) into the column-major
// float64 volume, with the stored-value rule and the range of the stored values.
#pragma once

#include <cstdint>

namespace orvo::dicom {

// How a sample word becomes its stored value: shifted down by `shift`, masked with `mask`, then
// sign-extended as (v ^ sign) - sign (sign is the stored sign bit of signed samples, 0 for
// unsigned ones). With `rescale` the volume holds value * slope + intercept.
struct SampleRule {
    int bytes;           // 1 or 2
    bool little_endian;  // of 2-byte samples
    int shift;
    uint32_t mask;
    uint32_t sign;
    bool rescale;
    double slope;
    double intercept;
};

// Frames of rows x cols samples, one after the other, to frames slices of the volume, element
// (r, c, k) at r + rows * (c + cols * k). lo and hi receive the smallest and largest stored value.
void decode_frames(const uint8_t* samples, int rows, int cols, int frames, const SampleRule& rule, double* volume,
                   int64_t* lo, int64_t* hi);

// The vector paths may use: tests lower it to reach the plain path on one machine.
void limit_sample_kernels(bool vector_paths);

}  // namespace orvo::dicom
