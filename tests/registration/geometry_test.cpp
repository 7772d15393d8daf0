// Two-view and pose geometry on synthetic cameras whose pose and points are known.
#include "test_support.hpp"

#include <gtest/gtest.h>
#include <opencv2/calib3d.hpp>

#include <cstring>
#include <functional>
#include <vector>

using namespace orvo_test;

namespace {

// A matrix as the interface takes it: column-major doubles.
std::vector<double> column_major(const cv::Mat& m)
{
    std::vector<double> data;
    // The inner loop runs down the rows, so the camera matrix below becomes 800, 0, 0, 0, 780, 0,
    // 320, 240, 1.
    for (int c = 0; c < m.cols; ++c)
        for (int r = 0; r < m.rows; ++r) data.push_back(m.at<double>(r, c));
    return data;
}

// Random points seen by two cameras with the same intrinsics. Going by the constructor, proj1 has
// no rotation and shifts the points 4 units in depth, while proj2 applies rvec and tvec; each view
// is the exact projection through its matrix, without noise.
struct Scene {
    // The two focal lengths differ, so a mix-up of x and y cannot cancel out.
    cv::Matx33d camera{800, 0, 320, 0, 780, 240, 0, 0, 1};
    // A Rodrigues vector: its direction is the axis and its length the angle, here about 0.28
    // radians or 16 degrees.
    cv::Vec3d rvec{0.12, -0.25, 0.05};
    cv::Vec3d tvec{0.4, -0.2, 6.0};
    cv::Mat object;  // N x 3
    cv::Mat view1;   // N x 2, camera at the origin
    cv::Mat view2;   // N x 2, camera at (rvec, tvec)
    cv::Mat proj1, proj2;

    explicit Scene(int n)
    {
        // The fixed seed gives the same points to every scene of the same size, so failures
        // repeat.
        cv::RNG rng(11);
        object.create(n, 3, CV_64F);
        // Coordinates within -1 and 1 keep the depth between 3 and 5 for the first camera. In the
        // second it stays above 4, since no point is farther than about 1.73 from the origin and
        // tvec is 6 deep. The projection therefore never divides by zero.
        rng.fill(object, cv::RNG::UNIFORM, -1.0, 1.0);
        cv::Matx33d r;
        cv::Rodrigues(rvec, r);
        cv::Matx34d rt1(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 4.0);  // first camera 4 units behind the points
        cv::Matx34d rt2(r(0, 0), r(0, 1), r(0, 2), tvec[0], r(1, 0), r(1, 1), r(1, 2), tvec[1], r(2, 0), r(2, 1),
                        r(2, 2), tvec[2]);
        // Intrinsics times pose gives a 3 by 4 matrix that leads straight to pixels. The origin
        // becomes (1280, 960, 4) in the first view, which is pixel (320, 240).
        proj1 = cv::Mat(camera * rt1).clone();
        proj2 = cv::Mat(camera * rt2).clone();
        // The projection reads object, so the points must be filled in before this.
        view1 = project(proj1);
        view2 = project(proj2);
    }

    cv::Mat project(const cv::Mat& p) const
    {
        cv::Mat v(object.rows, 2, CV_64F);
        for (int i = 0; i < object.rows; ++i) {
            // The appended 1 lets the fourth column of the matrix add the translation.
            const cv::Vec4d x(object.at<double>(i, 0), object.at<double>(i, 1), object.at<double>(i, 2), 1.0);
            const cv::Vec3d y = cv::Matx34d(p) * x;
            v.at<double>(i, 0) = y[0] / y[2];
            v.at<double>(i, 1) = y[1] / y[2];
        }
        return v;
    }
};

}  // namespace

