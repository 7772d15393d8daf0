// The conversion of uncompressed DICOM samples into the float64 volume. Each frame is stored
// row by row and the volume wants it column by column, so the conversion is a transpose with a
// widening. The vector path takes blocks of 8 rows by 8 columns: it loads a row of the block per
// register, applies the stored-value rule to eight 16-bit samples at once, transposes the block
// in registers and writes each column of it as eight doubles, one whole 64-byte line; a volume
// larger than the caches is written with non-temporal stores, which fill those lines without
// reading them first. What the blocks leave (the bottom rows and right columns) goes through the
// plain path, which stages 32 x 32 tiles.
#include "io/dicom_samples.hpp"

#include <algorithm>
#include <cstddef>
#include <limits>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define ORVO_SAMPLES_X86 1
#endif

namespace orvo::dicom {

namespace {

// Volumes of at least this many bytes are written past the caches.
constexpr uint64_t streamed_volume_bytes = uint64_t{32} << 20;

bool& vector_paths_allowed()
{
    static bool allowed = true;
    return allowed;
}

struct Range {
    int32_t lo = std::numeric_limits<int32_t>::max();
    int32_t hi = std::numeric_limits<int32_t>::min();
};

// Rows [r_begin, r_end) x columns [c_begin, c_end) of one frame, in 32 x 32 tiles read in file
// order and written column by column.
template <int Bytes, bool LittleEndian>
void plain_region(const uint8_t* frame, uint64_t R, uint64_t C, uint64_t r_begin, uint64_t r_end, uint64_t c_begin,
                  uint64_t c_end, const SampleRule& rule, double* target, Range& range)
{
    constexpr int tile = 32;
    const int32_t shift = rule.shift > 0 ? rule.shift : 0;
    const auto mask = static_cast<int32_t>(rule.mask);
    const auto sign = static_cast<int32_t>(rule.sign);
    alignas(64) int32_t staged[tile][tile];  // [column][row] of the tile
    alignas(64) int32_t line[tile];
    for (uint64_t r0 = r_begin; r0 < r_end; r0 += tile) {
        const int rn = static_cast<int>(std::min<uint64_t>(tile, r_end - r0));
        for (uint64_t c0 = c_begin; c0 < c_end; c0 += tile) {
            const int cn = static_cast<int>(std::min<uint64_t>(tile, c_end - c0));
            for (int r = 0; r < rn; ++r) {
                const uint8_t* p = frame + ((r0 + static_cast<uint64_t>(r)) * C + c0) * Bytes;
                for (int c = 0; c < cn; ++c) {
                    int32_t raw;
                    if constexpr (Bytes == 1)
                        raw = p[c];
                    else if constexpr (LittleEndian)
                        raw = p[2 * c] | (p[2 * c + 1] << 8);
                    else
                        raw = (p[2 * c] << 8) | p[2 * c + 1];
                    const int32_t v = (((raw >> shift) & mask) ^ sign) - sign;
                    range.lo = std::min(range.lo, v);
                    range.hi = std::max(range.hi, v);
                    line[c] = v;
                }
                for (int c = 0; c < cn; ++c) staged[c][r] = line[c];
            }
            for (int c = 0; c < cn; ++c) {
                double* column = target + (c0 + static_cast<uint64_t>(c)) * R + r0;
                const int32_t* values = staged[c];
                if (rule.rescale)
                    for (int r = 0; r < rn; ++r)
                        column[r] = static_cast<double>(values[r]) * rule.slope + rule.intercept;
                else
                    for (int r = 0; r < rn; ++r) column[r] = static_cast<double>(values[r]);
            }
        }
    }
}

#if ORVO_SAMPLES_X86

bool have_avx2()
{
    static const bool supported = __builtin_cpu_supports("avx2");
    return supported;
}

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

// Eight 16-bit samples of one block row as their stored values.
template <int Bytes, bool LittleEndian>
inline __m128i load_row(const uint8_t* p, __m128i shift, __m128i mask, __m128i sign)
{
    __m128i v;
    if constexpr (Bytes == 1) {
        v = _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
    } else {
        v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        if constexpr (!LittleEndian)
            v = _mm_shuffle_epi8(v, _mm_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14));
    }
    v = _mm_and_si128(_mm_srl_epi16(v, shift), mask);
    return _mm_sub_epi16(_mm_xor_si128(v, sign), sign);
}

// out[j] = column j of the 8 x 8 block of 16-bit elements whose rows are in[0..7].
inline void transpose_8x8(const __m128i in[8], __m128i out[8])
{
    __m128i t[8], u[8];
    for (int i = 0; i < 4; ++i) {
        t[2 * i] = _mm_unpacklo_epi16(in[2 * i], in[2 * i + 1]);
        t[2 * i + 1] = _mm_unpackhi_epi16(in[2 * i], in[2 * i + 1]);
    }
    for (int h = 0; h < 2; ++h)
        for (int i = 0; i < 2; ++i) {
            u[4 * h + 2 * i] = _mm_unpacklo_epi32(t[4 * h + i], t[4 * h + i + 2]);
            u[4 * h + 2 * i + 1] = _mm_unpackhi_epi32(t[4 * h + i], t[4 * h + i + 2]);
        }
    for (int j = 0; j < 4; ++j) {
        out[2 * j] = _mm_unpacklo_epi64(u[j], u[j + 4]);
        out[2 * j + 1] = _mm_unpackhi_epi64(u[j], u[j + 4]);
    }
}

// The whole 8 x 8 blocks of one frame; the range is kept in 16-bit lanes.
template <int Bytes, bool LittleEndian, bool Signed>
void frame_blocks(const uint8_t* frame, uint64_t R, uint64_t C, const SampleRule& rule, bool stream, double* target,
                  Range& range)
{
    const __m128i shift = _mm_cvtsi32_si128(rule.shift > 0 ? rule.shift : 0);
    const __m128i mask = _mm_set1_epi16(static_cast<int16_t>(rule.mask));
    const __m128i sign = _mm_set1_epi16(static_cast<int16_t>(rule.sign));
    const __m256d slope = _mm256_set1_pd(rule.slope), intercept = _mm256_set1_pd(rule.intercept);
    __m128i lo = _mm_set1_epi16(Signed ? std::numeric_limits<int16_t>::max() : -1);
    __m128i hi = _mm_set1_epi16(Signed ? std::numeric_limits<int16_t>::min() : 0);
    const uint64_t rb = R / 8 * 8, cb = C / 8 * 8;
    for (uint64_t r0 = 0; r0 < rb; r0 += 8) {
        const uint8_t* band = frame + r0 * C * Bytes;
        for (uint64_t c0 = 0; c0 < cb; c0 += 8) {
            __m128i row[8], column[8];
            for (int i = 0; i < 8; ++i) {
                row[i] = load_row<Bytes, LittleEndian>(band + (static_cast<uint64_t>(i) * C + c0) * Bytes, shift,
                                                       mask, sign);
                if constexpr (Signed) {
                    lo = _mm_min_epi16(lo, row[i]);
                    hi = _mm_max_epi16(hi, row[i]);
                } else {
                    lo = _mm_min_epu16(lo, row[i]);
                    hi = _mm_max_epu16(hi, row[i]);
                }
            }
            transpose_8x8(row, column);
            for (int j = 0; j < 8; ++j) {
                __m128i first, second;
                if constexpr (Signed) {
                    first = _mm_cvtepi16_epi32(column[j]);
                    second = _mm_cvtepi16_epi32(_mm_srli_si128(column[j], 8));
                } else {
                    first = _mm_cvtepu16_epi32(column[j]);
                    second = _mm_cvtepu16_epi32(_mm_srli_si128(column[j], 8));
                }
                __m256d a = _mm256_cvtepi32_pd(first), b = _mm256_cvtepi32_pd(second);
                if (rule.rescale) {
                    a = _mm256_add_pd(_mm256_mul_pd(a, slope), intercept);
                    b = _mm256_add_pd(_mm256_mul_pd(b, slope), intercept);
                }
                double* d = target + (c0 + static_cast<uint64_t>(j)) * R + r0;
                if (stream) {
                    _mm256_stream_pd(d, a);
                    _mm256_stream_pd(d + 4, b);
                } else {
                    _mm256_storeu_pd(d, a);
                    _mm256_storeu_pd(d + 4, b);
                }
            }
        }
    }
    alignas(16) int16_t lanes_lo[8], lanes_hi[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes_lo), lo);
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes_hi), hi);
    for (int n = 0; n < 8; ++n) {
        const int32_t a = Signed ? lanes_lo[n] : static_cast<uint16_t>(lanes_lo[n]);
        const int32_t b = Signed ? lanes_hi[n] : static_cast<uint16_t>(lanes_hi[n]);
        range.lo = std::min(range.lo, a);
        range.hi = std::max(range.hi, b);
    }
}

