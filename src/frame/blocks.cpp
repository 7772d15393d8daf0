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

#include <cerrno>
#include <cstdlib>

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

}  // namespace orvo
