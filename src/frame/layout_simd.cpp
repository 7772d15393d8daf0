// SSSE3 and AVX2 kernels of the layout copies, chosen at run time. A block is loaded along the
// columns of the planar block, transposed in registers and written along the rows of the matrix
// with its planes interleaved (or the reverse). Blocks are visited in square tiles so that the
// tile's planar columns and matrix rows stay in the first-level cache.
#include "frame/layout_simd.hpp"

#include <algorithm>
#include <cstdint>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define ORVO_LAYOUT_X86 1
#endif

namespace orvo::simd {

#if ORVO_LAYOUT_X86

namespace {

// Shuffle masks: three 16-byte channels to 48 interleaved bytes and back, and the gather of the
// four channels inside a 16-byte run of four pixels.
struct Masks3 {
    alignas(16) int8_t interleave[3][3][16];    // [output vector][channel]
    alignas(16) int8_t deinterleave[3][3][16];  // [channel][input vector]
    alignas(16) int8_t gather4[16];
    Masks3()
    {
        for (int v = 0; v < 3; ++v)
            for (int k = 0; k < 3; ++k)
                for (int n = 0; n < 16; ++n) {
                    const int pos = 16 * v + n;
                    interleave[v][k][n] = static_cast<int8_t>(pos % 3 == k ? pos / 3 : -128);
                    const int src = 3 * n + k;
                    deinterleave[k][v][n] = static_cast<int8_t>(src / 16 == v ? src % 16 : -128);
                }
        for (int n = 0; n < 16; ++n) gather4[n] = static_cast<int8_t>((n % 4) * 4 + n / 4);
    }
};

const Masks3& masks3()
{
    static const Masks3 masks;
    return masks;
}

Level& level_limit()
{
    static Level limit = Level::avx2;
    return limit;
}

bool have_ssse3()
{
    static const bool supported = __builtin_cpu_supports("ssse3");
    return supported && level_limit() >= Level::ssse3;
}

bool have_avx2()
{
    static const bool supported = __builtin_cpu_supports("avx2");
    return supported && level_limit() >= Level::avx2;
}

}  // namespace

#pragma GCC push_options
#pragma GCC target("ssse3")
namespace ssse3 {
namespace {

using vec = __m128i;
constexpr int L = 1;
constexpr int tile_rows = 64;
constexpr int tile_cols = 64;

inline vec load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline void store(void* p, vec v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }
inline vec load_rows(const void* p, const void*) { return load(p); }
// A row segment of the block in consecutive vectors.
inline void store_segment(uint8_t* d, vec a, vec b)
{
    store(d, a);
    store(d + 16, b);
}
inline void store_segment(uint8_t* d, vec a, vec b, vec c)
{
    store_segment(d, a, b);
    store(d + 32, c);
}
inline void store_segment(uint8_t* d, vec a, vec b, vec c, vec e)
{
    store_segment(d, a, b);
    store_segment(d + 32, c, e);
}
inline vec mask(const int8_t* m) { return load(m); }
inline vec unpacklo8(vec a, vec b) { return _mm_unpacklo_epi8(a, b); }
inline vec unpackhi8(vec a, vec b) { return _mm_unpackhi_epi8(a, b); }
inline vec unpacklo16(vec a, vec b) { return _mm_unpacklo_epi16(a, b); }
inline vec unpackhi16(vec a, vec b) { return _mm_unpackhi_epi16(a, b); }
inline vec unpacklo32(vec a, vec b) { return _mm_unpacklo_epi32(a, b); }
inline vec unpackhi32(vec a, vec b) { return _mm_unpackhi_epi32(a, b); }
inline vec unpacklo64(vec a, vec b) { return _mm_unpacklo_epi64(a, b); }
inline vec unpackhi64(vec a, vec b) { return _mm_unpackhi_epi64(a, b); }
inline vec shuffle8(vec a, vec m) { return _mm_shuffle_epi8(a, m); }
inline vec or_(vec a, vec b) { return _mm_or_si128(a, b); }
inline vec and_(vec a, vec b) { return _mm_and_si128(a, b); }
inline vec srli16(vec a, int n) { return _mm_srli_epi16(a, n); }
inline vec packus16(vec a, vec b) { return _mm_packus_epi16(a, b); }
inline vec set1_16(short v) { return _mm_set1_epi16(v); }
inline void transpose_4x4_words(vec& a, vec& b, vec& c, vec& d)
{
    __m128 x0 = _mm_castsi128_ps(a), x1 = _mm_castsi128_ps(b), x2 = _mm_castsi128_ps(c), x3 = _mm_castsi128_ps(d);
    _MM_TRANSPOSE4_PS(x0, x1, x2, x3);
    a = _mm_castps_si128(x0);
    b = _mm_castps_si128(x1);
    c = _mm_castps_si128(x2);
    d = _mm_castps_si128(x3);
}

#include "frame/layout_kernels.inc"

}  // namespace
}  // namespace ssse3
#pragma GCC pop_options

#pragma GCC push_options
#pragma GCC target("avx2")
namespace avx2 {
namespace {

using vec = __m256i;
constexpr int L = 2;
constexpr int tile_rows = 64;
constexpr int tile_cols = 64;

inline vec load(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
inline void store(void* p, vec v) { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }
// Lane 0 from row i of the block, lane 1 from row i + 16.
inline vec load_rows(const void* p, const void* p16)
{
    return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(static_cast<const __m128i*>(p))),
                                   _mm_loadu_si128(static_cast<const __m128i*>(p16)), 1);
}
// A row segment whose first half sits in lane 0 of the vectors and second half in lane 1.
inline void store_segment(uint8_t* d, vec a, vec b)
{
    store(d, _mm256_permute2x128_si256(a, b, 0x20));
    store(d + 32, _mm256_permute2x128_si256(a, b, 0x31));
}
inline void store_segment(uint8_t* d, vec a, vec b, vec c)
{
    store(d, _mm256_permute2x128_si256(a, b, 0x20));
    store(d + 32, _mm256_permute2x128_si256(c, a, 0x30));
    store(d + 64, _mm256_permute2x128_si256(b, c, 0x31));
}
inline void store_segment(uint8_t* d, vec a, vec b, vec c, vec e)
{
    store(d, _mm256_permute2x128_si256(a, b, 0x20));
    store(d + 32, _mm256_permute2x128_si256(c, e, 0x20));
    store(d + 64, _mm256_permute2x128_si256(a, b, 0x31));
    store(d + 96, _mm256_permute2x128_si256(c, e, 0x31));
}
inline vec mask(const int8_t* m) { return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(m))); }
inline vec unpacklo8(vec a, vec b) { return _mm256_unpacklo_epi8(a, b); }
inline vec unpackhi8(vec a, vec b) { return _mm256_unpackhi_epi8(a, b); }
inline vec unpacklo16(vec a, vec b) { return _mm256_unpacklo_epi16(a, b); }
inline vec unpackhi16(vec a, vec b) { return _mm256_unpackhi_epi16(a, b); }
inline vec unpacklo32(vec a, vec b) { return _mm256_unpacklo_epi32(a, b); }
inline vec unpackhi32(vec a, vec b) { return _mm256_unpackhi_epi32(a, b); }
inline vec unpacklo64(vec a, vec b) { return _mm256_unpacklo_epi64(a, b); }
inline vec unpackhi64(vec a, vec b) { return _mm256_unpackhi_epi64(a, b); }
inline vec shuffle8(vec a, vec m) { return _mm256_shuffle_epi8(a, m); }
inline vec or_(vec a, vec b) { return _mm256_or_si256(a, b); }
inline vec and_(vec a, vec b) { return _mm256_and_si256(a, b); }
inline vec srli16(vec a, int n) { return _mm256_srli_epi16(a, n); }
inline vec packus16(vec a, vec b) { return _mm256_packus_epi16(a, b); }
inline vec set1_16(short v) { return _mm256_set1_epi16(v); }
inline void transpose_4x4_words(vec& a, vec& b, vec& c, vec& d)
{
    const __m256 x0 = _mm256_castsi256_ps(a), x1 = _mm256_castsi256_ps(b);
    const __m256 x2 = _mm256_castsi256_ps(c), x3 = _mm256_castsi256_ps(d);
    const __m256 t0 = _mm256_unpacklo_ps(x0, x1), t1 = _mm256_unpackhi_ps(x0, x1);
    const __m256 t2 = _mm256_unpacklo_ps(x2, x3), t3 = _mm256_unpackhi_ps(x2, x3);
    a = _mm256_castps_si256(_mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0)));
    b = _mm256_castps_si256(_mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2)));
    c = _mm256_castps_si256(_mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0)));
    d = _mm256_castps_si256(_mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2)));
}

