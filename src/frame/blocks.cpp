// The one allocation rule for result blocks and large working storage.
//
// A block of a few megabytes or more comes fresh from the kernel, and the first write to every
// 4 KiB page of it traps into the kernel: for a result of hundreds of megabytes that costs more
// than the work that fills it. The huge pages inside such blocks are advised as such, so the
// kernel (where transparent huge pages are enabled for advised regions) maps them 2 MiB at a
// time (a 400 MB block written once took 214 ms with 4 KiB faults and 62 ms advised, here). The
// advice is a hint: where the kernel ignores it the block is an ordinary block. Blocks of 32 MiB
// and more start on a cache-line boundary, so kernels that write whole lines (with non-temporal
// stores) find their lines where the block's own layout puts them. Every block is released with
// free().
#include "frame/frame.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace orvo {

namespace {

constexpr uintptr_t huge_page = uintptr_t{2} << 20;
constexpr size_t cache_line = 64;
// Blocks this large are mappings of their own in glibc's heap (its threshold for that rises to
// 32 MiB at most), where the cache-line alignment costs nothing. Smaller blocks come from the
// heap proper, which reuses a freed block of the same size for the next one at once, but not
// after an aligned allocation split it: they keep malloc's alignment.
constexpr uint64_t mapped_block_bytes = uint64_t{32} << 20;

}  // namespace

void* allocate_block(uint64_t bytes)
{
    if (bytes > SIZE_MAX) return nullptr;
    void* block = nullptr;
    if (bytes < mapped_block_bytes) {
        block = std::malloc(bytes == 0 ? 1 : static_cast<size_t>(bytes));
    } else if (posix_memalign(&block, cache_line, static_cast<size_t>(bytes)) != 0) {
        block = nullptr;
    }
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // Only the whole huge pages inside the block: the ends may share pages with other blocks.
    // The block itself is an ordinary malloc block, so a heap that recycles freed memory (as
    // glibc's does for blocks up to tens of megabytes) keeps doing so.
    if (block && bytes >= large_block_bytes) {
        const uintptr_t begin = (reinterpret_cast<uintptr_t>(block) + huge_page - 1) & ~(huge_page - 1);
        const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + static_cast<uintptr_t>(bytes)) & ~(huge_page - 1);
        if (end > begin) {
            const int saved = errno;
            (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
            errno = saved;
        }
    }
#endif
    return block;
}

namespace {

// OpenCV matrices whose data is a block of this rule, for the large matrices a call makes
// itself (its input conversion, the results it asks OpenCV to write into). OpenCV's own
// allocator takes them from the heap in 4 KiB pages, each faulted in on its first write.
class BlockAllocator final : public cv::MatAllocator {
public:
    cv::UMatData* allocate(int dims, const int* sizes, int type, void* data, size_t* step, cv::AccessFlag,
                           cv::UMatUsageFlags) const override
    {
        uint64_t total = CV_ELEM_SIZE(type);
        for (int i = dims - 1; i >= 0; --i) {
            if (step) {
                if (data && step[i] != cv::Mat::AUTO_STEP) {
                    CV_Assert(total <= step[i]);
                    total = step[i];
                } else {
                    step[i] = static_cast<size_t>(total);
                }
            }
            if (sizes[i] < 0 || !checked_mul(total, static_cast<uint64_t>(sizes[i]), &total))
                CV_Error(cv::Error::StsNoMem, "out of memory");
        }
        // The data starts on a cache line (the block itself may not, below mapped_block_bytes).
        uint64_t padded = 0;
        if (!data && __builtin_add_overflow(total, uint64_t{cache_line}, &padded))
            CV_Error(cv::Error::StsNoMem, "out of memory");
        void* block = data ? data : allocate_block(padded);
        if (!block) CV_Error(cv::Error::StsNoMem, "out of memory");
        auto* u = new cv::UMatData(this);
        u->origdata = static_cast<uchar*>(block);
        const uintptr_t start = (reinterpret_cast<uintptr_t>(block) + cache_line - 1) & ~uintptr_t{cache_line - 1};
        u->data = data ? u->origdata : reinterpret_cast<uchar*>(start);
        u->size = static_cast<size_t>(total);
        if (data) u->flags |= cv::UMatData::USER_ALLOCATED;
        return u;
    }

    bool allocate(cv::UMatData* u, cv::AccessFlag, cv::UMatUsageFlags) const override { return u != nullptr; }

    void deallocate(cv::UMatData* u) const override
    {
        if (!u) return;
        if (!(u->flags & cv::UMatData::USER_ALLOCATED)) std::free(u->origdata);
        u->origdata = nullptr;
        delete u;
    }
};

}  // namespace

void create_matrix(cv::Mat& mat, int dims, const int* sizes, int type)
{
    if (mat.type() == type && mat.dims == dims && std::equal(sizes, sizes + dims, mat.size.p)) return;
    // Never destroyed, and not on the heap: a matrix may outlive the static objects (it is released
    // at exit or later), and a heap block would be reported lost once the library is unloaded.
    alignas(BlockAllocator) static unsigned char storage[sizeof(BlockAllocator)];
    static const BlockAllocator* const allocator = new (storage) BlockAllocator;
    uint64_t bytes = static_cast<uint64_t>(CV_ELEM_SIZE(type));
    for (int i = 0; i < dims; ++i)
        if (sizes[i] < 0 || !checked_mul(bytes, static_cast<uint64_t>(sizes[i]), &bytes)) bytes = 0;
    mat.release();
    if (bytes >= large_block_bytes) mat.allocator = const_cast<BlockAllocator*>(allocator);
    mat.create(dims, sizes, type);
}

void create_matrix(cv::Mat& mat, int rows, int cols, int type)
{
    const int sizes[2] = {rows, cols};
    create_matrix(mat, 2, sizes, type);
}

}  // namespace orvo
