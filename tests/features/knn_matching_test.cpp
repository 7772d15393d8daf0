// k-nearest matching with the ratio test and the cross-check against OpenCV's BFMatcher called
// directly on the same descriptors, its 1-based indices, and its checks in order.
#include "feature_support.hpp"

#include <cmath>
#include <functional>
#include <limits>

using namespace orvo_test;

namespace {

// One photograph with room for its keypoints and descriptors. The constructor fills only the
// image; a test must run detection and then descriptor computation, in that order, before reading
// the other two members.
struct Described {
    explicit Described(const std::string& name) : image(planar_from_mat(sample_image(name))) {}
    InputImage image;
    MatrixResult keypoints;
    ImageResult descriptors;
};

// One match in the form both sides are reduced to before comparison: 1-based row indices and a
// float distance.
struct Kept {
    int query, train;
    float distance;
};

// Reads a match matrix column by column: query index, train index, a value that must be 0, and the
// distance. The zero is checked here, so a test that goes through this helper covers it too. The
// distance is narrowed to float because cv::DMatch stores a float, which lets the comparison be
// exact.
std::vector<Kept> kept_of(const orvo_matrix& m)
{
    std::vector<Kept> list;
    for (int j = 0; j < m.cols; ++j) {
        // Columns are contiguous, four doubles each, so match 2 starts at element 8.
        const double* v = m.data + static_cast<size_t>(j) * 4;
        EXPECT_EQ(v[2], 0.0);
        list.push_back({static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<float>(v[3])});
    }
    return list;
}

// What the matcher should keep, from BFMatcher::knnMatch and BFMatcher::match called here, with
// indices made 1-based.
std::vector<Kept> expected(const cv::Mat& q, const cv::Mat& t, int norm, int k, double ratio, bool cross_check)
{
    // The matcher's own cross-check stays off because OpenCV allows it only with k 1; the check is
    // done by hand below for larger k.
    cv::BFMatcher matcher(norm, false);
    std::vector<std::vector<cv::DMatch>> knn;
    matcher.knnMatch(q, t, knn, k);
    std::vector<cv::DMatch> reverse;
    // The best query row for each train row, in train order, so it can be indexed by a train
    // index.
    matcher.match(t, q, reverse);
    std::vector<Kept> out;
    auto keep = [&](const cv::DMatch& m) {
        // The roles are swapped in the reverse list: its trainIdx is a query row. If query 0 picks
        // train 5 but reverse[5] names query 2, the pair is not mutual and is dropped.
        if (cross_check && reverse[m.trainIdx].trainIdx != m.queryIdx) return;
        out.push_back({m.queryIdx + 1, m.trainIdx + 1, m.distance});
    };
    for (const auto& list : knn) {
        if (ratio > 0) {
            // With a ratio only the nearest neighbour can be kept, whatever k is. The comparison
            // is strict: at ratio 0.75, distances 60 and 80 give 60 < 60, so the match is dropped.
            // A list with a single neighbour has nothing to compare against and is dropped as
            // well.
            if (list.size() >= 2 && list[0].distance < ratio * list[1].distance) keep(list[0]);
        } else {
            // Without a ratio every neighbour faces the cross-check separately, so a second
            // neighbour can survive where the first was dropped.
            for (const cv::DMatch& m : list) keep(m);
        }
    }
    return out;
}

// Order counts as well as content. The size assertion comes first because the loop indexes both
// lists by the same position; it leaves only this helper, not the calling test.
void expect_same(const std::vector<Kept>& got, const std::vector<Kept>& want, const std::string& what)
{
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t j = 0; j < got.size(); ++j) {
        EXPECT_EQ(got[j].query, want[j].query) << what << " match " << j;
        EXPECT_EQ(got[j].train, want[j].train) << what << " match " << j;
        EXPECT_EQ(got[j].distance, want[j].distance) << what << " match " << j;
    }
}

}  // namespace