inline void stores_done() { _mm_sfence(); }

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#endif  // ORVO_SAMPLES_X86

template <int Bytes, bool LittleEndian>
void decode_typed(const uint8_t* samples, int rows, int cols, int frames, const SampleRule& rule, double* volume,
                  Range& range)
{
    const uint64_t R = static_cast<uint64_t>(rows), C = static_cast<uint64_t>(cols), plane = R * C;
    bool blocks = false, stream = false;
#if ORVO_SAMPLES_X86
    blocks = vector_paths_allowed() && have_avx2() && R >= 8 && C >= 8;
    // Whole lines only: every column of every slice starts on a 64-byte boundary.
    stream = blocks && R % 8 == 0 && reinterpret_cast<uintptr_t>(volume) % 64 == 0 &&
             plane * static_cast<uint64_t>(frames) * 8 >= streamed_volume_bytes;
#endif
    const uint64_t rb = blocks ? R / 8 * 8 : 0, cb = blocks ? C / 8 * 8 : 0;
    for (uint64_t k = 0; k < static_cast<uint64_t>(frames); ++k) {
        const uint8_t* frame = samples + k * plane * Bytes;
        double* target = volume + k * plane;
#if ORVO_SAMPLES_X86
        if (blocks) {
            if (rule.sign != 0)
                frame_blocks<Bytes, LittleEndian, true>(frame, R, C, rule, stream, target, range);
            else
                frame_blocks<Bytes, LittleEndian, false>(frame, R, C, rule, stream, target, range);
        }
#endif
        if (rb < R) plain_region<Bytes, LittleEndian>(frame, R, C, rb, R, 0, C, rule, target, range);
        if (cb < C) plain_region<Bytes, LittleEndian>(frame, R, C, 0, rb, cb, C, rule, target, range);
    }
#if ORVO_SAMPLES_X86
    if (stream) stores_done();
#endif
}

}  // namespace

void limit_sample_kernels(bool vector_paths) { vector_paths_allowed() = vector_paths; }

void decode_frames(const uint8_t* samples, int rows, int cols, int frames, const SampleRule& rule, double* volume,
                   int64_t* lo, int64_t* hi)
{
    Range range;
    if (rule.bytes == 1)
        decode_typed<1, true>(samples, rows, cols, frames, rule, volume, range);
    else if (rule.little_endian)
        decode_typed<2, true>(samples, rows, cols, frames, rule, volume, range);
    else
        decode_typed<2, false>(samples, rows, cols, frames, rule, volume, range);
    *lo = range.lo;
    *hi = range.hi;
}

}  // namespace orvo::dicom
