// Network input blobs from planar 8-bit blocks in one pass. A plane of the interface record is
// column-major, a blob channel row-major: the plane is read in blocks of 16 rows (16 bytes down
// each of 16 or 32 columns), transposed in registers and written as 16 rows of 16 or 32 floats.
// Blocks are visited band by band (16 rows, every column), so every blob row is written in
// order and the band's column lines are still in the cache for the next band. The kernels follow
// the layout kernels' instruction-set limit, so that tests reach each of them on one machine.
#include "dnn/blobs.hpp"

#include "frame/frame.hpp"
#include "frame/layout_simd.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orvo::dnn {

namespace {

// One element as the blob maker computes it: float32 subtraction, float32 scaling, plus 0.
inline float blob_value(uint8_t v, float mean, float factor)
{
    return (static_cast<float>(v) - mean) * factor + 0.0f;
}

// A column-major plane with `rows` rows into a row-major channel with `cols` columns, element
// by element.
void plane_by_elements(const uint8_t* plane, size_t rows, size_t cols, float mean, float factor, float* channel)
{
    for (size_t r = 0; r < rows; ++r) {
        float* d = channel + r * cols;
        for (size_t c = 0; c < cols; ++c) d[c] = blob_value(plane[c * rows + r], mean, factor);
    }
}

// Calls block(r0, c0, in_step) for blocks of 16 rows by `width` columns covering a plane of at
// least that many rows and columns, band by band (16 rows, every column). The last band and the
// last block of each band are moved back to end at the plane's edge, overlapping their
// neighbours (which they write again with the same values); in_step is false for such a block,
// whose columns are not a whole number of `width` from the first.
template <class Block>
void in_bands(size_t rows, size_t cols, size_t width, Block&& block)
{
    for (size_t band = 0; band < rows; band += 16) {
        const size_t r0 = std::min(band, rows - 16);
        size_t c0 = 0;
        for (; c0 + width <= cols; c0 += width) block(r0, c0, true);
        if (c0 < cols) block(r0, cols - width, false);
    }
}

#if defined(__SSE2__)

// Sixteen bytes to four vectors of floats, each as blob_value computes it (the same three
// float32 operations in the same order, so the results are the same bits). Streamed rows go out
// with non-temporal stores (`d` 16-byte aligned): the blob is larger than the caches and is read
// next by the network's own copy of it.
template <bool Streamed>
inline void store_row(__m128i bytes, __m128 mean, __m128 factor, float* d)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128 plus = _mm_setzero_ps();
    const __m128i half[2] = {_mm_unpacklo_epi8(bytes, zero), _mm_unpackhi_epi8(bytes, zero)};
#pragma GCC unroll 2
    for (int h = 0; h < 2; ++h) {
        const __m128i quarter[2] = {_mm_unpacklo_epi16(half[h], zero), _mm_unpackhi_epi16(half[h], zero)};
#pragma GCC unroll 2
        for (int q = 0; q < 2; ++q) {
            const __m128 v = _mm_cvtepi32_ps(quarter[q]);
            const __m128 r = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(v, mean), factor), plus);
            if (Streamed)
                _mm_stream_ps(d + 8 * h + 4 * q, r);
            else
                _mm_storeu_ps(d + 8 * h + 4 * q, r);
        }
    }
}

// The 16 x 16 block at (r0, c0): a[k] holds rows r0..r0+15 of column c0 + k; four rounds of
// interleaving turn the columns into rows. After each round, vector 2j + h holds the lower
// (h = 0) or upper half of the byte interleaving of vectors j and j + 8 of the round before:
// every round rotates the 8 bits (vector, byte) of an element's position by one, so four
// rounds swap the vector and byte indices, and row i ends in vector i.
template <bool Streamed>
inline void block(const uint8_t* plane, size_t rows, size_t cols, size_t r0, size_t c0, __m128 mean, __m128 factor,
                  float* channel)
{
    __m128i a[16], b[16];
    const uint8_t* column = plane + c0 * rows + r0;
#pragma GCC unroll 16
    for (int k = 0; k < 16; ++k)
        a[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(column + static_cast<size_t>(k) * rows));
#pragma GCC unroll 4
    for (int round = 0; round < 4; ++round) {
#pragma GCC unroll 8
        for (int j = 0; j < 8; ++j) {
            b[2 * j] = _mm_unpacklo_epi8(a[j], a[j + 8]);
            b[2 * j + 1] = _mm_unpackhi_epi8(a[j], a[j + 8]);
        }
#pragma GCC unroll 16
        for (int k = 0; k < 16; ++k) a[k] = b[k];
    }
    float* d = channel + r0 * cols + c0;
#pragma GCC unroll 16
    for (int i = 0; i < 16; ++i) store_row<Streamed>(a[i], mean, factor, d + static_cast<size_t>(i) * cols);
}

void plane_in_blocks(const uint8_t* plane, size_t rows, size_t cols, float mean, float factor, float* channel)
{
    const __m128 m = _mm_set1_ps(mean), f = _mm_set1_ps(factor);
    // Rows start on 16 bytes when the channel does and a row is a whole number of vectors.
    const bool aligned = reinterpret_cast<uintptr_t>(channel) % 16 == 0 && cols % 4 == 0;
    in_bands(rows, cols, 16, [&](size_t r0, size_t c0, bool in_step) {
        if (aligned && in_step)
            block<true>(plane, rows, cols, r0, c0, m, f, channel);
        else
            block<false>(plane, rows, cols, r0, c0, m, f, channel);
    });
}

