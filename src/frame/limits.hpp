// The bounds on caller-chosen sizes of work, one rule per shape, shared by every operation of
// that shape: windows slid over an image, results whose size the caller picks, and the check for
// non-finite pixels. Each check reports the operation's own text (naming the parameter and its
// bound, as the header documents it) and returns false.
#pragma once

#include "frame/frame.hpp"

#include <cstdint>

namespace orvo {

// The largest window (kernel side, diameter, block size) an operation slides along an image
// axis of `extent` pixels: twice the extent plus one (from every pixel such a window already
// reaches past both image edges), and never less than 255, so that small images keep every
// ordinary window. A window's cost grows with (extent + window) x window, so this bounds the
// work by a fixed multiple of the image.
constexpr int window_floor = 255;
inline int64_t window_limit(int extent)
{
    const int64_t twice = 2 * static_cast<int64_t>(extent) + 1;
    return twice > window_floor ? twice : window_floor;
}

// True when `window` fits along `extent`; otherwise reports `text`.
inline bool window_fits(Call& call, int64_t window, int extent, const char* text)
{
    if (window <= window_limit(extent)) return true;
    call.report(text);
    return false;
}

// A square window must fit along both axes of `image`.
inline bool square_window_fits(Call& call, int64_t window, const cv::Mat& image, const char* text)
{
    return window_fits(call, window, image.rows < image.cols ? image.rows : image.cols, text);
}

// The largest block, in bytes, of a result whose size the caller chooses (a warp's target, a
// resize, a structuring element, an enlargement factor): 2^28 bytes, or 64 times the bytes of
// the call's input when that is more. Small inputs finish in well under a second; a realistic
// photograph may still be enlarged eight times along each side.
constexpr uint64_t result_floor = uint64_t(1) << 28;
inline uint64_t result_limit(uint64_t input_bytes)
{
    const uint64_t scaled = input_bytes > (UINT64_MAX / 64) ? UINT64_MAX : input_bytes * 64;
    return scaled > result_floor ? scaled : result_floor;
}

// True when a rows x cols x planes result of `element_bytes` per element fits the limit of
// `input_bytes`; otherwise reports `text`. The product is checked in 64 bits.
bool result_fits(Call& call, int64_t rows, int64_t cols, int64_t planes, uint64_t element_bytes, uint64_t input_bytes,
                 const char* text);

// The bytes a matrix holds (rows x cols x element size).
inline uint64_t mat_bytes(const cv::Mat& mat)
{
    return static_cast<uint64_t>(mat.total()) * static_cast<uint64_t>(mat.elemSize());
}

// The bytes per element a result of `mat`'s depth takes in the interface (float32 widened).
inline uint64_t interface_element_bytes(const cv::Mat& mat)
{
    return mat.depth() == CV_32F ? 8u : static_cast<uint64_t>(mat.elemSize1());
}

// True when every element of a float32 or float64 matrix is finite (always for integer depths).
bool all_finite(const cv::Mat& mat);

}  // namespace orvo
