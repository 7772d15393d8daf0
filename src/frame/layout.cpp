// The element copies between the planar column-major interface block and an interleaved
// row-major matrix. Both directions are a transpose of each plane plus an interleave of the
// planes; they run over square tiles small enough that the tile's columns in the planar block
// and its rows in the matrix stay in the first-level cache.
#include "frame/frame.hpp"
#include "frame/layout_simd.hpp"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orvo {

namespace {

// Copies image data between a planar column-major block and an interleaved row-major matrix,
// widens float or int32 matrices to planar doubles, and maps index arrays through a table of
// doubles. Each layout entry point builds a plane-to-channel table, and the element type and plane
// count then select a template instance. That instance first offers the whole image to the vector
// kernels, which report the block shape they worked in. From that shape it works out which rows
// and columns still need the tiled element copy. Both paths write into the caller's memory, so
// they must agree on plane offsets and channel order.
constexpr int tile = 32;

// Has size N and alignment 1, so pointer arithmetic steps by whole elements and assignment moves
// the bytes unchanged, whatever number type they hold.
template <size_t N>
struct Element {
    unsigned char bytes[N];
};

// One plane of one tile, planar -> interleaved. T is a byte bag of the element size so that any
// alignment of the caller's block is fine.
template <class T, int P>
void tile_to_interleaved(const unsigned char* planar, size_t plane_elems, cv::Mat& mat, int rows, int r0, int r1,
                         int c0, int c1, int planes, const int* channel)
{
    // A positive P fixes the plane count, and so the matrix stride, at compile time; P = 0 falls
    // back to the run-time count.
    const int np = P > 0 ? P : planes;
    for (int p = 0; p < np; ++p) {
        // plane_elems is the size of a full plane, not of the tile: in a 4x5 image plane 2 starts
        // at element 40.
        const T* src = reinterpret_cast<const T*>(planar) + plane_elems * static_cast<size_t>(p);
        const int k = channel[p];
        for (int r = r0; r < r1; ++r) {
            T* dst = reinterpret_cast<T*>(mat.ptr(r)) + k;
            const T* s = src + r;
            // rows is the full column height even when the tile is shorter. With 2 rows and 3
            // planes, r = 1 and c = 2 read plane element 5 and write row element 6 + k.
            for (int c = c0; c < c1; ++c) dst[static_cast<size_t>(c) * np] = s[static_cast<size_t>(c) * rows];
        }
    }
}

// S is the matrix element and D the planar one; they differ only for the widening copies. The
// inner loop runs down a column, so writes to the planar block are consecutive.
template <class S, class D, int P>
void tile_to_planar(const cv::Mat& mat, unsigned char* planar, size_t plane_elems, int r0, int r1, int c0, int c1,
                    int planes, const int* channel)
{
    const int np = P > 0 ? P : planes;
    const size_t rows = static_cast<size_t>(mat.rows);
    for (int p = 0; p < np; ++p) {
        D* dst = reinterpret_cast<D*>(planar) + plane_elems * static_cast<size_t>(p);
        const int k = channel[p];
        for (int c = c0; c < c1; ++c) {
            D* d = dst + static_cast<size_t>(c) * rows;
            for (int r = r0; r < r1; ++r) {
                // The row address comes from mat.ptr, so the copy also holds for matrices whose
                // rows are padded or belong to a larger matrix.
                const S* s = reinterpret_cast<const S*>(mat.ptr(r)) + static_cast<size_t>(c) * np + k;
                // The converting branch serves float and int32 to double, and a double represents
                // every value of both exactly.
                if constexpr (std::is_same_v<S, D>)
                    d[r] = *s;
                else
                    d[r] = static_cast<D>(*s);
            }
        }
    }
}

// Entry p is the matrix channel that holds plane p. The copies receive only a pointer to the
// entries, so the caller keeps the vector alive until they return.
std::vector<int> channel_table(int planes, bool reorder_planes)
{
    std::vector<int> table(static_cast<size_t>(planes));
    for (int p = 0; p < planes; ++p) table[static_cast<size_t>(p)] = channel_of_plane(p, planes, reorder_planes);
    return table;
}

// Ranges are half-open and the last tile is clipped: rows 0 to 70 give tiles 0-32, 32-64 and
// 64-70. An empty range copies nothing.
template <class T, int P>
void region_to_interleaved(const void* planar, size_t plane, cv::Mat& mat, int rows, int r_begin, int r_end,
                           int c_begin, int c_end, int planes, const int* channel)
{
    const auto* src = static_cast<const unsigned char*>(planar);
    for (int r0 = r_begin; r0 < r_end; r0 += tile) {
        const int r1 = std::min(r_end, r0 + tile);
        for (int c0 = c_begin; c0 < c_end; c0 += tile)
            tile_to_interleaved<T, P>(src, plane, mat, rows, r0, r1, c0, std::min(c_end, c0 + tile), planes, channel);
    }
}

// Column tiles form the outer loop here, following the order of the planar destination.
template <class S, class D, int P>
void region_to_planar(const cv::Mat& mat, void* planar, size_t plane, int r_begin, int r_end, int c_begin, int c_end,
                      int planes, const int* channel)
{
    auto* dst = static_cast<unsigned char*>(planar);
    for (int c0 = c_begin; c0 < c_end; c0 += tile) {
        const int c1 = std::min(c_end, c0 + tile);
        for (int r0 = r_begin; r0 < r_end; r0 += tile)
            tile_to_planar<S, D, P>(mat, dst, plane, r0, std::min(r_end, r0 + tile), c0, c1, planes, channel);
    }
}

// The strips a vector path left: the bottom rows and the right columns. An image at least one
// block wide has its right columns copied by the vector path once more, over the last
// blocks' width ending at the last column (`last_columns(first)` copies columns [first, cols)
// and returns the block shape), so only the bottom rows are left to the element copy.
template <class Region, class LastColumns>
void remaining_strips(int rows, int cols, simd::Blocks blocks, Region&& region, LastColumns&& last_columns)
{
    // An empty block shape means the vector path copied nothing, so the element copy takes the
    // whole image. This must come before the divisions below.
    if (blocks.rows <= 0 || blocks.cols <= 0) return region(0, rows, 0, cols);
    int rb = rows / blocks.rows * blocks.rows;
    const int cb = cols / blocks.cols * blocks.cols;
    // cb > 0 guarantees at least one full block of width, so the first column passed on is not
    // negative. With 70 columns and blocks of 16, cb is 64 and the second pass copies columns 54
    // to 69; columns 54 to 63 are simply written again with the same values.
    if (cb < cols && cb > 0) {
        const simd::Blocks again = last_columns(cols - blocks.cols);
        // The second pass may choose another block shape or decline. Only a matching width shows
        // that the whole strip was covered; otherwise the right columns go to the element copy
        // below.
        if (again.cols == blocks.cols) {
            // The second pass may have stopped at an earlier row. With 50 rows, block heights of
            // 16 and then 32 cover 48 and 32 rows, so the element copy has to start at row 32.
            rb = std::min(rb, rows / again.rows * again.rows);
            if (rb < rows) region(rb, rows, 0, cols);
            return;
        }
    }
    if (rb < rows) region(rb, rows, 0, cols);
    // Stops at rb because the bottom strip above already spans the full width, including the
    // corner.
    if (cb < cols) region(0, rb, cb, cols);
}

template <class T, int P>
void run_to_interleaved(const void* planar, size_t plane, cv::Mat& mat, int rows, int cols, int planes,
                        const int* channel, bool reorder_planes)
{
    // Runs before any element copy, since the returned block shape decides what is left over.
    const simd::Blocks blocks =
        simd::planar_to_interleaved(planar, mat, rows, cols, plane, planes, sizeof(T), reorder_planes);
    remaining_strips(
        rows, cols, blocks,
        [&](int r0, int r1, int c0, int c1) {
            region_to_interleaved<T, P>(planar, plane, mat, rows, r0, r1, c0, c1, planes, channel);
        },
        [&](int first) {
            // colRange makes a header over the same pixels, so writes to it land in mat. The
            // planar pointer moves by first whole columns while plane stays the full plane size,
            // which shifts every plane by the same number of columns.
            cv::Mat last = mat.colRange(first, cols);
            return simd::planar_to_interleaved(static_cast<const unsigned char*>(planar) +
                                                   static_cast<size_t>(first) * static_cast<size_t>(rows) * sizeof(T),
                                               last, rows, cols - first, plane, planes, sizeof(T), reorder_planes);
        });
}

template <class S, class D, int P>
void run_to_planar(const cv::Mat& mat, void* planar, size_t plane, int planes, const int* channel,
                   bool reorder_planes)
{
    // The kernel is picked at compile time from the type pair. The same lambda serves the full
    // pass and the last-columns pass, so both use the same conversion.
    const auto vector_path = [&](const cv::Mat& part, void* to) {
        if constexpr (std::is_same_v<S, float> && std::is_same_v<D, double>)
            return simd::float_to_double_planar(part, static_cast<double*>(to), plane, reorder_planes);
        else if constexpr (std::is_same_v<S, int32_t> && std::is_same_v<D, double>)
            return simd::int_to_double_planar(part, static_cast<double*>(to), plane, reorder_planes);
        else
            return simd::interleaved_to_planar(part, to, plane, reorder_planes);
    };
    const simd::Blocks blocks = vector_path(mat, planar);
    remaining_strips(
        mat.rows, mat.cols, blocks,
        [&](int r0, int r1, int c0, int c1) {
            region_to_planar<S, D, P>(mat, planar, plane, r0, r1, c0, c1, planes, channel);
        },
        [&](int first) {
            // The offset is counted in D, the type stored in the planar block: when floats are
            // widened, a column takes 8 bytes per row there, not 4.
            return vector_path(mat.colRange(first, mat.cols),
                               static_cast<unsigned char*>(planar) +
                                   static_cast<size_t>(first) * static_cast<size_t>(mat.rows) * sizeof(D));
        });
}

// Turns the run-time plane count into a template argument. Two planes, or more than four, use the
// P = 0 instance, which gives the same result with a run-time stride.
template <class T>
void dispatch_to_interleaved(const void* planar, size_t plane, cv::Mat& mat, int rows, int cols, int planes,
                             const int* channel, bool reorder)
{
    switch (planes) {
    case 1:
        return run_to_interleaved<T, 1>(planar, plane, mat, rows, cols, planes, channel, reorder);
    case 3:
        return run_to_interleaved<T, 3>(planar, plane, mat, rows, cols, planes, channel, reorder);
    case 4:
        return run_to_interleaved<T, 4>(planar, plane, mat, rows, cols, planes, channel, reorder);
    default:
        return run_to_interleaved<T, 0>(planar, plane, mat, rows, cols, planes, channel, reorder);
    }
}

template <class S, class D>
void dispatch_to_planar(const cv::Mat& mat, void* planar, size_t plane, int planes, const int* channel, bool reorder)
{
    switch (planes) {
    case 1:
        return run_to_planar<S, D, 1>(mat, planar, plane, planes, channel, reorder);
    case 3:
        return run_to_planar<S, D, 3>(mat, planar, plane, planes, channel, reorder);
    case 4:
        return run_to_planar<S, D, 4>(mat, planar, plane, planes, channel, reorder);
    default:
        return run_to_planar<S, D, 0>(mat, planar, plane, planes, channel, reorder);
    }
}

// Widens before multiplying: 50000 x 50000 is 2.5 billion elements, more than a 32-bit int holds.
size_t whole_plane(int rows, int cols) { return static_cast<size_t>(rows) * static_cast<size_t>(cols); }

}  // namespace

