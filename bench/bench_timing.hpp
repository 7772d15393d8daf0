// Timing shared by the benchmark programs: the best of several runs after one warm-up run (which
// faults in pages and fills caches and allocators), in milliseconds.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>

namespace orvo_bench {

inline double best_ms(const std::function<void()>& work, int repeats)
{
    double best = 1e300;
    work();
    for (int i = 0; i < repeats; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        work();
        const auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    return best;
}

}  // namespace orvo_bench
