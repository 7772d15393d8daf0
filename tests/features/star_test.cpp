// The library's own star detector: it locates a real object as well as SIFT does, finds blobs
// at their centres and scales, and suppresses edges.
#include "feature_support.hpp"

#include <opencv2/calib3d.hpp>

using namespace orvo_test;

namespace {

std::vector<cv::KeyPoint> star(const cv::Mat& image, int max_size = 45, int threshold = 30, int projected = 10,
                               int binarized = 8, int nonmax = 5)
{
    InputImage in = planar_from_mat(image);
    MatrixResult out;
    EXPECT_EQ(orvo_detect_star(in.get(), max_size, threshold, projected, binarized, nonmax, out.get()), 0)
        << out.message();
    EXPECT_EQ(out.rec.rows, 7);
    return out.rec.data ? keypoints_of(out.rec) : std::vector<cv::KeyPoint>();
}

std::vector<cv::Point2f> box_outline(const cv::Mat& box)
{
    const float w = static_cast<float>(box.cols), h = static_cast<float>(box.rows);
    return {{0, 0}, {w, 0}, {w, h}, {0, h}};
}

}  // namespace

// Star keypoints of box.png and of box_in_scene.png enlarged 2x, described by ORB (at octave 0)
// and matched, give a RANSAC homography that puts the box outline within a few pixels of where
// SIFT matched with the ratio test puts it.
TEST(Star, KeypointsLocateTheBoxInTheScene)
{
    const cv::Mat box = grey_of(sample_image("box.png"));
    const cv::Mat scene = grey_of(sample_image("box_in_scene.png"));
    cv::Mat enlarged;
    cv::resize(scene, enlarged, cv::Size(), 2.0, 2.0, cv::INTER_LINEAR);

    const std::vector<cv::KeyPoint> box_points = star(box), scene_points = star(enlarged);
    ASSERT_GT(box_points.size(), 50u);
    ASSERT_GT(scene_points.size(), 50u);
    for (const cv::KeyPoint& k : box_points) EXPECT_EQ(k.octave, 0);

    cv::setRNGSeed(7);
    cv::Ptr<cv::ORB> orb = cv::ORB::create();
    std::vector<cv::KeyPoint> a = box_points, b = scene_points;
    cv::Mat da, db;
    orb->compute(box, a, da);
    orb->compute(enlarged, b, db);
    std::vector<cv::DMatch> matches;
    cv::BFMatcher(cv::NORM_HAMMING, true).match(da, db, matches);
    std::vector<cv::Point2f> from, to;
    for (const cv::DMatch& m : matches) {
        from.push_back(a[static_cast<size_t>(m.queryIdx)].pt);
        to.push_back(b[static_cast<size_t>(m.trainIdx)].pt * 0.5f);
    }
    cv::Mat inliers;
    const cv::Mat h_star = cv::findHomography(from, to, cv::RANSAC, 1.5, inliers);
    ASSERT_FALSE(h_star.empty());
    EXPECT_GE(cv::countNonZero(inliers), 30);

    cv::Ptr<cv::SIFT> sift = cv::SIFT::create();
    std::vector<cv::KeyPoint> sa, sb;
    cv::Mat sda, sdb;
    sift->detectAndCompute(box, cv::noArray(), sa, sda);
    sift->detectAndCompute(scene, cv::noArray(), sb, sdb);
    std::vector<std::vector<cv::DMatch>> pairs;
    cv::BFMatcher(cv::NORM_L2).knnMatch(sda, sdb, pairs, 2);
    std::vector<cv::Point2f> sift_from, sift_to;
    for (const auto& p : pairs) {
        if (p.size() == 2 && p[0].distance < 0.75f * p[1].distance) {
            sift_from.push_back(sa[static_cast<size_t>(p[0].queryIdx)].pt);
            sift_to.push_back(sb[static_cast<size_t>(p[0].trainIdx)].pt);
        }
    }
    const cv::Mat h_sift = cv::findHomography(sift_from, sift_to, cv::RANSAC, 3.0);
    ASSERT_FALSE(h_sift.empty());

    std::vector<cv::Point2f> by_star, by_sift;
    cv::perspectiveTransform(box_outline(box), by_star, h_star);
    cv::perspectiveTransform(box_outline(box), by_sift, h_sift);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_LT(cv::norm(by_star[i] - by_sift[i]), 4.0) << "corner " << i << " star " << by_star[i] << " sift "
                                                          << by_sift[i];
}

// A bright disc gives a positive keypoint at its centre and a dark one a negative keypoint; the
// larger disc is found at a larger scale.
TEST(Star, FindsBlobsAtTheirCentresAndScales)
{
    cv::Mat image(160, 220, CV_8UC1, cv::Scalar(100));
    cv::circle(image, cv::Point(50, 60), 4, cv::Scalar(220), cv::FILLED);
    cv::circle(image, cv::Point(150, 90), 12, cv::Scalar(10), cv::FILLED);
    // Smooth blobs: the staircase corners of a hard-edged raster disc are features of their own.
    cv::GaussianBlur(image, image, cv::Size(0, 0), 1.5);
    const std::vector<cv::KeyPoint> points = star(image);
    ASSERT_EQ(points.size(), 2u);
    const cv::KeyPoint& small = points[0].pt.x < 100 ? points[0] : points[1];
    const cv::KeyPoint& large = points[0].pt.x < 100 ? points[1] : points[0];
    EXPECT_LE(cv::norm(small.pt - cv::Point2f(50, 60)), 1.0) << small.pt;
    EXPECT_LE(cv::norm(large.pt - cv::Point2f(150, 90)), 1.0) << large.pt;
    EXPECT_GT(small.response, 30.0f);
    EXPECT_LT(large.response, -30.0f);
    EXPECT_LT(small.size, large.size);
    for (const cv::KeyPoint& k : points) {
        EXPECT_EQ(k.angle, -1.0f);
        EXPECT_EQ(k.class_id, -1);
        EXPECT_LE(k.size, 45.0f);
    }
}

// A straight edge excites the filters all along it; the line thresholds remove those responses,
// which come back once the thresholds are out of reach.
TEST(Star, SuppressesEdges)
{
    cv::Mat image(120, 120, CV_8UC1, cv::Scalar(40));
    image(cv::Rect(60, 0, 60, 120)).setTo(200);
    EXPECT_TRUE(star(image).empty());
    EXPECT_FALSE(star(image, 45, 30, 1000000, 1000000).empty());
}

// The parameters steer the result: a higher threshold keeps a subset, no scale fits a
// max_size below 5, and sizes never exceed max_size.
TEST(Star, ParametersSteerTheResult)
{
    const cv::Mat image = grey_of(sample_image("graf1.png"));
    const std::vector<cv::KeyPoint> all = star(image), strong = star(image, 45, 60);
    ASSERT_GT(strong.size(), 0u);
    EXPECT_LT(strong.size(), all.size());
    for (const cv::KeyPoint& k : strong) {
        EXPECT_GE(std::fabs(k.response), 60.0f);
        const bool kept = std::any_of(all.begin(), all.end(), [&](const cv::KeyPoint& o) { return o.pt == k.pt; });
        EXPECT_TRUE(kept) << k.pt;
    }
    EXPECT_TRUE(star(image, 4).empty());
    const std::vector<cv::KeyPoint> small = star(image, 13);
    ASSERT_FALSE(small.empty());
    for (const cv::KeyPoint& k : small) EXPECT_LE(k.size, 13.0f);
}