#include "frame/layout_kernels.inc"

// 8 x 8 transpose of 32-bit words.
inline void transpose_8x8(__m256 r[8])
{
    __m256 t[8], s[8];
    for (int i = 0; i < 4; ++i) {
        t[2 * i] = _mm256_unpacklo_ps(r[2 * i], r[2 * i + 1]);
        t[2 * i + 1] = _mm256_unpackhi_ps(r[2 * i], r[2 * i + 1]);
    }
    for (int h = 0; h < 2; ++h) {
        s[4 * h + 0] = _mm256_shuffle_ps(t[4 * h + 0], t[4 * h + 2], _MM_SHUFFLE(1, 0, 1, 0));
        s[4 * h + 1] = _mm256_shuffle_ps(t[4 * h + 0], t[4 * h + 2], _MM_SHUFFLE(3, 2, 3, 2));
        s[4 * h + 2] = _mm256_shuffle_ps(t[4 * h + 1], t[4 * h + 3], _MM_SHUFFLE(1, 0, 1, 0));
        s[4 * h + 3] = _mm256_shuffle_ps(t[4 * h + 1], t[4 * h + 3], _MM_SHUFFLE(3, 2, 3, 2));
    }
    for (int i = 0; i < 4; ++i) {
        r[i] = _mm256_permute2f128_ps(s[i], s[4 + i], 0x20);
        r[4 + i] = _mm256_permute2f128_ps(s[i], s[4 + i], 0x31);
    }
}