// mat must already be allocated as rows x cols with the given planes and element size, because the
// element copy writes straight through its row pointers.
void planar_to_interleaved(const void* planar, cv::Mat& mat, int rows, int cols, int planes, size_t esize,
                           bool reorder_planes)
{
    const size_t plane = whole_plane(rows, cols);
    const std::vector<int> channel = channel_table(planes, reorder_planes);
    switch (esize) {
    case 1:
        return dispatch_to_interleaved<Element<1>>(planar, plane, mat, rows, cols, planes, channel.data(),
                                                   reorder_planes);
    case 2:
        return dispatch_to_interleaved<Element<2>>(planar, plane, mat, rows, cols, planes, channel.data(),
                                                   reorder_planes);
    case 4:
        return dispatch_to_interleaved<Element<4>>(planar, plane, mat, rows, cols, planes, channel.data(),
                                                   reorder_planes);
    case 8:
        return dispatch_to_interleaved<Element<8>>(planar, plane, mat, rows, cols, planes, channel.data(),
                                                   reorder_planes);
    default:
        // CV_Error throws, so an unsupported size leaves the matrix untouched.
        CV_Error(cv::Error::StsUnsupportedFormat, "unsupported element size");
    }
}

// The element is chosen by bytes per channel alone, so float and int32 matrices share the 4-byte
// copy. The planar block needs room for rows x cols x channels elements of that size.
void interleaved_to_planar(const cv::Mat& mat, void* planar, bool reorder_planes)
{
    const size_t plane = whole_plane(mat.rows, mat.cols);
    const int planes = mat.channels();
    const std::vector<int> channel = channel_table(planes, reorder_planes);
    switch (mat.elemSize1()) {
    case 1:
        return dispatch_to_planar<Element<1>, Element<1>>(mat, planar, plane, planes, channel.data(), reorder_planes);
    case 2:
        return dispatch_to_planar<Element<2>, Element<2>>(mat, planar, plane, planes, channel.data(), reorder_planes);
    case 4:
        return dispatch_to_planar<Element<4>, Element<4>>(mat, planar, plane, planes, channel.data(), reorder_planes);
    case 8:
        return dispatch_to_planar<Element<8>, Element<8>>(mat, planar, plane, planes, channel.data(), reorder_planes);
    default:
        CV_Error(cv::Error::StsUnsupportedFormat, "unsupported element size");
    }
}