TEST(Geometry, PoseOfASyntheticCameraComesBack)
{
    const Scene scene(12);
    const std::vector<double> object = column_major(scene.object), image = column_major(scene.view2),
                              camera = column_major(cv::Mat(scene.camera));
    const std::vector<double> zeros(5, 0.0);
    // No coefficients and five zero ones must lead to the same pose. The cast gives both list
    // entries the same pointer type, without which the list has no common type; the null pointer
    // still comes with the size 1 by 5.
    for (const double* dist : {static_cast<const double*>(nullptr), zeros.data()}) {
        MatrixResult r, t;
        ASSERT_EQ(orvo_solve_pnp(object.data(), 12, 3, image.data(), 12, 2, camera.data(), 3, 3, dist, 1, 5, r.get(),
                                 t.get()),
                  0)
            << r.message();
        ASSERT_EQ(r.rec.rows, 3);
        ASSERT_EQ(r.rec.cols, 1);
        ASSERT_EQ(t.rec.rows, 3);
        ASSERT_EQ(t.rec.cols, 1);
        // The rotation vectors can be compared entry by entry because the angle is well below half
        // a turn, where one rotation has one such vector.
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(r.at(k, 0), scene.rvec[k], 1e-6);
            EXPECT_NEAR(t.at(k, 0), scene.tvec[k], 1e-6);
        }
    }
    // Distortion coefficients are used when given: a pure radial term moves the pose away.
    const std::vector<double> radial = {0.2, 0, 0, 0};
    MatrixResult r, t;
    // The coefficients go in as a 4 by 1 column here and as a 1 by 5 row above, so both
    // orientations are covered.
    ASSERT_EQ(orvo_solve_pnp(object.data(), 12, 3, image.data(), 12, 2, camera.data(), 3, 3, radial.data(), 4, 1,
                             r.get(), t.get()),
              0);
    // The two deviations are added because the solver may take up the distortion in the depth, in
    // the rotation or in both.
    EXPECT_GT(std::abs(t.at(2, 0) - scene.tvec[2]) + std::abs(r.at(0, 0) - scene.rvec[0]), 1e-3);
}

// The projections include the intrinsics, so pixels go in and points come out in the frame of the
// object. Exact views allow the tight tolerance.
TEST(Geometry, TriangulationGivesBackTheKnownPoints)
{
    const Scene scene(9);
    const std::vector<double> v1 = column_major(scene.view1), v2 = column_major(scene.view2),
                              p1 = column_major(scene.proj1), p2 = column_major(scene.proj2);
    MatrixResult out;
    ASSERT_EQ(orvo_triangulate(v1.data(), 9, 2, v2.data(), 9, 2, p1.data(), 3, 4, p2.data(), 3, 4, out.get()), 0)
        << out.message();
    // One point per row, already divided down to three coordinates.
    ASSERT_EQ(out.rec.rows, 9);
    ASSERT_EQ(out.rec.cols, 3);
    for (int i = 0; i < 9; ++i)
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(out.at(i, k), scene.object.at<double>(i, k), 1e-6) << i << "," << k;
}

// Point arrays are read column-major: for N = 3 points1 holds x1, x2, x3, y1, y2, y3.
TEST(Geometry, PointArraysAreColumnMajor)
{
    const Scene scene(3);
    // One pointer reaches all the rows because the matrix was created in a single block. It is
    // row-major: a[0], a[1] are x and y of the first point, a[2], a[3] those of the second.
    const double* a = scene.view1.ptr<double>(0);
    const double* b = scene.view2.ptr<double>(0);
    // The even positions are the x values and the odd ones the y values, so this puts all x before
    // all y.
    const double points1[] = {a[0], a[2], a[4], a[1], a[3], a[5]};
    const double points2[] = {b[0], b[2], b[4], b[1], b[3], b[5]};
    const std::vector<double> p1 = column_major(scene.proj1), p2 = column_major(scene.proj2);
    MatrixResult out;
    ASSERT_EQ(orvo_triangulate(points1, 3, 2, points2, 3, 2, p1.data(), 3, 4, p2.data(), 3, 4, out.get()), 0);
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(out.at(i, k), scene.object.at<double>(i, k), 1e-6);
    // With one point both layouts look the same; this covers the smallest count the call accepts.
    const double one1[] = {a[0], a[1]}, one2[] = {b[0], b[1]};
    MatrixResult single;
    ASSERT_EQ(orvo_triangulate(one1, 1, 2, one2, 1, 2, p1.data(), 3, 4, p2.data(), 3, 4, single.get()), 0);
    ASSERT_EQ(single.rec.rows, 1);
    EXPECT_NEAR(single.at(0, 2), scene.object.at<double>(0, 2), 1e-6);
}

