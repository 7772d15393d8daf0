// Brute-force and FLANN matching of descriptor images, and match drawing with 1-based indices.
#include "feature_support.hpp"

#include <cmath>
#include <functional>

using namespace orvo_test;

namespace {

// Descriptors of a photo through the library (detector + extractor).
struct Described {
    // Only the image is filled here; keypoints and descriptors stay unset until describe_orb or
    // describe_sift runs on the object.
    explicit Described(const std::string& name) : image(planar_from_mat(sample_image(name))) {}
    InputImage image;
    MatrixResult keypoints;
    ImageResult descriptors;
};

// Detects first, then hands the same keypoint matrix to the extractor, so the two calls can't be
// swapped. The helper returns void because ASSERT_EQ leaves the function with a bare return;
// results come back through d.
void describe_orb(Described& d)
{
    ASSERT_EQ(orvo_detect_orb(d.image.get(), 500, 1.2, 8, 31, 0, 2, 0, 31, d.keypoints.get()), 0);
    ASSERT_EQ(orvo_compute_orb_descriptors(d.image.get(), d.keypoints.get(), d.descriptors.get()), 0);
}

// Same two steps as describe_orb, with the SIFT detector and extractor writing into the same
// fields, so a Described should go through just one of the two helpers.
void describe_sift(Described& d)
{
    ASSERT_EQ(orvo_detect_sift(d.image.get(), 0, 3, 0.04, 10.0, 1.6, d.keypoints.get()), 0);
    ASSERT_EQ(orvo_compute_sift_descriptors(d.image.get(), d.keypoints.get(), d.descriptors.get()), 0);
}

// Unpacks a match matrix into OpenCV's type, one match per column, in the column order of the
// matrix. The four rows hold query index, train index, image index and distance. Indices are taken
// as stored, with no 1-based correction, and a matrix with no columns gives an empty list.
std::vector<cv::DMatch> matches_of(const orvo_matrix& m)
{
    std::vector<cv::DMatch> list;
    for (int j = 0; j < m.cols; ++j) {
        // Storage is column by column with four doubles each, so match 2 starts at data[8]. The
        // cast makes the product size_t rather than int.
        const double* v = m.data + static_cast<size_t>(j) * 4;
        list.emplace_back(static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]),
                          static_cast<float>(v[3]));
    }
    return list;
}

InputImage descriptor_image(const cv::Mat& m) { return planar_from_mat(m); }

}  // namespace

// Matching descriptors against themselves pairs every row with itself at distance 0 (or with
// an identical row), under every norm that suits them and through FLANN.
TEST(Matching, SelfMatchesAreTheIdentityAtDistanceZero)
{
    Described orb("graf1.png"), sift("box.png");
    describe_orb(orb);
    describe_sift(sift);
    struct Case {
        const char* name;
        // A pointer, so that several cases share one set of descriptors instead of detecting again
        // for each matcher.
        Described* d;
        std::function<int(const orvo_image*, orvo_matrix*)> match;
    };
    // Each lambda passes the same image as query and train. Norm 1 is L1, 2 is L2 and 3 is
    // Hamming.
    const std::vector<Case> cases = {
        {"ORB Hamming", &orb, [](const orvo_image* x, orvo_matrix* o) { return orvo_match_bruteforce(x, x, 3, o); }},
        {"ORB L2", &orb, [](const orvo_image* x, orvo_matrix* o) { return orvo_match_bruteforce(x, x, 2, o); }},
        {"SIFT L1", &sift, [](const orvo_image* x, orvo_matrix* o) { return orvo_match_bruteforce(x, x, 1, o); }},
        {"SIFT L2", &sift, [](const orvo_image* x, orvo_matrix* o) { return orvo_match_bruteforce(x, x, 2, o); }},
        {"SIFT FLANN", &sift, [](const orvo_image* x, orvo_matrix* o) { return orvo_match_flann(x, x, o); }},
        {"ORB FLANN", &orb, [](const orvo_image* x, orvo_matrix* o) { return orvo_match_flann(x, x, o); }},
    };
    for (const Case& c : cases) {
        // FLANN's index building is randomised. Reseeding for each case keeps its outcome
        // independent of which cases ran before it.
        cv::setRNGSeed(3);
        MatrixResult out;
        ASSERT_EQ(c.match(c.d->descriptors.get(), out.get()), 0) << c.name << ": " << out.message();
        ASSERT_EQ(out.rec.rows, 4);
        // Each descriptor row is one query and gets exactly one match, so the column count must
        // equal the descriptor row count.
        ASSERT_EQ(out.rec.cols, c.d->descriptors.rec.rows) << c.name;
        const cv::Mat rows = c.d->descriptors.mat();
        for (const cv::DMatch& m : matches_of(out.rec)) {
            EXPECT_EQ(m.distance, 0.0f) << c.name << " query " << m.queryIdx;
            EXPECT_EQ(m.imgIdx, 0);
            // When two rows hold the same descriptor, either one is a correct nearest neighbour at
            // distance 0. A maximum norm of 0 between the rows proves that they are equal in every
            // element.
            if (m.trainIdx != m.queryIdx) {
                EXPECT_EQ(cv::norm(rows.row(m.queryIdx), rows.row(m.trainIdx), cv::NORM_INF), 0.0) << c.name;
            }
        }
        int identical = 0;
        for (const cv::DMatch& m : matches_of(out.rec)) identical += m.trainIdx == m.queryIdx;
        // Without this floor, a matcher that paired everything with duplicates would pass.
        // Multiplying before dividing keeps the percentage in integers: 500 matches need 475
        // identical, and 37 need 35.
        EXPECT_GE(identical, out.rec.cols * 95 / 100) << c.name;
    }
}

