#include "volume/components.hpp"

#include <algorithm>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orvo {

namespace {

// Bit n of the result is set when element n of `v` is not 0 (NaN is not 0, -0.0 is), for
// n < count <= 64; the bits from count on are 0. Elements are read unaligned.
template <class T>
uint64_t nonzero_bits(const unsigned char* v, int count)
{
#if defined(__SSE2__)
    if (count == 64) {
        uint64_t zero = 0;  // bits of the elements that are 0
        for (int b = 0; b < 4; ++b) {
            const unsigned char* p = v + 16 * b * sizeof(T);
            auto load = [p](int n) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p) + n); };
            const __m128i z = _mm_setzero_si128();
            __m128i bytes;  // one byte per element: 0xff where it is 0
            if constexpr (sizeof(T) == 1) {
                bytes = _mm_cmpeq_epi8(load(0), z);
            } else if constexpr (sizeof(T) == 2) {
                bytes = _mm_packs_epi16(_mm_cmpeq_epi16(load(0), z), _mm_cmpeq_epi16(load(1), z));
            } else if constexpr (sizeof(T) == 4) {
                __m128i w[4];
                for (int n = 0; n < 4; ++n) {
                    if constexpr (std::is_same_v<T, float>)
                        w[n] = _mm_castps_si128(_mm_cmpeq_ps(_mm_castsi128_ps(load(n)), _mm_setzero_ps()));
                    else
                        w[n] = _mm_cmpeq_epi32(load(n), z);
                }
                bytes = _mm_packs_epi16(_mm_packs_epi32(w[0], w[1]), _mm_packs_epi32(w[2], w[3]));
            } else {
                uint32_t bits = 0;
                for (int n = 0; n < 8; ++n)
                    bits |= static_cast<uint32_t>(
                                _mm_movemask_pd(_mm_cmpeq_pd(_mm_castsi128_pd(load(n)), _mm_setzero_pd())))
                            << (2 * n);
                zero |= static_cast<uint64_t>(bits) << (16 * b);
                continue;
            }
            zero |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(bytes))) << (16 * b);
        }
        return ~zero;
    }
#endif
    uint64_t bits = 0;
    for (int n = 0; n < count; ++n) {
        T value;
        std::memcpy(&value, v + static_cast<size_t>(n) * sizeof(T), sizeof(T));
        bits |= static_cast<uint64_t>(value != T(0)) << n;
    }
    return bits;
}

// Number of set bits. The baseline instruction set has no instruction for it, and the library
// call the compiler makes instead costs more than these few operations.
inline uint64_t bit_count(uint64_t x)
{
#if defined(__POPCNT__)
    return static_cast<uint64_t>(__builtin_popcountll(x));
#else
    x -= (x >> 1) & 0x5555555555555555ull;
    x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
    x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0full;
    return (x * 0x0101010101010101ull) >> 56;
#endif
}

// Union-find over provisional labels 1, 2, ...: a label's parent is never above it, so every
// root is the lowest label of its set.
class Labels {
public:
    Labels() : parent_(1, 0) {}

    uint64_t fresh()
    {
        parent_.push_back(parent_.size());
        return parent_.size() - 1;
    }

    uint64_t root(uint64_t label)
    {
        while (parent_[label] != label) {
            parent_[label] = parent_[parent_[label]];  // path halving
            label = parent_[label];
        }
        return label;
    }

    // Joins the set of root `a` (0: none yet) with the set of root `b`; the joined root.
    uint64_t join(uint64_t a, uint64_t b)
    {
        if (a == 0 || a == b) return b;
        if (b < a) {
            parent_[a] = b;
            return b;
        }
        parent_[b] = a;
        return a;
    }

    // Replaces every label by its set's number: roots in increasing order get 1, 2, ...; the
    // number of sets.
    uint64_t number()
    {
        uint64_t count = 0;
        for (uint64_t l = 1; l < parent_.size(); ++l) parent_[l] = parent_[l] == l ? ++count : parent_[parent_[l]];
        return count;
    }

    uint64_t operator[](uint64_t label) const { return parent_[label]; }

private:
    std::vector<uint64_t> parent_;
};

