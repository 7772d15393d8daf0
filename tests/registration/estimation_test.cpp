// Homography and affine estimation from matched points: on the matches of two photographs
// against OpenCV called directly (its RANSAC and LMedS are seeded the same way every call, so
// the results compare bit for bit), on exact and noisy synthetic pairs against closed forms
// written here, and the checks in order.
#include "test_support.hpp"

#include <gtest/gtest.h>
#include <opencv2/calib3d.hpp>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <vector>

using namespace orvo_test;

namespace {

// Holds each set of points twice: the matrices go to OpenCV, the column-major vectors to the
// library, so both sides work on the same numbers. With N pairs, a[i] is the x of point i and a[N
// + i] its y.
struct Pairs {
    cv::Mat from, to;  // N x 2 float64
    std::vector<double> a, b;  // the same, column-major
    int n() const { return from.rows; }
};

// Walks the columns in the outer loop, so the rows (1, 2) and (3, 4) come out as 1, 3, 2, 4. The
// matrix must hold float64, since at<double> reads the elements as they lie.
std::vector<double> column_major(const cv::Mat& m)
{
    std::vector<double> data;
    for (int c = 0; c < m.cols; ++c)
        for (int r = 0; r < m.rows; ++r) data.push_back(m.at<double>(r, c));
    return data;
}

// Copying a cv::Mat shares its pixels, while the vectors are real copies. Writing into a source
// matrix after this call would therefore make the two forms disagree.
Pairs pairs_of(const cv::Mat& from, const cv::Mat& to)
{
    return Pairs{from, to, column_major(from), column_major(to)};
}

// The ratio-tested SIFT matches of the box and the box in its scene, through the library.
const Pairs& photo_pairs()
{
    // The static is filled on the first call and reused afterwards. The lambda returns a value,
    // which rules out ASSERT macros inside it, so a failing step is recorded by EXPECT and the
    // rest still runs.
    static const Pairs pairs = [] {
        InputImage box = planar_from_mat(sample_image("box.png")), scene = planar_from_mat(sample_image("box_in_scene.png"));
        MatrixResult k1, k2, matches;
        ImageResult d1, d2;
        EXPECT_EQ(orvo_detect_sift(box.get(), 0, 3, 0.04, 10.0, 1.6, k1.get()), 0);
        EXPECT_EQ(orvo_compute_sift_descriptors(box.get(), k1.get(), d1.get()), 0);
        EXPECT_EQ(orvo_detect_sift(scene.get(), 0, 3, 0.04, 10.0, 1.6, k2.get()), 0);
        EXPECT_EQ(orvo_compute_sift_descriptors(scene.get(), k2.get(), d2.get()), 0);
        EXPECT_EQ(orvo_match_knn(d1.get(), d2.get(), 2, 2, 0.8, 0, matches.get()), 0);
        // The match result has one column per match, so its column count becomes the number of
        // rows here.
        cv::Mat from(matches.rec.cols, 2, CV_64F), to(matches.rec.cols, 2, CV_64F);
        for (int j = 0; j < matches.rec.cols; ++j) {
            // A match takes 4 values, the first two being 1-based keypoint numbers; a keypoint
            // takes 7, starting with x and y. A first value of 5 gives q = 4, and the point is
            // read from data[28] and data[29].
            const int q = static_cast<int>(matches.rec.data[4 * j]) - 1, t = static_cast<int>(matches.rec.data[4 * j + 1]) - 1;
            from.at<double>(j, 0) = k1.rec.data[7 * q];
            from.at<double>(j, 1) = k1.rec.data[7 * q + 1];
            to.at<double>(j, 0) = k2.rec.data[7 * t];
            to.at<double>(j, 1) = k2.rec.data[7 * t + 1];
        }
        return pairs_of(from, to);
    }();
    return pairs;
}

// A tolerance of exactly 0 asks for equal values, anything else for closeness. The shape is
// asserted first so that no entry outside the result is read; such a failure leaves this helper
// only, and the calling test goes on.
void expect_matrix(const MatrixResult& got, const cv::Mat& want, double tolerance, const std::string& what)
{
    ASSERT_EQ(got.rec.rows, want.rows) << what;
    ASSERT_EQ(got.rec.cols, want.cols) << what;
    for (int r = 0; r < want.rows; ++r)
        for (int c = 0; c < want.cols; ++c) {
            if (tolerance == 0)
                EXPECT_EQ(got.at(r, c), want.at<double>(r, c)) << what << " (" << r << ", " << c << ")";
            else
                EXPECT_NEAR(got.at(r, c), want.at<double>(r, c), tolerance) << what << " (" << r << ", " << c << ")";
        }
}

// An empty mask stands for "every pair is used" and expects all ones. Otherwise any nonzero mask
// byte counts as 1.0, because the library reports the mask as doubles.
void expect_mask(const MatrixResult& got, const cv::Mat& mask, int n, const std::string& what)
{
    ASSERT_EQ(got.rec.rows, n) << what;
    ASSERT_EQ(got.rec.cols, 1) << what;
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(got.rec.data[i], mask.empty() ? 1.0 : (mask.at<uchar>(i) ? 1.0 : 0.0)) << what << " pair " << i;
}

}  // namespace