// Between two photos of one object the brute-force matches equal OpenCV's on the same
// descriptors, and FLANN's approximate search agrees with brute force on most queries.
TEST(Matching, BruteForceMatchesOpenCvAndFlannAgreesWithIt)
{
    Described box("box.png"), scene("box_in_scene.png");
    describe_sift(box);
    describe_sift(scene);
    MatrixResult brute, flann;
    ASSERT_EQ(orvo_match_bruteforce(box.descriptors.get(), scene.descriptors.get(), 2, brute.get()), 0);
    // Fixes the random state before FLANN builds its index, so that the agreement counts below can
    // be repeated.
    cv::setRNGSeed(11);
    ASSERT_EQ(orvo_match_flann(box.descriptors.get(), scene.descriptors.get(), flann.get()), 0) << flann.message();

    feature_settings();
    cv::Mat q, t;
    // No scale factor is given, so the reference distances are in the descriptors' own units. The
    // exact distance comparison below therefore also checks that the library did not rescale them.
    box.descriptors.mat().convertTo(q, CV_32F);
    scene.descriptors.mat().convertTo(t, CV_32F);
    std::vector<cv::DMatch> expected;
    // With cross-checking off, OpenCV returns one match for each query, in query order. The loop
    // below relies on that when it uses j both as list position and as query index.
    cv::BFMatcher(cv::NORM_L2, false).match(q, t, expected);
    const std::vector<cv::DMatch> got = matches_of(brute.rec), approximate = matches_of(flann.rec);
    // These sizes are asserted rather than expected because the loop indexes all the lists with
    // the same j.
    ASSERT_EQ(got.size(), expected.size());
    ASSERT_EQ(approximate.size(), expected.size());
    // Distinctive queries (best distance under 0.75 of the second best) are the matches that
    // count; an approximate search should find nearly all of those.
    std::vector<std::vector<cv::DMatch>> two_best;
    // Asking for two neighbours gives each query a best and a second-best distance; the ratio
    // below reads both entries.
    cv::BFMatcher(cv::NORM_L2, false).knnMatch(q, t, two_best, 2);
    size_t agree = 0, distinctive = 0, distinctive_agree = 0;
    for (size_t j = 0; j < got.size(); ++j) {
        EXPECT_EQ(got[j].queryIdx, static_cast<int>(j));
        EXPECT_EQ(got[j].trainIdx, expected[j].trainIdx);
        EXPECT_EQ(got[j].distance, expected[j].distance);
        EXPECT_EQ(approximate[j].queryIdx, static_cast<int>(j));
        // Only the chosen train row is compared, since an approximate search may settle on a
        // different neighbour.
        const bool same = approximate[j].trainIdx == got[j].trainIdx;
        agree += same;
        // With a second-best distance of 200 the limit is 150, so a best of 140 counts as
        // distinctive and 160 does not.
        if (two_best[j][0].distance < 0.75f * two_best[j][1].distance) {
            ++distinctive;
            distinctive_agree += same;
        }
    }
    // At least half of all queries must agree, ambiguous ones included; the doubling avoids an
    // integer division.
    EXPECT_GE(agree * 2, got.size()) << agree << " of " << got.size();
    // Guards the next check, which would hold trivially as 0 >= 0 if no query were distinctive.
    ASSERT_GE(distinctive, 20u);
    // Nine in ten must agree: 20 distinctive queries need 18, since 18 * 10 equals 20 * 9.
    EXPECT_GE(distinctive_agree * 10, distinctive * 9) << distinctive_agree << " of " << distinctive;
}