constexpr int word_block = 8;

template <class Fn>
void for_each_word_block(int rows, int cols, Fn&& fn)
{
    const int rb = rows / word_block * word_block, cb = cols / word_block * word_block;
    for (int rt = 0; rt < rb; rt += tile_rows)
        for (int ct = 0; ct < cb; ct += tile_cols) {
            const int r_end = std::min(rb, rt + tile_rows), c_end = std::min(cb, ct + tile_cols);
            for (int c0 = ct; c0 < c_end; c0 += word_block)
                for (int r0 = rt; r0 < r_end; r0 += word_block) fn(r0, c0);
        }
}

void words_to_interleaved(const unsigned char* src, cv::Mat& mat, int rows, int cols)
{
    const size_t r = static_cast<size_t>(rows);
    for_each_word_block(rows, cols, [&](int r0, int c0) {
        __m256 v[8];
        const float* s = reinterpret_cast<const float*>(src) + static_cast<size_t>(c0) * r + static_cast<size_t>(r0);
        for (int j = 0; j < 8; ++j) v[j] = _mm256_loadu_ps(s + static_cast<size_t>(j) * r);
        transpose_8x8(v);
        for (int i = 0; i < 8; ++i) _mm256_storeu_ps(mat.ptr<float>(r0 + i) + c0, v[i]);
    });
}