TEST(Geometry, FundamentalMatrixSatisfiesTheEpipolarConstraint)
{
    // Eight pairs are the fewest the call takes; twenty give more equations than unknowns.
    for (int n : {8, 20}) {
        const Scene scene(n);
        const std::vector<double> v1 = column_major(scene.view1), v2 = column_major(scene.view2);
        MatrixResult out;
        ASSERT_EQ(orvo_estimate_fundamental(v1.data(), n, 2, v2.data(), n, 2, out.get()), 0) << out.message();
        ASSERT_EQ(out.rec.rows, 3);
        ASSERT_EQ(out.rec.cols, 3);
        cv::Matx33d f;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) f(r, c) = out.at(r, c);
        for (int i = 0; i < n; ++i) {
            const cv::Vec3d x1(scene.view1.at<double>(i, 0), scene.view1.at<double>(i, 1), 1.0);
            const cv::Vec3d x2(scene.view2.at<double>(i, 0), scene.view2.at<double>(i, 1), 1.0);
            const cv::Vec3d line = f * x1;  // epipolar line of x1 in the second view
            // Dividing by the length of the line's normal makes this a distance in pixels. It also
            // removes the free scale of the matrix: doubling f doubles both parts of the quotient.
            const double distance = std::abs(x2.dot(line)) / std::hypot(line[0], line[1]);
            EXPECT_LT(distance, 1e-3) << "n " << n << " point " << i;
        }
    }
}

// Every refusal must return -1 with its exact text and leave no data behind.
TEST(Geometry, ShapeAndCountChecksWithTheirTexts)
{
    const Scene scene(8);
    const std::vector<double> v1 = column_major(scene.view1), v2 = column_major(scene.view2),
                              obj = column_major(scene.object), cam = column_major(cv::Mat(scene.camera)),
                              p1 = column_major(scene.proj1);
    const double* x = v1.data();
    const double* y = v2.data();
    const char* fundamental = "point inputs must be matching N-by-2 matrices with at least eight rows";
    const char* pnp = "object points must be N-by-3, image points N-by-2, and camera matrix 3-by-3";
    const char* four = "at least four point correspondences are required";
    const char* tri = "points must be matching N-by-2 matrices and projections must be 3-by-4";
    struct Case {
        const char* text;
        std::function<int(orvo_matrix*)> call;
    };
    // Rows such as 8 by 3 claim 24 values where the arrays hold 16, so the shapes have to be
    // refused before any point is read. The remaining rows break the count, the agreement of the
    // two sets, a pointer or the 3 by 4 form of a projection.
    const std::vector<Case> cases = {
        {fundamental, [&](orvo_matrix* o) { return orvo_estimate_fundamental(x, 7, 2, y, 7, 2, o); }},
        {fundamental, [&](orvo_matrix* o) { return orvo_estimate_fundamental(nullptr, 8, 2, y, 8, 2, o); }},
        {fundamental, [&](orvo_matrix* o) { return orvo_estimate_fundamental(x, 8, 2, y, 8, 3, o); }},
        {fundamental, [&](orvo_matrix* o) { return orvo_estimate_fundamental(x, 8, 2, y, 9, 2, o); }},
        {fundamental, [&](orvo_matrix* o) { return orvo_estimate_fundamental(x, 8, 3, y, 8, 3, o); }},
        {tri, [&](orvo_matrix* o) { return orvo_triangulate(x, 8, 2, y, 7, 2, p1.data(), 3, 4, p1.data(), 3, 4, o); }},
        {tri, [&](orvo_matrix* o) { return orvo_triangulate(x, 8, 2, y, 8, 2, p1.data(), 4, 3, p1.data(), 3, 4, o); }},
        {tri, [&](orvo_matrix* o) { return orvo_triangulate(x, 8, 2, y, 8, 2, p1.data(), 3, 4, nullptr, 3, 4, o); }},
        {tri, [&](orvo_matrix* o) { return orvo_triangulate(x, 0, 2, y, 0, 2, p1.data(), 3, 4, p1.data(), 3, 4, o); }},
    };
    for (const Case& c : cases) {
        MatrixResult out;
        EXPECT_EQ(c.call(out.get()), -1) << c.text;
        EXPECT_EQ(out.message(), c.text);
        EXPECT_EQ(out.rec.data, nullptr);
        // A refusal with a valid record still resets its size, unlike the null-record calls
        // further down, which must leave everything as it was.
        EXPECT_EQ(out.rec.rows, 0);
    }
    struct PnpCase {
        const char* text;
        std::function<int(orvo_matrix*, orvo_matrix*)> call;
    };
    // Three points in the right shape reach the count check. A null camera matrix is reported with
    // the shape text and has none of its own.
    const std::vector<PnpCase> pnp_cases = {
        {four, [&](orvo_matrix* r, orvo_matrix* t) {
             return orvo_solve_pnp(obj.data(), 3, 3, x, 3, 2, cam.data(), 3, 3, nullptr, 0, 0, r, t);
         }},
        {pnp, [&](orvo_matrix* r, orvo_matrix* t) {  // the shape text comes before the count
             return orvo_solve_pnp(obj.data(), 3, 3, x, 3, 3, cam.data(), 3, 3, nullptr, 0, 0, r, t);
         }},
        {pnp, [&](orvo_matrix* r, orvo_matrix* t) {
             return orvo_solve_pnp(obj.data(), 8, 3, x, 7, 2, cam.data(), 3, 3, nullptr, 0, 0, r, t);
         }},
        {pnp, [&](orvo_matrix* r, orvo_matrix* t) {
             return orvo_solve_pnp(obj.data(), 8, 3, x, 8, 2, cam.data(), 3, 4, nullptr, 0, 0, r, t);
         }},
        {pnp, [&](orvo_matrix* r, orvo_matrix* t) {
             return orvo_solve_pnp(obj.data(), 8, 3, x, 8, 2, nullptr, 3, 3, nullptr, 0, 0, r, t);
         }},
    };
    for (const PnpCase& c : pnp_cases) {
        MatrixResult r, t;
        EXPECT_EQ(c.call(r.get(), t.get()), -1) << c.text;
        // The message goes into the rotation record only; the translation record stays empty in
        // both text and data.
        EXPECT_EQ(r.message(), c.text);
        EXPECT_EQ(t.message(), "");
        EXPECT_EQ(r.rec.data, nullptr);
        EXPECT_EQ(t.rec.data, nullptr);
    }
    // With either result pointer NULL nothing is written, not even into the other record.
    orvo_matrix untouched;
    // A fixed byte pattern makes a write to any field show up in the comparison below. Both calls
    // run before it, so it covers the record in either position.
    std::memset(&untouched, 0x5a, sizeof untouched);
    const orvo_matrix before = untouched;
    EXPECT_EQ(orvo_solve_pnp(obj.data(), 8, 3, x, 8, 2, cam.data(), 3, 3, nullptr, 0, 0, &untouched, nullptr), -1);
    EXPECT_EQ(orvo_solve_pnp(obj.data(), 8, 3, x, 8, 2, cam.data(), 3, 3, nullptr, 0, 0, nullptr, &untouched), -1);
    EXPECT_EQ(std::memcmp(&untouched, &before, sizeof before), 0);
    EXPECT_EQ(orvo_estimate_fundamental(x, 8, 2, y, 8, 2, nullptr), -1);
    EXPECT_EQ(orvo_triangulate(x, 8, 2, y, 8, 2, p1.data(), 3, 4, p1.data(), 3, 4, nullptr), -1);
}