// The conversions each norm applies: bytes scaled to [0, 1] for L1 and L2, floats scaled by 255
// and clipped for the Hamming norms, FLANN on raw byte values.
TEST(Matching, DescriptorsAreConvertedForTheNorm)
{
    const cv::Mat bytes_q = (cv::Mat_<uint8_t>(1, 4) << 0, 0, 0, 0);
    // The values fill the matrix row by row, giving (255, 0, 0, 51) and (3, 0, 0, 0). From the
    // zero query, the scaled L1 distances are 306 / 255 = 1.2 and 3 / 255, about 0.012, so row 1
    // wins. FLANN also picks row 1, but its distance on raw bytes is above 1.
    const cv::Mat bytes_t = (cv::Mat_<uint8_t>(2, 4) << 255, 0, 0, 51, 3, 0, 0, 0);
    InputImage bq = descriptor_image(bytes_q), bt = descriptor_image(bytes_t);
    MatrixResult l1, flann;
    ASSERT_EQ(orvo_match_bruteforce(bq.get(), bt.get(), 1, l1.get()), 0);
    ASSERT_EQ(l1.rec.cols, 1);
    EXPECT_EQ(l1.at(1, 0), 1.0);
    EXPECT_NEAR(l1.at(3, 0), 3.0 / 255.0, 1e-6);
    ASSERT_EQ(orvo_match_flann(bq.get(), bt.get(), flann.get()), 0);
    EXPECT_EQ(flann.at(1, 0), 1.0);
    EXPECT_GT(flann.at(3, 0), 1.0);  // byte values, not rescaled

    // float64 under Hamming, scaled by 255 and clipped: the query (0.5, 2.0) becomes (128, 255),
    // train row 0 (-1, 1) becomes (0, 255) (1 bit away) and row 1 (0.5, 0) becomes (128, 0)
    // (8 bits away). Without the scaling row 1 would be the nearer.
    const cv::Mat floats_q = (cv::Mat_<double>(1, 2) << 0.5, 2.0);
    // 0.5 * 255 is 127.5, which rounds to the even 128. Unscaled, 0.5 would round to 0: the query
    // would be (0, 2), two bits from row 0 as (0, 1) and one bit from row 1 as (0, 0), so the
    // expected train index 0 tells the two behaviours apart.
    const cv::Mat floats_t = (cv::Mat_<double>(2, 2) << -1.0, 1.0, 0.5, 0.0);
    InputImage fq = descriptor_image(floats_q), ft = descriptor_image(floats_t);
    MatrixResult hamming;
    ASSERT_EQ(orvo_match_bruteforce(fq.get(), ft.get(), 3, hamming.get()), 0);
    ASSERT_EQ(hamming.rec.cols, 1);
    EXPECT_EQ(hamming.at(0, 0), 0.0);
    EXPECT_EQ(hamming.at(1, 0), 0.0);
    EXPECT_EQ(hamming.at(2, 0), 0.0);
    EXPECT_EQ(hamming.at(3, 0), 1.0);
}

