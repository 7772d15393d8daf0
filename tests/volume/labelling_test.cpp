// The run-based labelling (and the hole filling and area opening built on the same runs) against
// the voxel-by-voxel transcription, on the cases a run-based scan can get wrong: runs that touch
// only diagonally, across the 64-voxel words the voxels are read in, chains of runs that merge
// late, volumes of one row, column or slice, all set and none set, and every element type.
#include "volume_fixtures.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <random>
#include <string>

using namespace volume_test;

namespace {

struct Span {
    int first, last, j, k;  // voxels first .. last of line (j, k)
};

std::vector<double> volume_of(Dims d, const std::vector<Span>& spans)
{
    std::vector<double> v(static_cast<size_t>(d.count()), 0.0);
    for (const Span& s : spans)
        for (int i = s.first; i <= s.last; ++i) v[static_cast<size_t>(i + int64_t{d.rows} * (s.j + int64_t{d.cols} * s.k))] = 1;
    return v;
}

std::string shape(Dims d)
{
    return std::to_string(d.rows) + "x" + std::to_string(d.cols) + "x" + std::to_string(d.slices);
}

// Labelling, filling and area opening of `v` (stored with `depth`) under every connectivity agree
// with the transcription; the label counts are returned.
std::vector<int> expect_transcription(Dims d, const std::vector<double>& v, const std::string& what, int depth = 0)
{
    InputVolume in(d, v, depth);
    std::vector<int> counts;
    for (int c : {6, 18, 26}) {
        const std::string at = what + " " + shape(d) + " connectivity " + std::to_string(c);
        int count = -1, expected = -2;
        VolumeResult l, f, a;
        EXPECT_EQ(orvo_label_volume(in.get(), c, l.get(), &count), 0) << at;
        EXPECT_EQ(l.values(), reference::label(d, v, c, &expected)) << at;
        EXPECT_EQ(count, expected) << at;
        EXPECT_EQ(orvo_fill_volume(in.get(), c, f.get()), 0) << at;
        EXPECT_EQ(f.values(), reference::fill(d, v, c)) << at;
        EXPECT_EQ(orvo_area_open_volume(in.get(), 3, c, a.get()), 0) << at;
        EXPECT_EQ(a.values(), reference::area_open(d, v, 3, c)) << at;
        counts.push_back(count);
    }
    return counts;
}

// Noise averaged over a 5 x 5 x 5 window and cut at `level`: blobs with ragged surfaces, runs of
// all lengths and components that meet late.
std::vector<double> blobs(Dims d, double level, unsigned seed)
{
    const std::vector<double> noise = random_values(d, 1000, seed);
    std::vector<double> v(noise.size(), 0.0);
    for (int k = 0; k < d.slices; ++k)
        for (int j = 0; j < d.cols; ++j)
            for (int i = 0; i < d.rows; ++i) {
                double sum = 0;
                int n = 0;
                for (int c = std::max(k - 2, 0); c <= std::min(k + 2, d.slices - 1); ++c)
                    for (int b = std::max(j - 2, 0); b <= std::min(j + 2, d.cols - 1); ++b)
                        for (int a = std::max(i - 2, 0); a <= std::min(i + 2, d.rows - 1); ++a, ++n)
                            sum += noise[static_cast<size_t>(a + int64_t{d.rows} * (b + int64_t{d.cols} * c))];
                v[static_cast<size_t>(i + int64_t{d.rows} * (j + int64_t{d.cols} * k))] = sum / n > level ? 1 : 0;
            }
    return v;
}

}  // namespace

TEST(VolumeRunLabelling, RunContactsOfEveryKindFollowTheConnectivity)
{
    struct Case {
        const char* what;
        Dims d;
        std::vector<Span> spans;
        std::vector<int> counts;  // under 6, 18, 26
    };
    const Case cases[] = {
        {"step along i into the next column", {8, 2, 1}, {{0, 2, 0, 0}, {3, 5, 1, 0}}, {2, 1, 1}},
        {"step along i into the next slice", {8, 1, 2}, {{0, 2, 0, 0}, {3, 5, 0, 1}}, {2, 1, 1}},
        {"overlap across an edge (j - 1, k - 1)", {8, 2, 2}, {{0, 2, 0, 0}, {2, 4, 1, 1}}, {2, 1, 1}},
        {"step along i across an edge (j - 1, k - 1)", {8, 2, 2}, {{0, 2, 0, 0}, {3, 5, 1, 1}}, {2, 2, 1}},
        {"overlap across an edge (j + 1, k - 1)", {8, 2, 2}, {{0, 2, 1, 0}, {2, 4, 0, 1}}, {2, 1, 1}},
        {"step along i across an edge (j + 1, k - 1)", {8, 2, 2}, {{3, 5, 1, 0}, {0, 2, 0, 1}}, {2, 2, 1}},
        {"step back along i into the next column", {8, 2, 1}, {{4, 6, 0, 0}, {1, 3, 1, 0}}, {2, 1, 1}},
        {"one voxel apart in a line, bridged from the next column", {8, 2, 1}, {{0, 2, 0, 0}, {4, 5, 0, 0}, {3, 3, 1, 0}}, {3, 1, 1}},
        {"two columns apart", {8, 3, 1}, {{0, 7, 0, 0}, {0, 7, 2, 0}}, {2, 2, 2}},
        {"step along i across a word of voxels", {130, 2, 1}, {{60, 63, 0, 0}, {64, 70, 1, 0}}, {2, 1, 1}},
        {"corner across the last word", {130, 2, 2}, {{127, 127, 0, 0}, {128, 129, 1, 1}}, {2, 2, 1}},
        {"runs spanning words, overlapping by one", {200, 2, 1}, {{0, 64, 0, 0}, {64, 199, 1, 0}}, {1, 1, 1}},
        {"one run touching four earlier lines", {9, 3, 2},
         {{6, 6, 0, 0}, {8, 8, 1, 0}, {4, 4, 2, 0}, {4, 4, 0, 1}, {5, 7, 1, 1}},
         {5, 2, 1}},
    };
    for (const Case& c : cases) EXPECT_EQ(expect_transcription(c.d, volume_of(c.d, c.spans), c.what), c.counts) << c.what;
}