TEST(Estimation, PhotographMatchesAgreeWithOpenCvBitForBit)
{
    const Pairs& p = photo_pairs();
    // The inlier bounds further down say little about a handful of matches, so the test stops here
    // if the photographs gave too few.
    ASSERT_GT(p.n(), 30);
    struct Case {
        const char* what;
        int kind;  // 0 homography, 1 affine, 2 partial affine
        int method;
        double threshold;
        int iterations;
        double confidence;
    };
    // Only the RANSAC rows carry a threshold, as LMedS works without one. The all-points row
    // leaves every tuning value at 0, so it also shows that those values are not refused for
    // method 0.
    const Case cases[] = {
        {"homography, RANSAC", 0, 1, 3.0, 2000, 0.995}, {"homography, LMedS", 0, 2, 0, 2000, 0.995},
        {"homography, all points", 0, 0, 0, 0, 0},      {"affine, RANSAC", 1, 1, 3.0, 2000, 0.99},
        {"affine, LMedS", 1, 2, 0, 1500, 0.99},         {"partial affine, RANSAC", 2, 1, 2.5, 2000, 0.99},
        {"partial affine, LMedS", 2, 2, 0, 2000, 0.995},
    };
    for (const Case& c : cases) {
        MatrixResult map, inliers;
        int status;
        cv::Mat want, mask;
        // Translates the library's method number into OpenCV's constant; 0 means a plain fit to
        // all points in both. The table uses 0 for the homography only.
        const int code = c.method == 1 ? cv::RANSAC : c.method == 2 ? cv::LMEDS : 0;
        if (c.kind == 0) {
            status = orvo_estimate_homography(p.a.data(), p.n(), 2, p.b.data(), p.n(), 2, c.method, c.threshold,
                                              c.iterations, c.confidence, map.get(), inliers.get());
            want = cv::findHomography(p.from, p.to, code, c.threshold, mask, c.iterations, c.confidence);
        } else {
            status = orvo_estimate_affine(p.a.data(), p.n(), 2, p.b.data(), p.n(), 2, c.kind == 2, c.method,
                                          c.threshold, c.iterations, c.confidence, map.get(), inliers.get());
            // The affine functions take the mask before the method, unlike findHomography. The
            // refinement count is left at OpenCV's default, so exact agreement also depends on the
            // library refining in the same way.
            want = c.kind == 1 ? cv::estimateAffine2D(p.from, p.to, mask, code, c.threshold, c.iterations, c.confidence)
                               : cv::estimateAffinePartial2D(p.from, p.to, mask, code, c.threshold, c.iterations,
                                                             c.confidence);
        }
        ASSERT_EQ(status, 0) << c.what << ": " << map.message();
        EXPECT_EQ(map.message(), "");
        expect_matrix(map, want, 0, c.what);
        // Only the robust methods are held against OpenCV's mask here. The mask of the all-points
        // method is checked with known pairs in the next test.
        if (c.method != 0) {
            expect_mask(inliers, mask, p.n(), c.what);
            const int count = cv::countNonZero(mask);
            // Guards against an agreement that proves nothing, such as two empty masks or two full
            // ones. With 90 pairs the count would have to lie between 31 and 89.
            EXPECT_GT(count, p.n() / 3) << c.what;
            EXPECT_LT(count, p.n()) << c.what << ": the photograph's matches include wrong ones";
        }
    }
    // Repeatable: the same call twice gives the same bits.
    MatrixResult first, second, m1, m2;
    ASSERT_EQ(orvo_estimate_homography(p.a.data(), p.n(), 2, p.b.data(), p.n(), 2, 1, 3.0, 2000, 0.995, first.get(),
                                       m1.get()),
              0);
    ASSERT_EQ(orvo_estimate_homography(p.a.data(), p.n(), 2, p.b.data(), p.n(), 2, 1, 3.0, 2000, 0.995, second.get(),
                                       m2.get()),
              0);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(first.rec.data[i], second.rec.data[i]);
}