TEST(KnnMatching, MatchesBfMatcherKnnMatchWithRatioAndCrossCheck)
{
    Described box("box.png"), scene("box_in_scene.png"), graf1("graf1.png"), graf3("graf3.png");
    ASSERT_EQ(orvo_detect_sift(box.image.get(), 0, 3, 0.04, 10.0, 1.6, box.keypoints.get()), 0);
    ASSERT_EQ(orvo_compute_sift_descriptors(box.image.get(), box.keypoints.get(), box.descriptors.get()), 0);
    ASSERT_EQ(orvo_detect_sift(scene.image.get(), 0, 3, 0.04, 10.0, 1.6, scene.keypoints.get()), 0);
    ASSERT_EQ(orvo_compute_sift_descriptors(scene.image.get(), scene.keypoints.get(), scene.descriptors.get()), 0);
    for (Described* d : {&graf1, &graf3}) {
        ASSERT_EQ(orvo_detect_orb(d->image.get(), 500, 1.2, 8, 31, 0, 2, 0, 31, d->keypoints.get()), 0);
        ASSERT_EQ(orvo_compute_orb_descriptors(d->image.get(), d->keypoints.get(), d->descriptors.get()), 0);
    }

    feature_settings();
    cv::Mat sift_q, sift_t, sift_q255, sift_t255;
    // The library returns SIFT descriptors as float64, while BFMatcher works on float32 here. They
    // were widened from float, so narrowing them back loses nothing.
    box.descriptors.mat().convertTo(sift_q, CV_32F);
    scene.descriptors.mat().convertTo(sift_t, CV_32F);
    const cv::Mat orb_q = graf1.descriptors.mat(), orb_t = graf3.descriptors.mat();
    cv::Mat orb_q_float, orb_t_float;  // bytes scaled to [0, 1] for the L1 and L2 norms
    // The scale has to match the library's, since distances are compared exactly: a byte of 255
    // becomes 1.0, and unscaled bytes would give distances 255 times larger.
    orb_q.convertTo(orb_q_float, CV_32F, 1.0 / 255.0);
    orb_t.convertTo(orb_t_float, CV_32F, 1.0 / 255.0);

    // Each case names the same descriptors and norm twice: query, train and norm_type go to the
    // library call, while q, t and norm go to OpenCV. The table pairs 1 with L1, 2 with L2, 3 with
    // Hamming and 4 with Hamming2.
    struct Case {
        const char* what;
        Described *query, *train;
        int norm_type;
        const cv::Mat *q, *t;
        int norm, k;
        double ratio;
        int cross_check;
    };
    const Case cases[] = {
        {"SIFT L2, k 2, ratio 0.75", &box, &scene, 2, &sift_q, &sift_t, cv::NORM_L2, 2, 0.75, 0},
        {"SIFT L2, k 2, ratio 0.8, cross-checked", &box, &scene, 2, &sift_q, &sift_t, cv::NORM_L2, 2, 0.8, 1},
        {"SIFT L1, k 3, no ratio", &box, &scene, 1, &sift_q, &sift_t, cv::NORM_L1, 3, 0, 0},
        {"SIFT L2, k 1, cross-checked", &box, &scene, 2, &sift_q, &sift_t, cv::NORM_L2, 1, 0, 1},
        {"ORB Hamming, k 2, ratio 0.8", &graf1, &graf3, 3, &orb_q, &orb_t, cv::NORM_HAMMING, 2, 0.8, 0},
        {"ORB Hamming, k 4, no ratio, cross-checked", &graf1, &graf3, 3, &orb_q, &orb_t, cv::NORM_HAMMING, 4, 0, 1},
        {"ORB Hamming2, k 2, ratio 1", &graf1, &graf3, 4, &orb_q, &orb_t, cv::NORM_HAMMING2, 2, 1.0, 0},
        {"ORB as bytes under L2, k 2, ratio 0.9", &graf1, &graf3, 2, &orb_q_float, &orb_t_float, cv::NORM_L2, 2, 0.9, 0},
    };
    for (const Case& c : cases) {
        MatrixResult out;
        ASSERT_EQ(orvo_match_knn(c.query->descriptors.get(), c.train->descriptors.get(), c.norm_type, c.k, c.ratio,
                                 c.cross_check, out.get()),
                  0)
            << c.what << ": " << out.message();
        EXPECT_EQ(out.message(), "");
        ASSERT_EQ(out.rec.rows, 4);
        const std::vector<Kept> want = expected(*c.q, *c.t, c.norm, c.k, c.ratio, c.cross_check != 0);
        // Guards against a comparison that passes because both lists are empty or nearly so.
        ASSERT_GT(want.size(), 10u) << c.what << ": the photographs should give matches";
        expect_same(kept_of(out.rec), want, c.what);
    }

    // k 1 with the cross-check is OpenCV's own cross-checked matcher.
    std::vector<std::vector<cv::DMatch>> mutual;
    // Rows without a mutual partner contribute no match, so the lists are flattened before
    // comparing.
    cv::BFMatcher(cv::NORM_L2, true).knnMatch(sift_q, sift_t, mutual, 1);
    std::vector<Kept> want;
    for (const auto& list : mutual)
        for (const cv::DMatch& m : list) want.push_back({m.queryIdx + 1, m.trainIdx + 1, m.distance});
    MatrixResult out;
    ASSERT_EQ(orvo_match_knn(box.descriptors.get(), scene.descriptors.get(), 2, 1, 0, 1, out.get()), 0);
    expect_same(kept_of(out.rec), want, "BFMatcher with crossCheck");
}