// Builds a table of failing calls, each paired with its exact message, then runs them all in one
// loop. The lambdas capture the images by reference, so the images must stay alive until that loop
// ends.
TEST(Matching, ChecksComeInOrderWithTheirTexts)
{
    InputImage d32 = descriptor_image(random_mat(5, 32, CV_8UC1, 1));
    InputImage d64 = descriptor_image(random_mat(5, 64, CV_8UC1, 2));
    // Same rows and columns as d32, so the channel count is the only thing that can be rejected.
    InputImage two = descriptor_image(random_mat(5, 32, CV_8UC2, 3));
    // This and s32 match d32 in size and channels, which lets the calls get past the earlier
    // checks and reach the one on depth.
    InputImage s16 = descriptor_image(random_mat(5, 32, CV_16SC1, 4));
    InputImage s32 = descriptor_image(random_mat(5, 32, CV_32SC1, 5));
    // The empty descriptor image of an extractor (1 x 0) is not a valid input.
    unsigned char zero = 0;
    orvo_image empty{};
    empty.rows = 1;
    empty.channels = 1;
    // With a non-null data pointer and a nonzero byte count, the width left at 0 is what makes
    // this record invalid.
    empty.byte_count = 1;
    empty.data = &zero;

    struct Case {
        const char* expected;
        std::function<int(orvo_matrix*)> call;
    };
    std::vector<Case> cases;
    using Match = std::function<int(const orvo_image*, const orvo_image*, orvo_matrix*)>;
    const std::vector<std::pair<const char*, Match>> matchers = {
        {"brute", [](const orvo_image* a, const orvo_image* b, orvo_matrix* o) { return orvo_match_bruteforce(a, b, 3, o); }},
        {"flann", [](const orvo_image* a, const orvo_image* b, orvo_matrix* o) { return orvo_match_flann(a, b, o); }},
    };
    // The copy into m is needed because a structured binding can't be captured directly before
    // C++20.
    for (const auto& [name, match] : matchers) {
        cases.push_back({"missing descriptor input", [&, m = match](orvo_matrix* o) { return m(nullptr, d32.get(), o); }});
        cases.push_back({"missing descriptor input", [&, m = match](orvo_matrix* o) { return m(d32.get(), nullptr, o); }});
        cases.push_back({"invalid image input", [&, m = match](orvo_matrix* o) { return m(&empty, d32.get(), o); }});
        cases.push_back({"invalid image input", [&, m = match](orvo_matrix* o) { return m(d32.get(), &empty, o); }});
        cases.push_back({"descriptor matrix must be single-channel",
                         [&, m = match](orvo_matrix* o) { return m(two.get(), d32.get(), o); }});
        cases.push_back({"descriptor matrix must be single-channel",
                         [&, m = match](orvo_matrix* o) { return m(d32.get(), two.get(), o); }});
        cases.push_back({"descriptor matrices must have the same number of columns",
                         [&, m = match](orvo_matrix* o) { return m(d32.get(), d64.get(), o); }});
    }
    // 0 and 5 sit just outside the accepted range 1 to 4. The norm is captured by value because
    // the lambda runs after this loop variable is gone.
    for (int norm : {0, 5, -1}) {
        cases.push_back({"unsupported brute-force norm type",
                         [&, norm](orvo_matrix* o) { return orvo_match_bruteforce(d32.get(), d32.get(), norm, o); }});
    }
    // The column check comes before the norm check.
    cases.push_back({"descriptor matrices must have the same number of columns",
                     [&](orvo_matrix* o) { return orvo_match_bruteforce(d32.get(), d64.get(), 0, o); }});
    for (int norm : {1, 2, 3, 4}) {
        // Both the norm and the pointer are captured by value for the later run. Each bad image is
        // tried as query and as train, so checking only one side would be noticed.
        for (const InputImage* bad : {&s16, &s32}) {
            cases.push_back({"unsupported descriptor depth for requested brute-force norm",
                             [&, norm, bad](orvo_matrix* o) { return orvo_match_bruteforce(bad->get(), d32.get(), norm, o); }});
            cases.push_back({"unsupported descriptor depth for requested brute-force norm",
                             [&, norm, bad](orvo_matrix* o) { return orvo_match_bruteforce(d32.get(), bad->get(), norm, o); }});
        }
    }
    // A fresh output for each case means that an empty result can't be left over from an earlier
    // one. A failed call must set its message and leave no matrix data.
    for (const Case& c : cases) {
        MatrixResult out;
        EXPECT_EQ(c.call(out.get()), -1) << c.expected;
        EXPECT_EQ(out.message(), c.expected);
        EXPECT_EQ(out.rec.data, nullptr);
        EXPECT_EQ(out.rec.cols, 0);
    }
    // With no output record there is nowhere to put a message, so the return code is all that can
    // be checked.
    EXPECT_EQ(orvo_match_bruteforce(d32.get(), d32.get(), 3, nullptr), -1);
    EXPECT_EQ(orvo_match_flann(d32.get(), d32.get(), nullptr), -1);
}