TEST(Estimation, KnownMapsFromExactNoisyAndCorruptedPairs)
{
    // The fixed seed repeats the same draws on every run. All distributions share this generator,
    // so adding or removing one draw changes every number after it.
    std::mt19937 gen(5);
    std::uniform_real_distribution<double> place(0, 640), noise(-0.5, 0.5), wild(-300, 300);
    // The last entry is 1, which fixes the free scale of a homography. Over the 640 by 640 square
    // the divisor 1 + 1.2e-4 x - 6e-5 y stays between about 0.96 and 1.08, so it never comes near
    // zero.
    const cv::Matx33d h(0.9, -0.12, 30, 0.08, 1.05, -12, 1.2e-4, -6e-5, 1);
    const int n = 60;
    cv::Mat from(n, 2, CV_64F), exact(n, 2, CV_64F), corrupted(n, 2, CV_64F), noisy(n, 2, CV_64F);
    std::vector<bool> outlier(n);
    for (int i = 0; i < n; ++i) {
        const cv::Vec3d x(place(gen), place(gen), 1), y = h * x;
        from.at<double>(i, 0) = x[0];
        from.at<double>(i, 1) = x[1];
        // Dividing by the third component turns the homogeneous result back into plane
        // coordinates.
        exact.at<double>(i, 0) = y[0] / y[2];
        exact.at<double>(i, 1) = y[1] / y[2];
        noisy.at<double>(i, 0) = exact.at<double>(i, 0) + noise(gen);
        noisy.at<double>(i, 1) = exact.at<double>(i, 1) + noise(gen);
        // The first three of every ten pairs are spoiled, 18 of the 60, which leaves 42 good ones.
        outlier[i] = i % 10 < 3;  // 30 % wrong pairs
        // Good pairs keep their exact position, so only the spoiled ones disagree with h. The
        // shift lies between -250 and 350 in x and between -350 and 250 in y.
        corrupted.at<double>(i, 0) = exact.at<double>(i, 0) + (outlier[i] ? wild(gen) + 50 : 0);
        corrupted.at<double>(i, 1) = exact.at<double>(i, 1) + (outlier[i] ? wild(gen) - 50 : 0);
    }
    const Pairs clean = pairs_of(from, exact), bad = pairs_of(from, corrupted);
    // The all-points fit has no defence against wrong pairs and gets the exact ones; RANSAC gets
    // the spoiled set and has to find the same map.
    for (int method : {0, 1}) {
        const Pairs& p = method == 0 ? clean : bad;
        MatrixResult map, inliers;
        ASSERT_EQ(orvo_estimate_homography(p.a.data(), n, 2, p.b.data(), n, 2, method, 2.0, 2000, 0.999, map.get(),
                                           inliers.get()),
                  0)
            << map.message();
        // The tolerance is relative for entries above 1 and absolute below: 30 may be off by 3e-5,
        // 1.2e-4 by 1e-6. The comparison needs the result scaled to a last entry of 1, like h.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(map.at(r, c), h(r, c), 1e-6 * std::max(1.0, std::fabs(h(r, c))));
        // The condition groups as (method == 0 || !outlier[i]), so method 0 expects all ones and
        // RANSAC a zero at exactly the spoiled pairs.
        for (int i = 0; i < n; ++i) EXPECT_EQ(inliers.rec.data[i], method == 0 || !outlier[i] ? 1.0 : 0.0) << i;
    }

    // Least squares affine maps against the normal equations written out: for the full map each
    // output coordinate is a 3-parameter linear fit; for the similarity the centred closed form.
    cv::Mat to_affine(n, 2, CV_64F), to_similar(n, 2, CV_64F);
    // The second map has the form (a, -b; b, a) with a = 0.8 and b = 0.6, which a similarity
    // requires; the first does not. Noise keeps either fit from being exact, so the least squares
    // solution itself is tested.
    for (int i = 0; i < n; ++i) {
        const double x = from.at<double>(i, 0), y = from.at<double>(i, 1);
        to_affine.at<double>(i, 0) = 1.1 * x - 0.2 * y + 7 + noise(gen);
        to_affine.at<double>(i, 1) = 0.3 * x + 0.9 * y - 4 + noise(gen);
        to_similar.at<double>(i, 0) = 0.8 * x - 0.6 * y + 15 + noise(gen);
        to_similar.at<double>(i, 1) = 0.6 * x + 0.8 * y - 9 + noise(gen);
    }
    // Both output coordinates are fitted on the same rows (x, y, 1), so they share one matrix of
    // sums and differ only in the right-hand side.
    cv::Matx33d ata = cv::Matx33d::zeros();
    cv::Vec3d atu(0, 0, 0), atv(0, 0, 0);
    double mx = 0, my = 0, mu = 0, mv = 0;
    for (int i = 0; i < n; ++i) {
        const cv::Vec3d row(from.at<double>(i, 0), from.at<double>(i, 1), 1);
        ata += row * row.t();
        atu += row * to_affine.at<double>(i, 0);
        atv += row * to_affine.at<double>(i, 1);
        mx += row[0] / n, my += row[1] / n, mu += to_similar.at<double>(i, 0) / n, mv += to_similar.at<double>(i, 1) / n;
    }
    const cv::Vec3d fit_u = ata.inv() * atu, fit_v = ata.inv() * atv;
    // With both point sets centred, the translation drops out and only a and b remain. A single
    // centred point (1, 0) going to (0.8, 0.6) gives sxx = 1, num_a = 0.8 and num_b = 0.6.
    double sxx = 0, num_a = 0, num_b = 0;
    for (int i = 0; i < n; ++i) {
        const double x = from.at<double>(i, 0) - mx, y = from.at<double>(i, 1) - my;
        const double u = to_similar.at<double>(i, 0) - mu, v = to_similar.at<double>(i, 1) - mv;
        sxx += x * x + y * y;
        num_a += x * u + y * v;
        num_b += x * v - y * u;
    }
    const double a = num_a / sxx, b = num_b / sxx;
    const cv::Mat want_affine = (cv::Mat_<double>(2, 3) << fit_u[0], fit_u[1], fit_u[2], fit_v[0], fit_v[1], fit_v[2]);
    // The translation is whatever carries the mean of the inputs onto the mean of the outputs once
    // a and b are applied.
    const cv::Mat want_similar = (cv::Mat_<double>(2, 3) << a, -b, mu - (a * mx - b * my), b, a, mv - (b * mx + a * my));
    for (int partial : {0, 1}) {
        const Pairs p = pairs_of(from, partial ? to_similar : to_affine);
        MatrixResult map, inliers;
        ASSERT_EQ(orvo_estimate_affine(p.a.data(), n, 2, p.b.data(), n, 2, partial, 0, 0, 0, 0, map.get(), inliers.get()), 0)
            << map.message();
        // The library and the formulas above reach the same minimum through different arithmetic,
        // hence a small tolerance instead of equality.
        expect_matrix(map, partial ? want_similar : want_affine, 1e-8, partial ? "similarity" : "affine");
        expect_mask(inliers, cv::Mat(), n, "all points");
    }
}