// The matrix goes straight into orvo_draw_matches, which reads indices 1-based; the last
// query and train rows come out as the row counts.
TEST(KnnMatching, IndicesAreOneBasedAndDrawAsTheyCome)
{
    cv::Mat q = random_mat(6, 32, CV_8UC1, 3);
    cv::Mat t;
    cv::vconcat(q.rowRange(3, 6), q.rowRange(0, 3), t);  // row r of q is row (r + 3) % 6 of t
    InputImage query = planar_from_mat(q), train = planar_from_mat(t);
    MatrixResult out;
    ASSERT_EQ(orvo_match_knn(query.get(), train.get(), 3, 1, 0, 1, out.get()), 0) << out.message();
    const std::vector<Kept> got = kept_of(out.rec);
    ASSERT_EQ(got.size(), 6u);
    for (int r = 0; r < 6; ++r) {
        EXPECT_EQ(got[r].query, r + 1);
        // Row 0 of q sits at row 3 of t, giving index 4; row 3 wraps round to row 0, giving index
        // 1.
        EXPECT_EQ(got[r].train, (r + 3) % 6 + 1);
        EXPECT_EQ(got[r].distance, 0.0f);
    }
    // Keypoints for all six rows of each image; drawing takes the matrix as it is.
    MatrixResult points;
    double* p = nullptr;
    {
        points.rec.rows = 7;
        points.rec.cols = 6;
        // 42 is 7 values for 6 keypoints; calloc leaves the last three values of each column at
        // zero.
        points.rec.data = p = static_cast<double*>(std::calloc(42, sizeof(double)));
        for (int i = 0; i < 6; ++i) {
            // x runs from 4 to 19, inside the 24-pixel canvas.
            p[7 * i] = 4 + 3 * i;
            p[7 * i + 1] = 5;
            p[7 * i + 2] = 3;
            p[7 * i + 3] = -1;
        }
    }
    InputImage canvas = planar_from_mat(cv::Mat(24, 24, CV_8UC1, cv::Scalar(90)));
    ImageResult drawn;
    EXPECT_EQ(orvo_draw_matches(canvas.get(), canvas.get(), points.get(), points.get(), out.get(), drawn.get()), 0)
        << drawn.message();
    // A ratio test on a train image of one row drops every query row (no second neighbour).
    InputImage one = planar_from_mat(q.rowRange(0, 1).clone());
    MatrixResult none;
    // Dropping everything is still success: no columns, but a non-null data block.
    ASSERT_EQ(orvo_match_knn(query.get(), one.get(), 3, 2, 0.9, 0, none.get()), 0);
    EXPECT_EQ(none.rec.cols, 0);
    EXPECT_NE(none.rec.data, nullptr);
}

TEST(KnnMatching, ChecksComeInOrderWithTheirTexts)
{
    InputImage d32 = planar_from_mat(random_mat(5, 32, CV_8UC1, 1));
    InputImage d64 = planar_from_mat(random_mat(5, 64, CV_8UC1, 2));
    InputImage two = planar_from_mat(random_mat(5, 32, CV_8UC2, 3));
    InputImage s16 = planar_from_mat(random_mat(5, 32, CV_16SC1, 4));
    // NaN fails every ordered comparison, so a range check that only looks for values below 0 or
    // above 1 would let it through.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* expected;
        const orvo_image *q, *t;
        int norm, k;
        double ratio;
    };
    // Several rows break more than one rule, so the text shows which check ran first. The third
    // has two channels, k 0, norm 0 and ratio -1, yet must report k.
    const Case cases[] = {
        {"missing descriptor input", nullptr, d32.get(), 0, 0, -1},
        {"missing descriptor input", d32.get(), nullptr, 3, 2, 0.5},
        {"k must be at least 1", &two.record, d32.get(), 0, 0, -1},
        {"k must be at least 1", d32.get(), d32.get(), 3, -3, 0.5},
        {"ratio must be between 0 and 1", &two.record, d32.get(), 0, 1, -0.1},
        {"ratio must be between 0 and 1", d32.get(), d32.get(), 3, 2, 1.5},
        {"ratio must be between 0 and 1", d32.get(), d32.get(), 3, 2, nan},
        {"the ratio test needs k of at least 2", &two.record, d32.get(), 0, 1, 0.7},
        {"descriptor matrix must be single-channel", two.get(), d32.get(), 0, 2, 0.7},
        {"descriptor matrices must have the same number of columns", d32.get(), d64.get(), 0, 2, 0.7},
        {"unsupported brute-force norm type", d32.get(), d32.get(), 0, 2, 0.7},
        {"unsupported brute-force norm type", d32.get(), d32.get(), 5, 2, 0},
        {"unsupported descriptor depth for requested brute-force norm", s16.get(), s16.get(), 2, 2, 0.7},
    };
    for (const Case& c : cases) {
        MatrixResult out;
        EXPECT_EQ(orvo_match_knn(c.q, c.t, c.norm, c.k, c.ratio, 1, out.get()), -1) << c.expected;
        EXPECT_EQ(out.message(), c.expected);
        EXPECT_EQ(out.rec.data, nullptr) << c.expected;
    }
    // With no output record there is nowhere to put a message, so only the status is checked.
    EXPECT_EQ(orvo_match_knn(d32.get(), d32.get(), 3, 1, 0, 0, nullptr), -1);
}