namespace {

// A match matrix with the indices of `matches` shifted by `shift`.
struct MatchMatrix {
    // Owns the numbers that record.data points to. Pass the object by pointer, as the cases below
    // do: the record in a copy would still point to the source's buffer.
    std::vector<double> values;
    orvo_matrix record{};
    // Only the query and train indices are shifted; image index and distance are stored as they
    // are. Four values are written per match whatever rows says, so rows = 3 merely declares a
    // different shape over the same data.
    MatchMatrix(const std::vector<cv::DMatch>& matches, int shift, int rows = 4)
    {
        for (const cv::DMatch& m : matches) {
            values.insert(values.end(), {static_cast<double>(m.queryIdx + shift),
                                         static_cast<double>(m.trainIdx + shift), static_cast<double>(m.imgIdx),
                                         static_cast<double>(m.distance)});
        }
        // Keeps the data pointer non-null for an empty list; cols is still 0, so the filler value
        // does not count as a match.
        if (values.empty()) values.push_back(0);
        record.rows = rows;
        record.cols = static_cast<int>(matches.size());
        record.data = values.data();
    }
    const orvo_matrix* get() const { return &record; }
};

// Reference drawing by OpenCV with its default colours, which are random. The caller must
// therefore set the seed before calling.
cv::Mat draw_directly(const cv::Mat& a, const std::vector<cv::KeyPoint>& ka, const cv::Mat& b,
                      const std::vector<cv::KeyPoint>& kb, const std::vector<cv::DMatch>& matches)
{
    cv::Mat canvas;
    cv::drawMatches(a, ka, b, kb, matches, canvas);
    return canvas;
}

}  // namespace

// Match indices are read 1-based: a matcher's matrix with 1 added draws exactly what OpenCV
// draws for the 0-based matches (random colours from the same seed), a matrix of 3 rows draws
// no lines, and the matcher's own 0-based matrix names keypoint -1, which OpenCV refuses.
TEST(DrawMatches, ReadsIndicesOneBased)
{
    Described box("box.png"), scene("box_in_scene.png");
    describe_orb(box);
    describe_orb(scene);
    MatrixResult matches;
    ASSERT_EQ(orvo_match_bruteforce(box.descriptors.get(), scene.descriptors.get(), 3, matches.get()), 0);
    std::vector<cv::DMatch> pairs = matches_of(matches.rec);
    // Keeps the matches of queries 0 to 39. Query 0 has to be among them, because the 0-based case
    // depends on it.
    pairs.resize(40);
    const cv::Mat a = sample_image("box.png"), b = sample_image("box_in_scene.png");
    const std::vector<cv::KeyPoint> ka = keypoints_of(box.keypoints.rec), kb = keypoints_of(scene.keypoints.rec);

    // All three come from the same pairs. Query 0 is stored as 1 in the first two and as 0 in the
    // last, which becomes -1 once the library subtracts 1.
    const MatchMatrix one_based(pairs, 1), no_rows(pairs, 1, 3), zero_based(pairs, 0);
    struct Case {
        const char* name;
        const MatchMatrix* matrix;
        // The matches that the reference drawing should use, empty where the library is expected
        // to ignore the matrix.
        std::vector<cv::DMatch> drawn;
    };
    for (const Case& c : {Case{"1-based", &one_based, pairs}, Case{"3 rows", &no_rows, {}}}) {
        ImageResult out;
        // The same seed is set again before the reference drawing. Both must consume the random
        // colours from the same state, or the pixel comparison would fail on colour alone.
        cv::setRNGSeed(5);
        ASSERT_EQ(orvo_draw_matches(box.image.get(), scene.image.get(), box.keypoints.get(), scene.keypoints.get(),
                                    c.matrix->get(), out.get()),
                  0)
            << c.name << ": " << out.message();
        EXPECT_EQ(out.rec.depth, 0);
        EXPECT_EQ(out.rec.channels, 3);
        // The canvas holds the two images side by side: as high as the taller one and as wide as
        // both together.
        EXPECT_EQ(out.rec.rows, std::max(a.rows, b.rows));
        EXPECT_EQ(out.rec.cols, a.cols + b.cols);
        cv::setRNGSeed(5);
        feature_settings();
        const cv::Mat expected = draw_directly(a, ka, b, kb, c.drawn);
        EXPECT_EQ(max_abs_diff(out.mat(), expected), 0.0) << c.name;
    }
    // Precondition for the refusal below: without a match for query 0, subtracting 1 might not
    // produce a negative query index.
    ASSERT_EQ(pairs[0].queryIdx, 0);
    ImageResult refused;
    EXPECT_EQ(orvo_draw_matches(box.image.get(), scene.image.get(), box.keypoints.get(), scene.keypoints.get(),
                                zero_based.get(), refused.get()),
              -1);
    // The function name in the text shows that the error comes from OpenCV's own index check and
    // was passed on by the library.
    EXPECT_NE(refused.message().find("drawMatches"), std::string::npos) << refused.message();
    EXPECT_EQ(refused.rec.data, nullptr);

    // Indices far out of the int range, or NaN, are out of range too, not a wrapped value.
    for (double bad : {std::nan(""), 1e300, -1e300, -2147483648.0}) {
        // The bad value is used as query and image index, while the train index 1 names the first
        // keypoint and is valid. For -2147483648, subtracting 1 for the 1-based shift would no
        // longer fit an int.
        double values[4] = {bad, 1, bad, 0};
        orvo_matrix odd{};
        odd.rows = 4;
        odd.cols = 1;
        odd.data = values;
        ImageResult out;
        EXPECT_EQ(orvo_draw_matches(box.image.get(), scene.image.get(), box.keypoints.get(), scene.keypoints.get(),
                                    &odd, out.get()),
                  -1)
            << bad;
        EXPECT_NE(out.message().find("drawMatches"), std::string::npos) << out.message();
    }
}