TEST(VolumeRunLabelling, LateMergesKeepTheNumberingByFirstVoxel)
{
    // A comb: seven teeth along k that begin in different slices, the later teeth first in
    // memory order, joined only by a bar in the last slice; and a voxel between two teeth.
    const Dims comb{10, 14, 12};
    std::vector<Span> teeth;
    for (int t = 0; t < 7; ++t)
        for (int k = 6 - t; k < 11; ++k) teeth.push_back({3, 4, 2 * t, k});
    for (int j = 0; j < 14; ++j) teeth.push_back({3, 3, j, 11});
    teeth.push_back({8, 8, 5, 2});
    EXPECT_EQ(expect_transcription(comb, volume_of(comb, teeth), "comb"), (std::vector<int>{2, 2, 2}));

    // Two arms that meet in slice 3, the later arm (in memory order) reaching as far back; a
    // voxel between their first voxels and a component after the merge.
    const Dims d{6, 5, 5};
    const auto u = volume_of(d, {{5, 5, 0, 0}, {5, 5, 0, 1}, {5, 5, 0, 2}, {0, 0, 4, 0}, {0, 0, 4, 1}, {0, 0, 4, 2},
                                 {0, 5, 0, 3}, {0, 0, 1, 3}, {0, 0, 2, 3}, {0, 0, 3, 3}, {0, 0, 4, 3},
                                 {2, 2, 2, 0}, {3, 3, 3, 4}});
    EXPECT_EQ(expect_transcription(d, u, "two arms"), (std::vector<int>{3, 3, 3}));
    InputVolume in(d, u);
    for (int c : {6, 26}) {
        VolumeResult r;
        int count = 0;
        ASSERT_EQ(orvo_label_volume(in.get(), c, r.get(), &count), 0);
        const auto l = r.values();
        auto at = [&](int i, int j, int k) { return l[static_cast<size_t>(i + 6 * (j + 5 * k))]; };
        EXPECT_EQ(at(5, 0, 0), 1.0) << c;  // the first set voxel
        EXPECT_EQ(at(2, 2, 0), 2.0) << c;
        EXPECT_EQ(at(0, 4, 0), 1.0) << c;  // the second arm, merged three slices later
        EXPECT_EQ(at(3, 3, 4), 3.0) << c;
    }
}

TEST(VolumeRunLabelling, ThinFullEmptyAndBlobVolumesAgreeWithTheTranscription)
{
    const Dims thin[] = {{1, 40, 30}, {40, 1, 30}, {70, 30, 1}, {1, 1, 80}, {80, 1, 1}, {1, 60, 1},
                         {64, 1, 1}, {65, 2, 3}, {129, 3, 2}};
    unsigned seed = 40;
    for (const Dims& d : thin) {
        const auto none = std::vector<double>(static_cast<size_t>(d.count()), 0.0);
        const auto all = std::vector<double>(static_cast<size_t>(d.count()), 1.0);
        EXPECT_EQ(expect_transcription(d, none, "none set"), (std::vector<int>{0, 0, 0}));
        EXPECT_EQ(expect_transcription(d, all, "all set"), (std::vector<int>{1, 1, 1}));
        for (double density : {0.3, 0.7}) expect_transcription(d, random_mask(d, density, ++seed), "random");
    }
    // Blob volumes whose lines span one, two and three words of voxels.
    const Dims wide[] = {{64, 20, 12}, {100, 17, 9}, {150, 12, 10}};
    for (const Dims& d : wide)
        for (double level : {450.0, 500.0, 550.0}) expect_transcription(d, blobs(d, level, ++seed), "blobs");
}

TEST(VolumeRunLabelling, EveryElementTypeIsReadByItsValue)
{
    // Values with a zero low or high byte, negative zero, NaN and the smallest subnormals: a
    // voxel is set exactly when its value is not 0. 70 voxels a line: one whole word and a part.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<std::vector<double>> values = {
        {0, 1, 255},
        {0, -1, -128, 127},
        {0, 1, 256, 65535, 255},
        {0, -32768, 256, 1, -1},
        {0, 65536, static_cast<double>(INT_MIN), 1, 16777216, 256},
        {0, -0.0, nan, 1e-45, -3.5, 1e-40},
        {0, -0.0, nan, 4.9e-324, 1e-310, -1e300},
    };
    const Dims d{70, 4, 3};
    for (int depth = 0; depth <= 6; ++depth) {
        std::mt19937 rng(static_cast<unsigned>(depth));
        const auto& pool = values[static_cast<size_t>(depth)];
        std::vector<double> v(static_cast<size_t>(d.count()));
        for (double& x : v) x = pool[rng() % pool.size()];
        expect_transcription(d, v, "depth " + std::to_string(depth), depth);
    }
}
