// One call in a child process with a time limit and a memory cap, so that a crash, a hang or a
// runaway allocation is a test failure and never a stuck or killed test run.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace orvo_sweep {

struct Limits {
    double seconds = 30.0;                          // wall time of one call (a loaded machine too)
    uint64_t memory_bytes = uint64_t(256) << 20;    // resident growth, and the largest single block
};

// What a body returns when its own checks failed. Any other exit code but 0 is a crash: the
// sanitizers end a process with 1 after their report (a SIGSEGV included).
constexpr int checks_failed = 77;

struct ChildOutcome {
    enum Kind { finished, crashed, timed_out, over_memory } kind = finished;
    int exit_code = 0;        // finished: what the body returned (0 passed, checks_failed)
    int signal = 0;           // crashed: the signal
    double seconds = 0;       // wall time
    uint64_t peak_growth = 0; // resident memory added by the child, in bytes
    uint64_t largest_block = 0;  // largest single allocation the child made (sanitizer builds)
    std::string describe() const;
};

// Runs `body` in a forked child. The child exits with body()'s value (0 or checks_failed); the parent kills it when
// it outlives `limits.seconds` or its resident memory grows by more than `limits.memory_bytes`,
// and reports any single allocation above that size as over memory too. Under
// AddressSanitizer (which reserves terabytes of address space, so RLIMIT_AS cannot cap it) the
// resident size is watched from the parent and allocations are seen by the sanitizer's malloc
// hook; without it the child also runs under RLIMIT_AS.
ChildOutcome run_isolated(const std::function<int()>& body, const Limits& limits = Limits());

// Call once before the first child: OpenCV's thread pool must never have started in a process
// that forks (a child would wait for workers it does not have).
void prepare_for_children();

}  // namespace orvo_sweep