void words_to_planar(const cv::Mat& mat, unsigned char* dst)
{
    const size_t r = static_cast<size_t>(mat.rows);
    for_each_word_block(mat.rows, mat.cols, [&](int r0, int c0) {
        __m256 v[8];
        for (int i = 0; i < 8; ++i) v[i] = _mm256_loadu_ps(mat.ptr<float>(r0 + i) + c0);
        transpose_8x8(v);
        float* d = reinterpret_cast<float*>(dst) + static_cast<size_t>(c0) * r + static_cast<size_t>(r0);
        for (int j = 0; j < 8; ++j) _mm256_storeu_ps(d + static_cast<size_t>(j) * r, v[j]);
    });
}

void floats_to_double_planar(const cv::Mat& mat, double* dst)
{
    const size_t r = static_cast<size_t>(mat.rows);
    for_each_word_block(mat.rows, mat.cols, [&](int r0, int c0) {
        __m256 v[8];
        for (int i = 0; i < 8; ++i) v[i] = _mm256_loadu_ps(mat.ptr<float>(r0 + i) + c0);
        transpose_8x8(v);
        double* d = dst + static_cast<size_t>(c0) * r + static_cast<size_t>(r0);
        for (int j = 0; j < 8; ++j) {
            double* column = d + static_cast<size_t>(j) * r;
            _mm256_storeu_pd(column, _mm256_cvtps_pd(_mm256_castps256_ps128(v[j])));
            _mm256_storeu_pd(column + 4, _mm256_cvtps_pd(_mm256_extractf128_ps(v[j], 1)));
        }
    });
}

}  // namespace
}  // namespace avx2
#pragma GCC pop_options

void limit_level(Level level) { level_limit() = level; }

Blocks planar_to_interleaved(const void* planar, cv::Mat& mat, int rows, int cols, int planes, size_t esize,
                             bool reorder_planes)
{
    const auto* src = static_cast<const uint8_t*>(planar);
    if (esize == 1) {
        if (have_avx2() && avx2::u8_to_interleaved(src, mat, rows, cols, planes, reorder_planes))
            return {avx2::interleave_rows, avx2::interleave_cols};
        if (have_ssse3() && ssse3::u8_to_interleaved(src, mat, rows, cols, planes, reorder_planes))
            return {ssse3::interleave_rows, ssse3::interleave_cols};
    } else if (esize == 4 && planes == 1 && have_avx2()) {
        avx2::words_to_interleaved(src, mat, rows, cols);
        return {avx2::word_block, avx2::word_block};
    }
    return {};
}

Blocks interleaved_to_planar(const cv::Mat& mat, void* planar, bool reorder_planes)
{
    auto* dst = static_cast<uint8_t*>(planar);
    if (mat.elemSize1() == 1) {
        if (have_avx2() && avx2::u8_to_planar(mat, dst, reorder_planes)) return {avx2::planar_rows, avx2::planar_cols};
        if (have_ssse3() && ssse3::u8_to_planar(mat, dst, reorder_planes)) return {ssse3::planar_rows, ssse3::planar_cols};
    } else if (mat.elemSize1() == 4 && mat.channels() == 1 && have_avx2()) {
        avx2::words_to_planar(mat, dst);
        return {avx2::word_block, avx2::word_block};
    }
    return {};
}

Blocks float_to_double_planar(const cv::Mat& mat, double* planar)
{
    if (mat.channels() == 1 && have_avx2()) {
        avx2::floats_to_double_planar(mat, planar);
        return {avx2::word_block, avx2::word_block};
    }
    return {};
}

#else

void limit_level(Level) {}
Blocks planar_to_interleaved(const void*, cv::Mat&, int, int, int, size_t, bool) { return {}; }
Blocks interleaved_to_planar(const cv::Mat&, void*, bool) { return {}; }
Blocks float_to_double_planar(const cv::Mat&, double*) { return {}; }

#endif

}  // namespace orvo::simd
