#include "volume/volume_call.hpp"

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif
#endif

namespace orvo {

void prefault(void* block, uint64_t bytes)
{
#if defined(__linux__)
    // Large blocks come fresh from the kernel, which would otherwise trap once for every page the
    // operation first writes. One request maps them all; where the kernel does not know it, the
    // request fails and the pages are mapped on first write as usual.
    const long page_size = sysconf(_SC_PAGESIZE);
    if (page_size <= 0 || bytes < (uint64_t{1} << 22)) return;
    const uintptr_t page = static_cast<uintptr_t>(page_size);
    const uintptr_t first = (reinterpret_cast<uintptr_t>(block) + page - 1) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(page - 1);
    if (end > first) (void)madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
#else
    (void)block;
    (void)bytes;
#endif
}

}  // namespace orvo
