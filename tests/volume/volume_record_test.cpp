// The volume record's shared rules: validation, voxel reading, masks, neighbourhoods, release.
#include "volume/volume.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

// Describes the caller's block without taking it over: zero-initialising leaves owns_data at 0.
// The cast on rows makes the whole byte count a 64-bit product.
orvo_volume volume_of(void* data, int rows, int cols, int slices, int depth)
{
    orvo_volume v{};
    v.rows = rows;
    v.cols = cols;
    v.slices = slices;
    v.depth = depth;
    v.byte_count = static_cast<uint64_t>(rows) * cols * slices * orvo::element_size(depth);
    v.data = data;
    return v;
}

}  // namespace

TEST(VolumeRecord, ValidationOfEveryField)
{
    // Eight doubles are enough for one voxel of the widest type and for the 2 x 2 x 2 one-byte
    // volume used below.
    static double block[8];
    for (int depth = 0; depth <= 6; ++depth) {
        const orvo_volume v = volume_of(block, 1, 1, 1, depth);
        EXPECT_TRUE(orvo::volume_is_valid(&v)) << depth;
    }
    struct Case {
        const char* what;
        void (*spoil)(orvo_volume&);
    };
    // Each case starts from a fresh valid record, so a rejection comes from the spoiled fields
    // alone.
    const Case cases[] = {
        {"byte_count one less", [](orvo_volume& v) { v.byte_count -= 1; }},
        {"slices 0", [](orvo_volume& v) { v.slices = 0; }},
        {"rows negative", [](orvo_volume& v) { v.rows = -1; }},
        {"depth 7", [](orvo_volume& v) { v.depth = 7; }},
        {"depth -1", [](orvo_volume& v) { v.depth = -1; }},
        {"NULL data", [](orvo_volume& v) { v.data = nullptr; }},
        {"size product wrapping to the byte count",
         [](orvo_volume& v) {
             // 2^30 * 2^30 * 16 is 2^64, which wraps to 0 in 64 bits and would match the byte
             // count of 0. A plain comparison of the product would accept it.
             v.rows = 1 << 30;
             v.cols = 1 << 30;
             v.slices = 16;
             v.depth = 0;
             v.byte_count = 0;
         }},
    };
    for (const Case& c : cases) {
        orvo_volume v = volume_of(block, 2, 2, 2, 0);
        c.spoil(v);
        EXPECT_FALSE(orvo::volume_is_valid(&v)) << c.what;
    }
    EXPECT_FALSE(orvo::volume_is_valid(nullptr));
}

TEST(VolumeRecord, VoxelValuesAreReadExactlyByDepth)
{
    // The values sit at the edges of their types, where a wrong signedness shows: the byte of -1
    // would read as 255 if taken as unsigned.
    int8_t s8 = -1;
    uint16_t u16 = 0xffff;
    int32_t s32 = std::numeric_limits<int32_t>::min();
    float f = 2.5f;
    EXPECT_EQ(orvo::voxel_value(volume_of(&s8, 1, 1, 1, 1), 0), -1.0);
    EXPECT_EQ(orvo::voxel_value(volume_of(&u16, 1, 1, 1, 2), 0), 65535.0);
    EXPECT_EQ(orvo::voxel_value(volume_of(&s32, 1, 1, 1, 4), 0), -2147483648.0);
    EXPECT_EQ(orvo::voxel_value(volume_of(&f, 1, 1, 1, 5), 0), 2.5);
}

TEST(VolumeRecord, NonzeroMaskTreatsNanAsSetAndNegativeZeroAsClear)
{
    // 1e-300 is too small for a float, so a mask computed in single precision would lose it.
    double values[4] = {0.0, -0.0, std::nan(""), 1e-300};
    const std::vector<uint8_t> mask = orvo::nonzero_mask(volume_of(values, 2, 2, 1, 6));
    EXPECT_EQ(mask, (std::vector<uint8_t>{0, 0, 1, 1}));
}

TEST(VolumeRecord, NeighbourhoodsHaveTheirSizesAndOrder)
{
    auto contains = [](const std::vector<orvo::Offset>& list, int di, int dj, int dk) {
        for (const auto& o : list)
            if (o.di == di && o.dj == dj && o.dk == dk) return true;
        return false;
    };
    const auto six = orvo::neighbour_offsets(6), eighteen = orvo::neighbour_offsets(18),
               all = orvo::neighbour_offsets(26);
    // Asserted rather than expected, because the loop below indexes six entries.
    ASSERT_EQ(six.size(), 6u);
    EXPECT_EQ(eighteen.size(), 18u);
    EXPECT_EQ(all.size(), 26u);
    // dk varies slowest and di fastest, so the first three offsets point to lower linear indices
    // and the last three are their opposites in reverse order.
    const int expected[6][3] = {{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(six[static_cast<size_t>(i)].di, expected[i][0]);
        EXPECT_EQ(six[static_cast<size_t>(i)].dj, expected[i][1]);
        EXPECT_EQ(six[static_cast<size_t>(i)].dk, expected[i][2]);
    }
    // (1, 1, 0) changes two coordinates and belongs to 18; (1, 1, 1) changes three and belongs
    // only to 26.
    EXPECT_TRUE(contains(eighteen, 1, 1, 0));
    EXPECT_FALSE(contains(eighteen, 1, 1, 1));
    EXPECT_TRUE(contains(all, 1, 1, 1));
    EXPECT_FALSE(contains(all, 0, 0, 0));
    EXPECT_TRUE(orvo::neighbour_offsets(8).empty());
}

TEST(VolumeRecord, BuildersAndRelease)
{
    uint8_t voxels[24] = {};
    const orvo_volume input = volume_of(voxels, 2, 3, 4, 0);
    // The mask record is left uninitialised while doubles is zeroed, so the builder must not rely
    // on what the record held.
    orvo_volume mask, doubles{};
    ASSERT_TRUE(orvo::new_mask_volume(&mask, input));
    EXPECT_EQ(mask.depth, 0);
    EXPECT_EQ(mask.byte_count, 24u);
    EXPECT_EQ(mask.owns_data, 1);
    ASSERT_TRUE(orvo::new_double_volume(&doubles, input));
    EXPECT_EQ(doubles.depth, 6);
    // 2 x 3 x 4 gives 24 voxels, at 8 bytes for each double.
    EXPECT_EQ(doubles.byte_count, 24u * 8u);
    orvo_free_volume(&mask);
    orvo_free_volume(&doubles);
    // Release also clears the record, so the second call below finds no block to free.
    EXPECT_EQ(mask.data, nullptr);
    EXPECT_EQ(mask.rows, 0);
    orvo_free_volume(&mask);  // again: harmless
    orvo_free_volume(nullptr);

    orvo_volume borrowed = input;  // owns_data 0: the caller's block is never freed
    orvo_free_volume(&borrowed);
    // The pointer is dropped even for a borrowed block; voxels is on the stack and could not be
    // freed.
    EXPECT_EQ(borrowed.data, nullptr);
}
