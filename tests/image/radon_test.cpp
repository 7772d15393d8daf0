// The Radon transform against the worked examples and a plain angle-by-angle reference written
// here from the definition, compared bit for bit.
#include "image/radon.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

struct RadonResult {
    orvo_radon_result rec{};
    RadonResult() { std::memset(&rec, 0x5a, sizeof rec); }
    ~RadonResult() { orvo_free_radon_result(&rec); }
    RadonResult(const RadonResult&) = delete;
    RadonResult& operator=(const RadonResult&) = delete;
    orvo_radon_result* get() { return &rec; }
    double at(int bin, int angle) const { return rec.projections[static_cast<size_t>(angle) * rec.rows + bin]; }
    std::vector<double> projections() const
    {
        return std::vector<double>(rec.projections, rec.projections + static_cast<size_t>(rec.rows) * rec.cols);
    }
};

double from_bits(uint64_t bits)
{
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// The transform as defined: one angle at a time, columns outer, rows inner, four sub-pixels in
// order, every deposit straight into the bins.
std::vector<double> reference_radon(const std::vector<double>& pixels, int rows, int cols,
                                    const std::vector<double>& angles, double degree, int* bin_count)
{
    const long x0 = (cols - 1) / 2, y0 = (rows - 1) / 2;
    const long dx = cols - x0 - 1, dy = rows - y0 - 1;
    const long half = static_cast<long>(std::ceil(std::sqrt(static_cast<double>(dx * dx + dy * dy)))) + 1;
    const long first = -half;
    const long n = 2 * half + 1;
    *bin_count = static_cast<int>(n);
    std::vector<double> out(static_cast<size_t>(n) * angles.size(), 0.0);
    for (size_t i = 0; i < angles.size(); ++i) {
        const double theta = angles[i] * degree;
        std::vector<double> xa(cols), xb(cols), ya(rows), yb(rows);
        for (int c = 0; c < cols; ++c) {
            xa[c] = (c - x0 - 0.25) * std::cos(theta);
            xb[c] = (c - x0 + 0.25) * std::cos(theta);
        }
        for (int r = 0; r < rows; ++r) {
            ya[r] = (y0 - r - 0.25) * std::sin(theta);
            yb[r] = (y0 - r + 0.25) * std::sin(theta);
        }
        double* bins = &out[i * static_cast<size_t>(n)];
        for (int c = 0; c < cols; ++c)
            for (int r = 0; r < rows; ++r) {
                const double v = pixels[static_cast<size_t>(c) * rows + r];
                if (v == 0) continue;
                const double p[4] = {xa[c] + ya[r], xb[c] + ya[r], xa[c] + yb[r], xb[c] + yb[r]};
                for (double projection : p) {
                    const double u = projection - first;
                    const long k = static_cast<long>(u);
                    if (k >= 0 && k + 1 < n) {
                        bins[k] += (1 - (u - k)) * v / 4;
                        bins[k + 1] += (u - k) * v / 4;
                    }
                }
            }
    }
    return out;
}

bool same_bits(const std::vector<double>& a, const std::vector<double>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

}  // namespace

TEST(Radon, DegreeConstantHasItsBitPattern)
{
    uint64_t bits;
    std::memcpy(&bits, &orvo::radon_degree, sizeof bits);
    EXPECT_EQ(bits, 0x3F91DF46A2529D34ull);
    EXPECT_EQ(orvo::radon_degree, 0.017453292519943278);
    EXPECT_EQ(orvo::radon_degree, 3.14159265358979 / 180);
}

TEST(Radon, SinglePixelWorkedExample)
{
    const double pixel = 4.0, angle = 0.0;
    RadonResult out;
    ASSERT_EQ(orvo_radon_transform(&pixel, 1, 1, &angle, 1, out.get()), 0) << out.rec.message;
    EXPECT_STREQ(out.rec.message, "");
    ASSERT_EQ(out.rec.rows, 3);
    ASSERT_EQ(out.rec.cols, 1);
    ASSERT_EQ(out.rec.offset_count, 3);
    EXPECT_EQ(out.projections(), (std::vector<double>{0.5, 3.0, 0.5}));
    EXPECT_EQ(std::vector<double>(out.rec.offsets, out.rec.offsets + 3), (std::vector<double>{-1, 0, 1}));
}

// x0, y0, L and n for odd, even and unequal sizes, and the offsets -L .. L.
TEST(Radon, GeometryOfTheBins)
{
    struct Case {
        int rows, cols;
        int64_t x0, y0, half;
    };
    const Case cases[] = {{1, 1, 0, 0, 1}, {3, 3, 1, 1, 3}, {4, 4, 1, 1, 4}, {2, 7, 3, 0, 5}, {10, 1, 0, 4, 6}};
    for (const Case& c : cases) {
        const orvo::RadonGeometry g = orvo::radon_geometry(c.rows, c.cols);
        EXPECT_EQ(g.x0, c.x0) << c.rows << "x" << c.cols;
        EXPECT_EQ(g.y0, c.y0) << c.rows << "x" << c.cols;
        EXPECT_EQ(g.half, c.half) << c.rows << "x" << c.cols;
        EXPECT_EQ(g.bin_count, 2 * c.half + 1);

        std::vector<double> pixels(static_cast<size_t>(c.rows) * c.cols, 1.0);
        const double angle = 30.0;
        RadonResult out;
        ASSERT_EQ(orvo_radon_transform(pixels.data(), c.rows, c.cols, &angle, 1, out.get()), 0);
        ASSERT_EQ(out.rec.rows, 2 * c.half + 1);
        ASSERT_EQ(out.rec.offset_count, out.rec.rows);
        for (int b = 0; b < out.rec.rows; ++b) EXPECT_EQ(out.rec.offsets[b], static_cast<double>(b - c.half));
    }
}

// At 90 degrees only y counts: a pixel in the top row of a 3 x 3 image (y = 1) lands around +1.
TEST(Radon, NinetyDegreesProjectsOntoY)
{
    std::vector<double> pixels(9, 0.0);
    pixels[0 * 3 + 0] = 8.0;  // row 0, column 0
    const double angle = 90.0;
    RadonResult out;
    ASSERT_EQ(orvo_radon_transform(pixels.data(), 3, 3, &angle, 1, out.get()), 0);
    ASSERT_EQ(out.rec.rows, 7);
    // bins -3..3; offset +1 is bin 4. The sub-pixels sit at y = 0.75 and 1.25 (x barely counts).
    double around_one = out.at(3, 0) + out.at(4, 0) + out.at(5, 0);
    EXPECT_NEAR(around_one, 8.0, 1e-12);
    EXPECT_NEAR(out.at(4, 0), 6.0, 1e-12);
    EXPECT_NEAR(out.at(3, 0), 1.0, 1e-12);
    EXPECT_NEAR(out.at(5, 0), 1.0, 1e-12);
}

namespace {

// Random images (zeros, negatives, a NaN, odd and even sizes) along many angles (negative ones,
// ones past 360, a non-finite one, more than one block): bit for bit the reference, and every
// finite projection sums to the image's sum.
void check_against_reference()
{
    struct Case {
        int rows, cols, angle_count;
        double zero_fraction;
        bool odd_values;
    };
    const Case cases[] = {{1, 1, 3, 0.0, false},  {5, 8, 37, 0.3, false},  {16, 9, 180, 0.5, true},
                          {33, 40, 17, 0.95, false}, {2, 3, 1, 0.0, false}, {64, 50, 180, 0.0, false}};
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> value(-50.0, 100.0), unit(0.0, 1.0), angle(-400.0, 800.0);
    for (const Case& c : cases) {
        std::vector<double> pixels(static_cast<size_t>(c.rows) * c.cols);
        for (double& p : pixels) p = unit(gen) < c.zero_fraction ? 0.0 : value(gen);
        std::vector<double> angles(c.angle_count);
        for (int i = 0; i < c.angle_count; ++i) angles[i] = i % 3 == 0 ? i : angle(gen);
        if (c.odd_values) {
            pixels[7] = std::numeric_limits<double>::quiet_NaN();
            pixels[8] = -0.0;
            pixels[9] = 1e-310;  // subnormal
            angles[5] = std::numeric_limits<double>::infinity();
        }

        int n = 0;
        const std::vector<double> expected =
            reference_radon(pixels, c.rows, c.cols, angles, from_bits(0x3F91DF46A2529D34ull), &n);
        RadonResult out;
        ASSERT_EQ(orvo_radon_transform(pixels.data(), c.rows, c.cols, angles.data(), c.angle_count, out.get()), 0);
        ASSERT_EQ(out.rec.rows, n);
        ASSERT_EQ(out.rec.cols, c.angle_count);
        EXPECT_TRUE(same_bits(out.projections(), expected)) << c.rows << "x" << c.cols;
        if (c.odd_values) continue;

        double sum = 0;
        for (double p : pixels) sum += p;
        for (int i = 0; i < c.angle_count; ++i) {
            double projection_sum = 0;
            for (int b = 0; b < n; ++b) projection_sum += out.at(b, i);
            EXPECT_NEAR(projection_sum, sum, 1e-9 * (1 + std::fabs(sum))) << "angle " << angles[i];
        }
    }
}

}  // namespace

// Both the vector path (where the processor has it) and the portable path are checked.
TEST(Radon, MatchesTheDefinitionBitForBit)
{
    for (bool portable : {false, true}) {
        orvo::radon_portable_only = portable;
        SCOPED_TRACE(portable ? "portable path" : "default path");
        check_against_reference();
    }
    orvo::radon_portable_only = false;
}

// The reference above distinguishes the degree constant: with the exact pi / 180 some bins
// differ in their last bits.
TEST(Radon, TheDegreeConstantShowsInTheResult)
{
    std::vector<double> pixels(25);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = 1.0 + static_cast<double>(i);
    std::vector<double> angles;
    for (int i = 0; i < 180; ++i) angles.push_back(i + 0.5);
    int n = 0;
    const std::vector<double> with_pi = reference_radon(pixels, 5, 5, angles, M_PI / 180, &n);
    RadonResult out;
    ASSERT_EQ(orvo_radon_transform(pixels.data(), 5, 5, angles.data(), 180, out.get()), 0);
    EXPECT_FALSE(same_bits(out.projections(), with_pi));
}

TEST(Radon, ZeroAndNanPixels)
{
    std::vector<double> zeros(12, 0.0);
    const double angles[] = {0.0, 45.0, 123.0};
    RadonResult out;
    ASSERT_EQ(orvo_radon_transform(zeros.data(), 3, 4, angles, 3, out.get()), 0);
    ASSERT_EQ(out.rec.rows, 9);  // x0 = 1, y0 = 1, dx = 2, dy = 1: L = ceil(sqrt(5)) + 1 = 4
    ASSERT_EQ(out.rec.cols, 3);
    for (double v : out.projections()) EXPECT_EQ(v, 0.0);

    // NaN is not skipped: the bins it reaches become NaN; the others stay finite.
    std::vector<double> pixels(9, 1.0);
    pixels[4] = std::numeric_limits<double>::quiet_NaN();
    RadonResult nan_out;
    ASSERT_EQ(orvo_radon_transform(pixels.data(), 3, 3, angles, 1, nan_out.get()), 0);
    EXPECT_TRUE(std::isnan(nan_out.at(3, 0)));
    EXPECT_EQ(nan_out.at(0, 0), 0.0);
    EXPECT_FALSE(std::isnan(nan_out.at(1, 0)));
}

// An angle that is not finite has no projection: its column stays zero; the others are computed.
TEST(Radon, NonFiniteAnglesDepositNothing)
{
    std::vector<double> pixels(16, 2.0);
    const double angles[] = {std::numeric_limits<double>::quiet_NaN(), 10.0, std::numeric_limits<double>::infinity()};
    RadonResult out;
    ASSERT_EQ(orvo_radon_transform(pixels.data(), 4, 4, angles, 3, out.get()), 0);
    double middle = 0;
    for (int b = 0; b < out.rec.rows; ++b) {
        EXPECT_EQ(out.at(b, 0), 0.0);
        EXPECT_EQ(out.at(b, 2), 0.0);
        middle += out.at(b, 1);
    }
    EXPECT_NEAR(middle, 32.0, 1e-12);
}

TEST(Radon, ChecksAndRelease)
{
    const double pixel = 1.0, angle = 0.0;
    EXPECT_EQ(orvo_radon_transform(&pixel, 1, 1, &angle, 1, nullptr), -1);

    struct Case {
        const double* pixels;
        int rows, cols;
        const double* angles;
        int angle_count;
        const char* expected;
    };
    const Case cases[] = {
        {nullptr, 1, 1, &angle, 1, "missing Radon transform input"},
        {&pixel, 1, 1, nullptr, 1, "missing Radon transform input"},
        {nullptr, 0, 0, nullptr, 0, "missing Radon transform input"},
        {&pixel, 0, 1, &angle, 1, "Radon transform dimensions must be positive"},
        {&pixel, 1, -1, &angle, 1, "Radon transform dimensions must be positive"},
        {&pixel, 1, 1, &angle, 0, "Radon transform dimensions must be positive"},
    };
    for (const Case& c : cases) {
        RadonResult out;
        EXPECT_EQ(orvo_radon_transform(c.pixels, c.rows, c.cols, c.angles, c.angle_count, out.get()), -1);
        EXPECT_STREQ(out.rec.message, c.expected);
        EXPECT_EQ(out.rec.projections, nullptr);
        EXPECT_EQ(out.rec.offsets, nullptr);
        EXPECT_EQ(out.rec.rows, 0);
        EXPECT_EQ(out.rec.cols, 0);
        EXPECT_EQ(out.rec.offset_count, 0);
    }

    RadonResult out;
    ASSERT_EQ(orvo_radon_transform(&pixel, 1, 1, &angle, 1, out.get()), 0);
    orvo_free_radon_result(out.get());
    EXPECT_EQ(out.rec.projections, nullptr);
    EXPECT_EQ(out.rec.offsets, nullptr);
    EXPECT_EQ(out.rec.rows, 0);
    EXPECT_EQ(out.rec.cols, 0);
    EXPECT_EQ(out.rec.offset_count, 0);
    orvo_free_radon_result(out.get());  // twice: harmless
    orvo_free_radon_result(nullptr);
    orvo_radon_result zeroed{};
    orvo_free_radon_result(&zeroed);
}

// A 1 x INT_MAX image would need 2^31 + 1 bins, more than the record can count: refused with
// "out of memory" before any pixel is read (only one is there).
TEST(Radon, UnrepresentableBinCountIsRefusedBeforeAllocating)
{
    const double pixel = 1.0, angle = 0.0;
    const orvo::RadonGeometry g = orvo::radon_geometry(1, INT_MAX);
    EXPECT_GT(g.bin_count, static_cast<int64_t>(INT_MAX));
    RadonResult out;
    EXPECT_EQ(orvo_radon_transform(&pixel, 1, INT_MAX, &angle, 1, out.get()), -1);
    EXPECT_STREQ(out.rec.message, "out of memory");
    EXPECT_EQ(out.rec.projections, nullptr);
    EXPECT_EQ(out.rec.offsets, nullptr);
    EXPECT_EQ(out.rec.rows, 0);
}