// Several calls break more than one rule at once; the text that comes back shows which check ran
// first.
TEST(Estimation, ChecksInOrder)
{
    std::vector<double> p(16, 1.0), q(16, 2.0);
    // Read as 8 by 2, the first eight values are x and the rest y, beginning 0, 2.5, 5, 4.5. In q
    // every point is (2, 2).
    for (int i = 0; i < 16; ++i) p[i] = i * 1.5 + (i % 3);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* expected;
        std::function<int(orvo_matrix*, orvo_matrix*)> call;
    };
    const char* four = "point inputs must be matching N-by-2 matrices with at least four rows";
    const char* three = "point inputs must be matching N-by-2 matrices with at least three rows";
    const char* two = "point inputs must be matching N-by-2 matrices with at least two rows";
    // The inner lambda copies its arguments because they are gone once h returns. Only the
    // pointers are copied, not the points, so p and q have to outlive the table.
    auto h = [&](const double* a, int n1, int c1, const double* b, int n2, int c2, int method, double t, int it, double conf) {
        return [=](orvo_matrix* o, orvo_matrix* m) { return orvo_estimate_homography(a, n1, c1, b, n2, c2, method, t, it, conf, o, m); };
    };
    // The second set takes its row count from the first and both have two columns, so these cases
    // can vary the count but not the shape.
    auto af = [&](int partial, const double* a, int n1, int method, double t, int it, double conf) {
        return [=](orvo_matrix* o, orvo_matrix* m) {
            return orvo_estimate_affine(a, n1, 2, q.data(), n1, 2, partial, method, t, it, conf, o, m);
        };
    };
    // The expected order is shape, method, threshold, iterations, confidence. Method 3 with a NaN
    // threshold must name the method. LMedS with a NaN threshold gets as far as the iterations, so
    // the threshold is checked for RANSAC only. Confidence excludes both 0 and 1. Two rows are too
    // few for the full affine map but enough for the partial one, which then fails on its method.
    // The q-to-q case passes every check and fails in the estimation, as all its points coincide.
    const std::vector<Case> cases = {
        {four, h(nullptr, 8, 2, q.data(), 8, 2, 9, 0, 0, 0)},
        {four, h(p.data(), 3, 2, q.data(), 3, 2, 9, 0, 0, 0)},
        {four, h(p.data(), 8, 2, q.data(), 7, 2, 1, 3, 10, 0.9)},
        {four, h(p.data(), 8, 3, q.data(), 8, 3, 1, 3, 10, 0.9)},
        {four, h(p.data(), 8, 2, nullptr, 8, 2, 1, 3, 10, 0.9)},
        {"unsupported estimation method", h(p.data(), 8, 2, q.data(), 8, 2, 3, nan, 0, 0)},
        {"unsupported estimation method", h(p.data(), 8, 2, q.data(), 8, 2, -1, 3, 10, 0.9)},
        {"reprojection threshold must be positive and finite", h(p.data(), 8, 2, q.data(), 8, 2, 1, 0, 0, 0)},
        {"reprojection threshold must be positive and finite", h(p.data(), 8, 2, q.data(), 8, 2, 1, nan, 10, 0.9)},
        {"maximum iterations must be between 1 and 100000", h(p.data(), 8, 2, q.data(), 8, 2, 1, 3, 0, 2)},
        {"maximum iterations must be between 1 and 100000", h(p.data(), 8, 2, q.data(), 8, 2, 2, nan, -5, 0.9)},
        {"maximum iterations must be between 1 and 100000", h(p.data(), 8, 2, q.data(), 8, 2, 1, 3, 100001, 2)},
        {"confidence must be between 0 and 1", h(p.data(), 8, 2, q.data(), 8, 2, 2, 0, 10, 1.0)},
        {"confidence must be between 0 and 1", h(p.data(), 8, 2, q.data(), 8, 2, 1, 3, 10, nan)},
        {"could not estimate a homography", h(q.data(), 8, 2, q.data(), 8, 2, 0, 0, 0, 0)},
        {three, af(0, p.data(), 2, 9, 0, 0, 0)},
        {two, af(1, p.data(), 1, 9, 0, 0, 0)},
        {"unsupported estimation method", af(1, p.data(), 2, 5, 0, 0, 0)},
        {"reprojection threshold must be positive and finite", af(0, p.data(), 8, 1, -1, 0, 0)},
        {"confidence must be between 0 and 1", af(0, p.data(), 8, 2, 0, 100, 0)},
    };
    for (const Case& c : cases) {
        MatrixResult out, inliers;
        EXPECT_EQ(c.call(out.get(), inliers.get()), -1) << c.expected;
        EXPECT_EQ(out.message(), c.expected);
        // A failed call must hand out no array in either record, although only the first one
        // carries the message.
        EXPECT_EQ(out.rec.data, nullptr) << c.expected;
        EXPECT_EQ(inliers.rec.data, nullptr) << c.expected;
    }
    MatrixResult out;
    EXPECT_EQ(orvo_estimate_homography(p.data(), 8, 2, q.data(), 8, 2, 0, 0, 0, 0, out.get(), nullptr), -1);
    EXPECT_EQ(out.rec.rows, 0x5a5a5a5a);  // nothing written
    // As the call wrote nothing, data still holds what the record started with and not an array
    // from the library. It is cleared before the record is used again and goes out of scope.
    out.rec.data = nullptr;
    // This time the map pointer is null and the record stands in the inliers position.
    EXPECT_EQ(orvo_estimate_affine(p.data(), 8, 2, q.data(), 8, 2, 0, 0, 0, 0, 0, nullptr, out.get()), -1);
}