// Reads the matrix as float without converting from other depths, so it must hold 32-bit floats;
// the output takes 8 bytes per element.
void interleaved_float_to_planar_double(const cv::Mat& mat, double* planar, bool reorder_planes)
{
    const int planes = mat.channels();
    const std::vector<int> channel = channel_table(planes, reorder_planes);
    // The planar block is our own malloc'd block and the matrix data is OpenCV's: both aligned.
    dispatch_to_planar<float, double>(mat, planar, whole_plane(mat.rows, mat.cols), planes, channel.data(),
                                      reorder_planes);
}

// The matrix must hold 32-bit integers, as its bytes are read as int32_t.
void interleaved_int_to_planar_double(const cv::Mat& mat, double* planar, bool reorder_planes)
{
    const int planes = mat.channels();
    const std::vector<int> channel = channel_table(planes, reorder_planes);
    dispatch_to_planar<int32_t, double>(mat, planar, whole_plane(mat.rows, mat.cols), planes, channel.data(),
                                        reorder_planes);
}

// Indices are zero-based offsets used as they come, so each must lie within the table. A count of
// zero writes nothing.
void lookup_to_double(const int32_t* index, size_t count, const double* table, double* out)
{
    // Shared by all the loops below, each carrying on where the previous one stopped.
    size_t i = 0;
#if defined(__SSE2__)
    // Streaming stores bypass the cache, so they are kept for results of at least
    // large_block_bytes. The size is computed in 64 bits so that it cannot wrap where size_t is
    // narrower.
    if (static_cast<uint64_t>(count) * sizeof(double) >= large_block_bytes) {
        // One by one up to the first 16-byte boundary of the result, then whole lines of pairs.
        for (; i < count && (reinterpret_cast<uintptr_t>(out + i) & 15) != 0; ++i) out[i] = table[index[i]];
        // Eight doubles are 64 bytes per round; up to seven elements are left for the last loop.
        for (; i + 8 <= count; i += 8) {
            const int32_t* k = index + i;
            // _mm_set_pd takes the high element first, hence k[1] before k[0]. The store requires
            // the 16-byte alignment reached above.
            _mm_stream_pd(out + i, _mm_set_pd(table[k[1]], table[k[0]]));
            _mm_stream_pd(out + i + 2, _mm_set_pd(table[k[3]], table[k[2]]));
            _mm_stream_pd(out + i + 4, _mm_set_pd(table[k[5]], table[k[4]]));
            _mm_stream_pd(out + i + 6, _mm_set_pd(table[k[7]], table[k[6]]));
        }
        // Streaming stores are weakly ordered; the fence makes them visible before any later
        // store, such as one telling another thread that the result is ready.
        _mm_sfence();
    }
#endif
    // Finishes the tail, or does all the work for small results and builds without SSE2.
    for (; i < count; ++i) out[i] = table[index[i]];
}

}  // namespace orvo
