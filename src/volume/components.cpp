#include "volume/components.hpp"

#include <cstring>

namespace orvo {

namespace {

uint64_t find_root(std::vector<uint64_t>& parent, uint64_t run)
{
    while (parent[run] != run) {
        parent[run] = parent[parent[run]];  // path halving
        run = parent[run];
    }
    return run;
}

// Joins the components of two runs; the root is always the lower run index.
void join(std::vector<uint64_t>& parent, uint64_t a, uint64_t b)
{
    a = find_root(parent, a);
    b = find_root(parent, b);
    if (a < b)
        parent[b] = a;
    else if (b < a)
        parent[a] = b;
}

// Joins every run of line `current` with the runs of line `other` that it touches; `reach` is 1
// when a diagonal step along i connects (runs that end next to each other), 0 when they must
// overlap.
void join_lines(RunComponents& c, std::vector<uint64_t>& parent, uint64_t current, uint64_t other, int32_t reach)
{
    uint64_t b = c.line_start[other];
    const uint64_t b_end = c.line_start[other + 1];
    for (uint64_t a = c.line_start[current]; a < c.line_start[current + 1] && b < b_end; ++a) {
        const int32_t lo = c.first[a] - reach, hi = c.last[a] + reach;
        while (b < b_end && c.last[b] < lo) ++b;
        for (uint64_t q = b; q < b_end && c.first[q] <= hi; ++q) join(parent, a, q);
    }
}

// The first position from i on (or `end`) whose byte is not `b`; eight bytes at a time where
// possible. The mask holds only 0 and 1.
int64_t skip_while(const uint8_t* v, int64_t i, int64_t end, uint8_t b)
{
    const uint64_t pattern = b ? 0x0101010101010101ull : 0;
    for (; i + 8 <= end; i += 8) {
        uint64_t word;
        std::memcpy(&word, v + i, sizeof word);
        if (word != pattern) break;
    }
    while (i < end && v[i] == b) ++i;
    return i;
}

}  // namespace

RunComponents find_components(const uint8_t* mask, const Extents& e, uint8_t value, int connectivity)
{
    RunComponents c;
    const uint64_t lines = static_cast<uint64_t>(e.lines());
    c.line_start.resize(lines + 1);
    // Count the runs first so that the run arrays are allocated once, at their final size.
    uint64_t runs = 0;
    for (uint64_t line = 0; line < lines; ++line) {
        const uint8_t* v = mask + line * static_cast<uint64_t>(e.rows);
        runs += v[0] == value;
        for (int64_t i = 1; i < e.rows; ++i) runs += (v[i] == value) & (v[i - 1] != value);
    }
    c.first.reserve(runs);
    c.last.reserve(runs);
    for (uint64_t line = 0; line < lines; ++line) {
        c.line_start[line] = c.first.size();
        const uint8_t* v = mask + line * static_cast<uint64_t>(e.rows);
        for (int64_t i = 0; i < e.rows;) {
            i = skip_while(v, i, e.rows, static_cast<uint8_t>(value ^ 1));
            if (i == e.rows) break;
            const int64_t start = i;
            i = skip_while(v, i, e.rows, value);
            c.first.push_back(static_cast<int32_t>(start));
            c.last.push_back(static_cast<int32_t>(i - 1));
        }
    }
    c.line_start[lines] = c.first.size();

    std::vector<uint64_t>& parent = c.root;
    parent.resize(c.runs());
    for (uint64_t r = 0; r < parent.size(); ++r) parent[r] = r;

    // Earlier lines that can touch line (j, k): (j - 1, k) and (j, k - 1) share a face,
    // (j - 1, k - 1) and (j + 1, k - 1) an edge.
    const int32_t face_reach = connectivity == 6 ? 0 : 1;
    const int32_t edge_reach = connectivity == 26 ? 1 : 0;
    const bool edges = connectivity != 6;
    const uint64_t cols = static_cast<uint64_t>(e.cols);
    for (int64_t k = 0; k < e.slices; ++k) {
        for (int64_t j = 0; j < e.cols; ++j) {
            const uint64_t line = static_cast<uint64_t>(j + e.cols * k);
            if (c.line_start[line] == c.line_start[line + 1]) continue;
            if (j > 0) join_lines(c, parent, line, line - 1, face_reach);
            if (k > 0) {
                join_lines(c, parent, line, line - cols, face_reach);
                if (edges && j > 0) join_lines(c, parent, line, line - cols - 1, edge_reach);
                if (edges && j + 1 < e.cols) join_lines(c, parent, line, line - cols + 1, edge_reach);
            }
        }
    }
    // Every parent has a lower index than its run, so one forward pass settles all roots.
    for (uint64_t r = 0; r < parent.size(); ++r) parent[r] = parent[parent[r]];
    return c;
}

}  // namespace orvo