// Grey images give a colour canvas; keypoint matrices of the wrong shape draw no keypoints.
TEST(DrawMatches, GreyImagesAndEmptyKeypoints)
{
    const cv::Mat grey = grey_of(sample_image("box.png"));
    InputImage in = planar_from_mat(grey);
    // A zero-initialised record with no rows, columns or data; it stands in for both keypoint
    // matrices and the match matrix.
    const orvo_matrix nothing{};
    ImageResult out;
    ASSERT_EQ(orvo_draw_matches(in.get(), in.get(), &nothing, &nothing, &nothing, out.get()), 0) << out.message();
    EXPECT_EQ(out.rec.channels, 3);
    cv::Mat bgr;
    cv::cvtColor(grey, bgr, cv::COLOR_GRAY2BGR);
    cv::Mat expected;
    // With no keypoints or lines to draw, the canvas is just the two converted images next to each
    // other. No random colour is involved, so no seed is needed.
    cv::hconcat(bgr, bgr, expected);
    EXPECT_EQ(max_abs_diff(out.mat(), expected), 0.0);
}

// Each case has a single faulty argument, so its message identifies the check that fired. Null
// arguments are tried in all five input positions, and an invalid record in both image positions.
TEST(DrawMatches, ChecksComeInOrderWithTheirTexts)
{
    InputImage in = planar_from_mat(cv::Mat(20, 20, CV_8UC3, cv::Scalar(1, 2, 3)));
    InputImage floats = planar_from_mat(cv::Mat(20, 20, CV_32FC1, cv::Scalar(0.5)));
    // Copies only the record, so it shares its pixels with in; setting rows to 0 makes the copy
    // invalid and leaves in usable.
    orvo_image bad = in.record;
    bad.rows = 0;
    const orvo_matrix k{};
    EXPECT_EQ(orvo_draw_matches(in.get(), in.get(), &k, &k, &k, nullptr), -1);
    struct Case {
        std::string expected;
        std::function<int(orvo_image*)> call;
    };
    const std::vector<Case> cases = {
        {"missing draw-matches input", [&](orvo_image* o) { return orvo_draw_matches(nullptr, in.get(), &k, &k, &k, o); }},
        {"missing draw-matches input", [&](orvo_image* o) { return orvo_draw_matches(in.get(), nullptr, &k, &k, &k, o); }},
        {"missing draw-matches input", [&](orvo_image* o) { return orvo_draw_matches(in.get(), in.get(), nullptr, &k, &k, o); }},
        {"missing draw-matches input", [&](orvo_image* o) { return orvo_draw_matches(in.get(), in.get(), &k, nullptr, &k, o); }},
        {"missing draw-matches input", [&](orvo_image* o) { return orvo_draw_matches(in.get(), in.get(), &k, &k, nullptr, o); }},
        {"invalid image input", [&](orvo_image* o) { return orvo_draw_matches(&bad, in.get(), &k, &k, &k, o); }},
        {"invalid image input", [&](orvo_image* o) { return orvo_draw_matches(in.get(), &bad, &k, &k, &k, o); }},
    };
    for (const Case& c : cases) {
        ImageResult out;
        EXPECT_EQ(c.call(out.get()), -1) << c.expected;
        EXPECT_EQ(out.message(), c.expected);
        EXPECT_EQ(out.rec.data, nullptr);
    }
    // OpenCV draws only 8-bit images and says so.
    ImageResult refused;
    // A float image passes the library's own checks, so this failure arises later, inside the
    // drawing call. The output must be left without data in that case too.
    EXPECT_EQ(orvo_draw_matches(floats.get(), in.get(), &k, &k, &k, refused.get()), -1);
    EXPECT_NE(refused.message().find("Unsupported source image"), std::string::npos) << refused.message();
    EXPECT_EQ(refused.rec.data, nullptr);
}