// The runs of an earlier line still to compare with.
struct Neighbour {
    uint64_t at, end;
};

// The voxels of a block of elements of type T, 64 of a line at a time: bit n of a word is set
// when voxel i0 + n is of the kind being labelled.
template <class T>
struct LineWords {
    const unsigned char* data;
    uint64_t line_bytes;
    uint64_t flip;  // 0 for the set voxels, all ones for the unset ones

    uint64_t operator()(uint64_t line, int64_t i0, int count) const
    {
        const uint64_t bits = nonzero_bits<T>(data + line * line_bytes + static_cast<uint64_t>(i0) * sizeof(T), count);
        return (bits ^ flip) & (count == 64 ? ~uint64_t{0} : (uint64_t{1} << count) - 1);
    }
};

class Scan {
public:
    Scan(const Extents& e, int connectivity, Components& c) : e_(e), c_(c), connectivity_(connectivity) {}

    // Finds the runs and their components; `words` reads the voxels.
    template <class Words>
    void run(const Words& words)
    {
        // The runs are counted first, so that every array is allocated once at its size.
        uint64_t runs = 0, lines = 0;
        for (uint64_t l = 0; l < static_cast<uint64_t>(e_.lines()); ++l) {
            uint64_t before = 0, starts = 0;
            for (int64_t i0 = 0; i0 < e_.rows; i0 += 64) {
                const uint64_t word = words(l, i0, chunk(i0));
                starts += bit_count(word & ~((word << 1) | before));
                before = word >> 63;
            }
            runs += starts;
            lines += starts != 0;
        }
        c_.runs = Array<Run>(runs);
        c_.component = Array<uint64_t>(runs);
        c_.lines = Array<RunLine>(lines);
        for (int64_t k = 0; k < e_.slices; ++k)
            for (int64_t j = 0; j < e_.cols; ++j) line(j, k, words);
    }

    Labels& labels() { return labels_; }

private:
    int chunk(int64_t i0) const { return static_cast<int>(e_.rows - i0 < 64 ? e_.rows - i0 : 64); }

    // Finds the runs of line (j, k) and joins them with those of the earlier lines they touch.
    template <class Words>
    void line(int64_t j, int64_t k, const Words& words)
    {
        const uint64_t l = static_cast<uint64_t>(j + e_.cols * k);
        const uint64_t begin = runs_;
        Run* out = c_.runs.data();
        uint64_t before = 0;  // bit of the voxel before the current word
        int64_t start = 0;
        bool open = false;
        for (int64_t i0 = 0; i0 < e_.rows; i0 += 64) {
            const uint64_t word = words(l, i0, chunk(i0));
            uint64_t change = word ^ ((word << 1) | before);  // voxels that differ from the one before
            before = word >> 63;
            while (change) {
                const int64_t i = i0 + __builtin_ctzll(change);
                change &= change - 1;
                if (open) {
                    out[runs_].first = static_cast<int32_t>(start);
                    out[runs_].last = static_cast<int32_t>(i - 1);
                    ++runs_;
                }
                start = i;
                open = !open;
            }
        }
        if (open) {
            out[runs_].first = static_cast<int32_t>(start);
            out[runs_].last = static_cast<int32_t>(e_.rows - 1);
            ++runs_;
        }
        if (runs_ == begin) return;

        c_.lines[lines_++] = {l, begin};
        // Earlier lines that can touch line (j, k): (j - 1, k) and (j, k - 1) share a face,
        // (j - 1, k - 1) and (j + 1, k - 1) an edge. A line that is missing or holds no runs
        // is an empty stretch.
        Neighbour near[4] = {};
        const uint64_t cols = static_cast<uint64_t>(e_.cols);
        if (j > 0) add(near[0], 0, l - 1);
        if (k > 0) {
            add(near[1], 1, l - cols);
            if (connectivity_ != 6 && j > 0) add(near[2], 2, l - cols - 1);
            if (connectivity_ != 6 && j + 1 < e_.cols) add(near[3], 3, l - cols + 1);
        }
        if (connectivity_ == 6)
            join<0, 0, false>(begin, near);
        else if (connectivity_ == 18)
            join<1, 0, true>(begin, near);
        else
            join<1, 1, true>(begin, near);
    }

