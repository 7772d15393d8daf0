// SSSE3 and AVX2 kernels of the layout copies for 1-, 2-, 4- and 8-byte elements and 1 to 4
// planes, chosen at run time. A block is loaded along the columns of the planar block, transposed
// in registers and written along the rows of the matrix with its planes interleaved (or the
// reverse). Blocks are visited in square tiles so that the
// tile's planar columns and matrix rows stay in the first-level cache.
#include "frame/layout_simd.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define ORVO_LAYOUT_X86 1
#endif

namespace orvo::simd {

#if ORVO_LAYOUT_X86

namespace {

// How block_to_planar stores 4-byte elements: as they are, or widened to doubles from float32 or
// from int32.
enum Widening : int { widen_none = 0, widen_float = 1, widen_int = 2 };

// Shuffle masks for E-byte elements: three 16-byte channels to 48 interleaved bytes and back,
// the gather of four channels into 4-byte groups inside a 16-byte run, and the split of two
// channels into the low and high halves of a 16-byte run.
template <int E>
struct Masks {
    alignas(16) int8_t interleave[3][3][16];    // [output vector][channel]
    alignas(16) int8_t deinterleave[3][3][16];  // [channel][input vector]
    alignas(16) int8_t gather4[16];
    alignas(16) int8_t gather2[16];
    Masks()
    {
        for (int v = 0; v < 3; ++v)
            for (int k = 0; k < 3; ++k)
                for (int n = 0; n < 16; ++n) {
                    const int pos = 16 * v + n, q = pos / E, b = pos % E;
                    interleave[v][k][n] = static_cast<int8_t>(q % 3 == k ? (q / 3) * E + b : -128);
                    const int src = (3 * (n / E) + k) * E + n % E;
                    deinterleave[k][v][n] = static_cast<int8_t>(src / 16 == v ? src % 16 : -128);
                }
        for (int n = 0; n < 16; ++n) {
            const int k = n / 4, j = (n % 4) / E, b = n % E;
            gather4[n] = static_cast<int8_t>(E <= 4 ? (j * 4 + k) * E + b : n);
            const int h = n / 8, q = (n % 8) / E;
            gather2[n] = static_cast<int8_t>((2 * q + h) * E + n % E);
        }
    }
};

template <int E>
const Masks<E>& masks()
{
    static const Masks<E> table;
    return table;
}

// The staging block of the streamed copies into planar blocks: one per thread, grown as needed
// and kept for the thread's next copy. NULL when it cannot be had; the copy then writes
// directly, so the block is working storage that no call depends on (it comes from operator
// new rather than the C heap that the allocation-failure test fails).
uint8_t* staging_block(size_t bytes)
{
    thread_local std::unique_ptr<uint8_t[]> stage;
    thread_local size_t size = 0;
    if (size < bytes) {
        stage.reset(new (std::nothrow) uint8_t[bytes]);
        size = stage ? bytes : 0;
    }
    return stage.get();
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

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("ssse3"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("ssse3")
#endif
namespace ssse3 {
namespace {

using vec = __m128i;
constexpr int L = 1;
constexpr int tile_rows = 64;
constexpr int tile_cols = 64;

inline vec load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline void store(void* p, vec v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }
inline void stream(void* p, vec v) { _mm_stream_si128(static_cast<__m128i*>(p), v); }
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
// Interleave of the low (high) halves of two vectors at E-byte granularity.
template <int E>
inline vec unpacklo(vec a, vec b)
{
    if constexpr (E == 1) return _mm_unpacklo_epi8(a, b);
    else if constexpr (E == 2) return _mm_unpacklo_epi16(a, b);
    else if constexpr (E == 4) return _mm_unpacklo_epi32(a, b);
    else return _mm_unpacklo_epi64(a, b);
}
template <int E>
inline vec unpackhi(vec a, vec b)
{
    if constexpr (E == 1) return _mm_unpackhi_epi8(a, b);
    else if constexpr (E == 2) return _mm_unpackhi_epi16(a, b);
    else if constexpr (E == 4) return _mm_unpackhi_epi32(a, b);
    else return _mm_unpackhi_epi64(a, b);
}
// Four floats (or int32) to four doubles.
template <int Widen>
inline void store_widened(double* d, vec v)
{
    if constexpr (Widen == widen_float) {
        const __m128 f = _mm_castsi128_ps(v);
        _mm_storeu_pd(d, _mm_cvtps_pd(f));
        _mm_storeu_pd(d + 2, _mm_cvtps_pd(_mm_movehl_ps(f, f)));
    } else {
        _mm_storeu_pd(d, _mm_cvtepi32_pd(v));
        _mm_storeu_pd(d + 2, _mm_cvtepi32_pd(_mm_unpackhi_epi64(v, v)));
    }
}
inline vec shuffle8(vec a, vec m) { return _mm_shuffle_epi8(a, m); }
inline vec or_(vec a, vec b) { return _mm_or_si128(a, b); }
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
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
namespace avx2 {
namespace {

using vec = __m256i;
constexpr int L = 2;
constexpr int tile_rows = 64;
constexpr int tile_cols = 64;

inline vec load(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
inline void store(void* p, vec v) { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }
inline void stream(void* p, vec v) { _mm256_stream_si256(static_cast<__m256i*>(p), v); }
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
// Interleave of the low (high) halves of each lane at E-byte granularity.
template <int E>
inline vec unpacklo(vec a, vec b)
{
    if constexpr (E == 1) return _mm256_unpacklo_epi8(a, b);
    else if constexpr (E == 2) return _mm256_unpacklo_epi16(a, b);
    else if constexpr (E == 4) return _mm256_unpacklo_epi32(a, b);
    else return _mm256_unpacklo_epi64(a, b);
}
template <int E>
inline vec unpackhi(vec a, vec b)
{
    if constexpr (E == 1) return _mm256_unpackhi_epi8(a, b);
    else if constexpr (E == 2) return _mm256_unpackhi_epi16(a, b);
    else if constexpr (E == 4) return _mm256_unpackhi_epi32(a, b);
    else return _mm256_unpackhi_epi64(a, b);
}
// Eight floats (or int32; lane 0 then lane 1) to eight consecutive doubles.
template <int Widen>
inline void store_widened(double* d, vec v)
{
    if constexpr (Widen == widen_float) {
        const __m256 f = _mm256_castsi256_ps(v);
        _mm256_storeu_pd(d, _mm256_cvtps_pd(_mm256_castps256_ps128(f)));
        _mm256_storeu_pd(d + 4, _mm256_cvtps_pd(_mm256_extractf128_ps(f, 1)));
    } else {
        _mm256_storeu_pd(d, _mm256_cvtepi32_pd(_mm256_castsi256_si128(v)));
        _mm256_storeu_pd(d + 4, _mm256_cvtepi32_pd(_mm256_extracti128_si256(v, 1)));
    }
}
inline vec shuffle8(vec a, vec m) { return _mm256_shuffle_epi8(a, m); }
inline vec or_(vec a, vec b) { return _mm256_or_si256(a, b); }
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

}  // namespace
}  // namespace avx2
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

void limit_level(Level level) { level_limit() = level; }

Level level()
{
    if (have_avx2()) return Level::avx2;
    return have_ssse3() ? Level::ssse3 : Level::none;
}

Blocks planar_to_interleaved(const void* planar, cv::Mat& mat, int rows, int cols, size_t plane, int planes,
                             size_t esize, bool reorder_planes)
{
    const auto* src = static_cast<const uint8_t*>(planar);
    if (have_avx2()) return avx2::to_interleaved(src, mat, rows, cols, plane, planes, esize, reorder_planes);
    if (have_ssse3()) return ssse3::to_interleaved(src, mat, rows, cols, plane, planes, esize, reorder_planes);
    return {};
}

Blocks interleaved_to_planar(const cv::Mat& mat, void* planar, size_t plane, bool reorder_planes)
{
    auto* dst = static_cast<uint8_t*>(planar);
    if (have_avx2()) return avx2::to_planar(mat, dst, plane, reorder_planes);
    if (have_ssse3()) return ssse3::to_planar(mat, dst, plane, reorder_planes);
    return {};
}

Blocks float_to_double_planar(const cv::Mat& mat, double* planar, size_t plane, bool reorder_planes)
{
    if (have_avx2()) return avx2::floats_to_double_planar(mat, planar, plane, reorder_planes);
    if (have_ssse3()) return ssse3::floats_to_double_planar(mat, planar, plane, reorder_planes);
    return {};
}

Blocks int_to_double_planar(const cv::Mat& mat, double* planar, size_t plane, bool reorder_planes)
{
    if (have_avx2()) return avx2::ints_to_double_planar(mat, planar, plane, reorder_planes);
    if (have_ssse3()) return ssse3::ints_to_double_planar(mat, planar, plane, reorder_planes);
    return {};
}

#else

void limit_level(Level) {}
Level level() { return Level::none; }
Blocks planar_to_interleaved(const void*, cv::Mat&, int, int, size_t, int, size_t, bool) { return {}; }
Blocks interleaved_to_planar(const cv::Mat&, void*, size_t, bool) { return {}; }
Blocks float_to_double_planar(const cv::Mat&, double*, size_t, bool) { return {}; }
Blocks int_to_double_planar(const cv::Mat&, double*, size_t, bool) { return {}; }

#endif

}  // namespace orvo::simd