// OpenCV's own refusals reach the message: five non-planar points are too few for the
// iterative solver, and an odd number of distortion coefficients is not accepted.
TEST(Geometry, OpenCvRefusalsReachTheMessage)
{
    const Scene scene(8);
    const std::vector<double> obj = column_major(scene.object), img = column_major(scene.view2),
                              cam = column_major(cv::Mat(scene.camera));
    // OpenCV takes distortion vectors of certain lengths only, starting at four, so three are
    // refused. The points and the camera are those of a solvable scene, which leaves the
    // coefficients as the only cause.
    const double three[] = {0.1, 0.0, 0.0};
    MatrixResult r, t;
    EXPECT_EQ(orvo_solve_pnp(obj.data(), 8, 3, img.data(), 8, 2, cam.data(), 3, 3, three, 1, 3, r.get(), t.get()), -1);
    // The wording belongs to OpenCV and may change with its version, so the test asks only that
    // there is some text.
    EXPECT_NE(r.message(), "");
    EXPECT_EQ(r.rec.data, nullptr);
    EXPECT_EQ(t.rec.data, nullptr);
}

// Degenerate pairs give no fundamental matrix; the call says so instead of returning one.
TEST(Geometry, DegeneratePairsGiveNoFundamentalMatrix)
{
    // Eight times the point (5, 5) in both views. The shape and count are valid, so the call gets
    // past the argument checks and fails in the estimation, which has its own text.
    const std::vector<double> same(16, 5.0);
    MatrixResult out;
    EXPECT_EQ(orvo_estimate_fundamental(same.data(), 8, 2, same.data(), 8, 2, out.get()), -1);
    EXPECT_EQ(out.message(), "OpenCV could not estimate a 3-by-3 fundamental matrix");
    EXPECT_EQ(out.rec.data, nullptr);
}