    // Each run of the current line takes the root of the runs it touches (joining their sets),
    // or a fresh label; the labels of the runs touched are replaced by their roots on the way.
    // Face and Edge are how far along i a run reaches into a face or an edge line (1: a
    // diagonal step connects, 0: the runs must overlap); Edges, whether edge lines connect.
    template <int Face, int Edge, bool Edges>
    void join(uint64_t begin, Neighbour* near)
    {
        const Run* runs = c_.runs.data();
        uint64_t* label = c_.component.data();
        uint64_t at0 = near[0].at, end0 = near[0].end, at1 = near[1].at, end1 = near[1].end;
        uint64_t at2 = near[2].at, end2 = near[2].end, at3 = near[3].at, end3 = near[3].end;
        for (uint64_t a = begin; a < runs_; ++a) {
            uint64_t root = 0;
            const int32_t first = runs[a].first, last = runs[a].last;
            auto visit = [&](uint64_t& at, uint64_t end, int32_t reach) {
                while (at < end && runs[at].last < first - reach) ++at;
                for (uint64_t q = at; q < end && runs[q].first <= last + reach; ++q) {
                    if (label[q] == root) continue;  // mostly so, once the labels are roots
                    const uint64_t r = labels_.root(label[q]);
                    label[q] = r;
                    root = labels_.join(root, r);
                }
            };
            visit(at0, end0, Face);
            visit(at1, end1, Face);
            if constexpr (Edges) {
                visit(at2, end2, Edge);
                visit(at3, end3, Edge);
            }
            label[a] = root ? root : labels_.fresh();
        }
    }

    // Adds line `target` to the neighbours when it holds runs; cursor `which` walks the lines
    // with runs, and the targets of one cursor only grow (it stops at the current line at the
    // latest).
    void add(Neighbour& g, int which, uint64_t target)
    {
        uint64_t& at = cursor_[which];
        while (c_.lines[at].line < target) ++at;
        if (c_.lines[at].line != target) return;
        g = {c_.lines[at].begin, c_.lines[at + 1].begin};
    }

    Extents e_;
    Components& c_;
    Labels labels_;
    int connectivity_;
    uint64_t runs_ = 0, lines_ = 0;  // runs and lines with runs found so far
    uint64_t cursor_[4] = {0, 0, 0, 0};
};

}  // namespace

Components label_runs(const void* data, int depth, const Extents& e, bool set, int connectivity)
{
    Components c;
    Scan scan(e, connectivity, c);
    with_element_type(depth, [&](auto element) {
        using T = decltype(element);
        scan.run(LineWords<T>{static_cast<const unsigned char*>(data), static_cast<uint64_t>(e.rows) * sizeof(T),
                              set ? uint64_t{0} : ~uint64_t{0}});
    });
    Labels& labels = scan.labels();
    c.count = labels.number();
    for (uint64_t r = 0; r < c.component.size(); ++r) c.component[r] = labels[c.component[r]];
    return c;
}

RunComponents find_components(const uint8_t* mask, const Extents& e, uint8_t value, int connectivity)
{
    const Components c = label_runs(mask, 0, e, value != 0, connectivity);
    RunComponents r;
    r.first.resize(c.runs.size());
    r.last.resize(c.runs.size());
    r.root.resize(c.runs.size());
    std::vector<uint64_t> first_run(c.count + 1, UINT64_MAX);
    for (uint64_t n = 0; n < c.runs.size(); ++n) {
        r.first[n] = c.runs[n].first;
        r.last[n] = c.runs[n].last;
        uint64_t& f = first_run[c.component[n]];
        if (f == UINT64_MAX) f = n;
        r.root[n] = f;
    }
    r.line_start.assign(static_cast<uint64_t>(e.lines()) + 1, 0);
    uint64_t line = 0;
    for (size_t n = 0; n < c.lines.size(); ++n) {
        while (line <= c.lines[n].line) r.line_start[line++] = c.lines[n].begin;
    }
    while (line < r.line_start.size()) r.line_start[line++] = c.runs.size();
    return r;
}

}  // namespace orvo