#endif

#if defined(__x86_64__) && defined(__GNUC__)
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
#define ORVO_BLOB_AVX2 1

// The same with 256-bit vectors (planes of at least 32 columns): blocks of 16 rows by 32
// columns, each vector holding 16 bytes
// of column c0 + k in its lower half and of column c0 + 16 + k in its upper half (the
// interleaving works on each half on its own), eight bytes widened to eight floats at a time.
namespace avx2 {

template <bool Streamed>
inline void store_eight(__m128i bytes, __m256 mean, __m256 factor, float* d)
{
    const __m256 v = _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(bytes));
    const __m256 r = _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(v, mean), factor), _mm256_setzero_ps());
    if (Streamed)
        _mm256_stream_ps(d, r);
    else
        _mm256_storeu_ps(d, r);
}

template <bool Streamed>
inline void block(const uint8_t* plane, size_t rows, size_t cols, size_t r0, size_t c0, __m256 mean, __m256 factor,
                  float* channel)
{
    __m256i a[16], b[16];
    const uint8_t* column = plane + c0 * rows + r0;
    const size_t half = 16 * rows;
#pragma GCC unroll 16
    for (int k = 0; k < 16; ++k) {
        const uint8_t* low = column + static_cast<size_t>(k) * rows;
        a[k] = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low))),
                                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(low + half)), 1);
    }
#pragma GCC unroll 4
    for (int round = 0; round < 4; ++round) {
#pragma GCC unroll 8
        for (int j = 0; j < 8; ++j) {
            b[2 * j] = _mm256_unpacklo_epi8(a[j], a[j + 8]);
            b[2 * j + 1] = _mm256_unpackhi_epi8(a[j], a[j + 8]);
        }
#pragma GCC unroll 16
        for (int k = 0; k < 16; ++k) a[k] = b[k];
    }
    float* d = channel + r0 * cols + c0;
#pragma GCC unroll 16
    for (int i = 0; i < 16; ++i) {
        float* row = d + static_cast<size_t>(i) * cols;
        const __m128i low = _mm256_castsi256_si128(a[i]), high = _mm256_extracti128_si256(a[i], 1);
        store_eight<Streamed>(low, mean, factor, row);
        store_eight<Streamed>(_mm_unpackhi_epi64(low, low), mean, factor, row + 8);
        store_eight<Streamed>(high, mean, factor, row + 16);
        store_eight<Streamed>(_mm_unpackhi_epi64(high, high), mean, factor, row + 24);
    }
}

void plane_in_blocks(const uint8_t* plane, size_t rows, size_t cols, float mean, float factor, float* channel)
{
    const __m256 m = _mm256_set1_ps(mean), f = _mm256_set1_ps(factor);
    const bool aligned = reinterpret_cast<uintptr_t>(channel) % 32 == 0 && cols % 8 == 0;
    in_bands(rows, cols, 32, [&](size_t r0, size_t c0, bool in_step) {
        if (aligned && in_step)
            block<true>(plane, rows, cols, r0, c0, m, f, channel);
        else
            block<false>(plane, rows, cols, r0, c0, m, f, channel);
    });
}

}  // namespace avx2

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif

// One plane into its channel, by the widest kernel the machine has (within the layout kernels'
// limit: the 256-bit one at their AVX2 level, the 128-bit one at their SSSE3 level, element by
// element below) that the plane's size allows.
void plane_to_channel(const uint8_t* plane, size_t rows, size_t cols, float mean, float factor, float* channel)
{
    const simd::Level level = simd::level();
    (void)level;  // no vector kernel on other processors
#if defined(ORVO_BLOB_AVX2)
    if (level == simd::Level::avx2 && rows >= 16 && cols >= 32)
        return avx2::plane_in_blocks(plane, rows, cols, mean, factor, channel);
#endif
#if defined(__SSE2__)
    if (level != simd::Level::none && rows >= 16 && cols >= 16)
        return plane_in_blocks(plane, rows, cols, mean, factor, channel);
#endif
    plane_by_elements(plane, rows, cols, mean, factor, channel);
}

}  // namespace

bool planes_make_blob(const orvo_image& image, int width, int height)
{
    return image.depth == 0 && (image.channels == 1 || image.channels == 3) &&
           ((width == 0 && height == 0) || (width == image.cols && height == image.rows));
}

void blob_from_planes(const orvo_image& image, double scale, const cv::Scalar& mean, bool swap_rb, cv::Mat& blob)
{
    const int planes = image.channels;
    const int sizes[4] = {1, planes, image.rows, image.cols};
    create_matrix(blob, 4, sizes, CV_32F);
    const size_t rows = static_cast<size_t>(image.rows), cols = static_cast<size_t>(image.cols);
    const float factor = static_cast<float>(scale);
    for (int j = 0; j < planes; ++j) {
        const int p = planes == 3 ? (swap_rb ? j : 2 - j) : 0;
        const float m = static_cast<float>(planes == 3 ? mean[j] : mean[swap_rb ? 2 : 0]);
        plane_to_channel(static_cast<const uint8_t*>(image.data) + rows * cols * static_cast<size_t>(p), rows, cols, m,
                         factor, blob.ptr<float>(0, j));
    }
#if defined(__SSE2__)
    // The streamed stores are seen by every thread (the network's workers) from here on.
    _mm_sfence();
#endif
}

}  // namespace orvo::dnn
