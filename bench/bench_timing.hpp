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

#include <cstdio>
#include <vector>

namespace orvo_bench {

// The best times of two pieces of work run alternately (one warm-up each), so that a busy spell
// of the machine falls on both sides alike.
struct Pair {
    double ours, peer;
};
inline Pair best_pair(const std::function<void()>& ours, const std::function<void()>& peer, int repeats)
{
    Pair best{1e300, 1e300};
    ours();
    peer();
    for (int i = 0; i < repeats; ++i) {
        for (int side = 0; side < 2; ++side) {
            const auto& work = side == 0 ? ours : peer;
            const auto t0 = std::chrono::steady_clock::now();
            work();
            const auto t1 = std::chrono::steady_clock::now();
            double& slot = side == 0 ? best.ours : best.peer;
            slot = std::min(slot, std::chrono::duration<double, std::milli>(t1 - t0).count());
        }
    }
    return best;
}

// The best times of several pieces of work run in turn, round after round (one warm-up round),
// so that a busy spell of the machine falls on all of them alike.
inline std::vector<double> best_rounds(const std::vector<std::function<void()>>& works, int repeats)
{
    std::vector<double> best(works.size(), 1e300);
    for (const auto& work : works) work();
    for (int i = 0; i < repeats; ++i)
        for (size_t k = 0; k < works.size(); ++k) {
            const auto t0 = std::chrono::steady_clock::now();
            works[k]();
            const auto t1 = std::chrono::steady_clock::now();
            best[k] = std::min(best[k], std::chrono::duration<double, std::milli>(t1 - t0).count());
        }
    return best;
}

// One row of a side-by-side table: our time, the peer's, their ratio and the goal for it.
inline void report_row(const char* name, double ours, double peer, double goal)
{
    std::printf("%-52s library %8.2f ms   peer %8.2f ms   ratio %5.2f (goal <= %.1f)\n", name, ours, peer, ours / peer,
                goal);
}

}  // namespace orvo_bench
