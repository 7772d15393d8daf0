// Keypoint detectors and descriptor extractors on real photos, against OpenCV called directly.
#include "feature_support.hpp"
#include "features/features.hpp"

#include <climits>
#include <cmath>
#include <functional>
#include <string>

using namespace orvo_test;

namespace {

struct Detector {
    const char* name;
    std::function<int(const orvo_image*, orvo_matrix*)> call;
    // The same detector made directly (empty for the library's own detectors).
    std::function<cv::Ptr<cv::Feature2D>()> reference;
};

const std::vector<Detector>& detectors()
{
    static const std::vector<Detector> table = {
        {"AKAZE", [](const orvo_image* i, orvo_matrix* o) { return orvo_detect_akaze(i, o); },
         [] { return cv::AKAZE::create(); }},
        {"BRISK", [](const orvo_image* i, orvo_matrix* o) { return orvo_detect_brisk(i, 30, 3, 1.0, o); },
         [] { return cv::BRISK::create(30, 3, 1.0f); }},
        {"FAST", [](const orvo_image* i, orvo_matrix* o) { return orvo_detect_fast(i, 20.0, 1, 2, o); },
         [] { return cv::FastFeatureDetector::create(20, true, cv::FastFeatureDetector::TYPE_9_16); }},
        {"GFTT", [](const orvo_image* i, orvo_matrix* o) { return orvo_detect_gftt(i, 300, 0.01, 5.0, 3, 0.04, o); },
         [] { return cv::GFTTDetector::create(300, 0.01, 5.0, 3, false, 0.04); }},
        {"Harris",
         [](const orvo_image* i, orvo_matrix* o) { return orvo_detect_harris(i, 300, 0.01, 5.0, 3, 0.04, o); },
         [] { return cv::GFTTDetector::create(300, 0.01, 5.0, 3, true, 0.04); }},
        {"KAZE", [](const orvo_image* i, orvo_matrix* o) { return orvo_detect_kaze(i, o); },
         [] { return cv::KAZE::create(); }},
        {"MSER",
         [](const orvo_image* i, orvo_matrix* o) {
             return orvo_detect_mser(i, 5, 60, 14400, 0.25, 0.2, 200, 1.01, 0.003, 5, o);
         },
         {}},
        {"ORB",
         [](const orvo_image* i, orvo_matrix* o) { return orvo_detect_orb(i, 500, 1.2, 8, 31, 0, 2, 0, 31, o); },
         [] { return cv::ORB::create(500, 1.2f, 8, 31, 0, 2, cv::ORB::HARRIS_SCORE, 31, 20); }},
        {"SIFT", [](const orvo_image* i, orvo_matrix* o) { return orvo_detect_sift(i, 0, 3, 0.04, 10.0, 1.6, o); },
         [] { return cv::SIFT::create(0, 3, 0.04, 10.0, 1.6); }},
        {"STAR", [](const orvo_image* i, orvo_matrix* o) { return orvo_detect_star(i, 45, 30, 10, 8, 5, o); }, {}},
    };
    return table;
}

const std::vector<std::string> photos = {"box.png",     "box_in_scene.png", "graf1.png",
                                         "smarties.png", "sudoku.png",       "building.jpg"};

class EachDetector : public ::testing::TestWithParam<size_t> {
protected:
    const Detector& detector() const { return detectors()[GetParam()]; }
};

std::string detector_name(const ::testing::TestParamInfo<size_t>& info) { return detectors()[info.param].name; }

}  // namespace

// Every detector finds keypoints inside each photo; the OpenCV-backed ones give exactly the
// keypoints of their OpenCV object run on the grey photo.
TEST_P(EachDetector, FindsTheKeypointsOfEachPhoto)
{
    const Detector& d = detector();
    for (const std::string& name : photos) {
        const cv::Mat photo = sample_image(name);
        InputImage in = planar_from_mat(photo);
        MatrixResult out;
        ASSERT_EQ(d.call(in.get(), out.get()), 0) << d.name << " on " << name << ": " << out.message();
        EXPECT_EQ(out.message(), "");
        ASSERT_EQ(out.rec.rows, 7);
        EXPECT_GT(out.rec.cols, 0) << d.name << " on " << name;
        const std::vector<cv::KeyPoint> got = keypoints_of(out.rec);
        for (const cv::KeyPoint& k : got) {
            EXPECT_TRUE(k.pt.x >= 0 && k.pt.x < photo.cols && k.pt.y >= 0 && k.pt.y < photo.rows) << d.name;
            EXPECT_GT(k.size, 0.0f) << d.name;
        }
        if (d.reference) {
            feature_settings();
            std::vector<cv::KeyPoint> expected;
            d.reference()->detect(grey_of(photo), expected);
            expect_same_keypoints(got, expected, std::string(d.name) + " on " + name);
        }
    }
}

// A uniform image has no corners or blobs: success, no columns, a zeroed block. MSER instead
// takes an image no larger than its max_area as one region covering it.
TEST_P(EachDetector, UniformImageGivesAnEmptyMatrix)
{
    const Detector& d = detector();
    InputImage in = planar_from_mat(cv::Mat(120, 90, CV_8UC1, cv::Scalar(77)));
    MatrixResult out;
    ASSERT_EQ(d.call(in.get(), out.get()), 0) << out.message();
    EXPECT_EQ(out.rec.rows, 7);
    if (std::string(d.name) == "MSER") {
        ASSERT_GE(out.rec.cols, 1);
        for (int j = 0; j < out.rec.cols; ++j) {
            EXPECT_EQ(out.at(0, j), 45.0);
            EXPECT_EQ(out.at(1, j), 60.0);
            EXPECT_EQ(out.at(2, j), 118.0);  // the image less its one-pixel border
        }
        return;
    }
    EXPECT_EQ(out.rec.cols, 0);
    ASSERT_NE(out.rec.data, nullptr);
    EXPECT_EQ(out.rec.data[0], 0.0);
}

// Inputs are refused in the documented order with their texts, and a failure owns nothing.
TEST_P(EachDetector, RefusesBadInputsWithItsTexts)
{
    const Detector& d = detector();
    const std::string name = d.name;
    EXPECT_EQ(d.call(nullptr, nullptr), -1);

    MatrixResult missing;
    EXPECT_EQ(d.call(nullptr, missing.get()), -1);
    EXPECT_EQ(missing.message(), "missing " + name + " image input");

    InputImage good = planar_from_mat(cv::Mat(16, 16, CV_8UC3, cv::Scalar(1, 2, 3)));
    orvo_image bad = good.record;
    bad.byte_count += 1;
    MatrixResult invalid;
    EXPECT_EQ(d.call(&bad, invalid.get()), -1);
    EXPECT_EQ(invalid.message(), "invalid image input");

    InputImage two = planar_from_mat(cv::Mat(16, 16, CV_8UC2, cv::Scalar(1, 2)));
    MatrixResult planes;
    EXPECT_EQ(d.call(two.get(), planes.get()), -1);
    EXPECT_EQ(planes.message(), name == "MSER" ? "MSER detection requires a one-, three-, or four-channel image"
                                               : "feature detection requires a one-, three-, or four-channel image");
    for (const MatrixResult* r : {&missing, &invalid, &planes}) {
        EXPECT_EQ(r->rec.data, nullptr);
        EXPECT_EQ(r->rec.rows, 0);
        EXPECT_EQ(r->rec.cols, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Detectors, EachDetector, ::testing::Range<size_t>(0, 10), detector_name);

// The colour planes reach the grey conversion in the right order: an RGBA photo gives the
// keypoints of its grey image, and a float64 image holding 0..1 values is saturated to 0s and
// 1s without rescaling.
TEST(Detectors, GreyConversionFollowsPlanesAndSaturatesWithoutScaling)
{
    feature_settings();
    const cv::Mat photo = sample_image("graf1.png");
    cv::Mat bgra;
    cv::cvtColor(photo, bgra, cv::COLOR_BGR2BGRA);
    InputImage rgba = planar_from_mat(bgra);
    MatrixResult from_rgba;
    ASSERT_EQ(orvo_detect_fast(rgba.get(), 20.0, 1, 2, from_rgba.get()), 0) << from_rgba.message();
    std::vector<cv::KeyPoint> expected;
    cv::Mat grey;
    cv::cvtColor(bgra, grey, cv::COLOR_BGRA2GRAY);
    cv::FastFeatureDetector::create(20, true)->detect(grey, expected);
    expect_same_keypoints(keypoints_of(from_rgba.rec), expected, "RGBA");

    cv::Mat unit;
    grey_of(photo).convertTo(unit, CV_64F, 1.0 / 255.0);
    InputImage scaled = planar_from_mat(unit);
    MatrixResult few;
    ASSERT_EQ(orvo_detect_fast(scaled.get(), 0.0, 1, 2, few.get()), 0);
    cv::Mat binary;
    unit.convertTo(binary, CV_8U);
    double top = 0;
    cv::minMaxLoc(binary, nullptr, &top);
    EXPECT_EQ(top, 1.0);
    cv::FastFeatureDetector::create(0, true)->detect(binary, expected);
    expect_same_keypoints(keypoints_of(few.rec), expected, "float 0..1");
}

// The FAST threshold is truncated toward zero: 9.9 behaves as 9, not as 10.
TEST(Detectors, FastThresholdIsTruncated)
{
    feature_settings();
    const cv::Mat grey = grey_of(sample_image("building.jpg"));
    InputImage in = planar_from_mat(grey);
    MatrixResult out;
    ASSERT_EQ(orvo_detect_fast(in.get(), 9.9, 1, 2, out.get()), 0);
    std::vector<cv::KeyPoint> nine, ten;
    cv::FastFeatureDetector::create(9, true)->detect(grey, nine);
    cv::FastFeatureDetector::create(10, true)->detect(grey, ten);
    ASSERT_NE(nine.size(), ten.size());
    expect_same_keypoints(keypoints_of(out.rec), nine, "FAST 9.9");

    // A threshold beyond the int range is the largest int (no corner is that strong).
    MatrixResult huge;
    ASSERT_EQ(orvo_detect_fast(in.get(), 1e300, 1, 2, huge.get()), 0) << huge.message();
    EXPECT_EQ(huge.rec.cols, 0);
}

// MSER boxes become keypoints centred on them; an image where MSER finds nothing falls back to
// its non-zero blobs within the area limits.
TEST(Detectors, MserBoxesAndTheBlobFallback)
{
    feature_settings();
    const cv::Mat photo = sample_image("smarties.png");
    InputImage in = planar_from_mat(photo);
    MatrixResult out;
    ASSERT_EQ(orvo_detect_mser(in.get(), 5, 60, 14400, 0.25, 0.2, 200, 1.01, 0.003, 5, out.get()), 0);
    std::vector<std::vector<cv::Point>> regions;
    std::vector<cv::Rect> boxes;
    cv::MSER::create(5, 60, 14400, 0.25, 0.2, 200, 1.01, 0.003, 5)->detectRegions(photo, regions, boxes);
    ASSERT_EQ(out.rec.cols, static_cast<int>(boxes.size()));
    ASSERT_GT(out.rec.cols, 0);
    for (int j = 0; j < out.rec.cols; ++j) {
        const cv::Rect& b = boxes[static_cast<size_t>(j)];
        EXPECT_DOUBLE_EQ(out.at(0, j), b.x + 0.5 * b.width);
        EXPECT_DOUBLE_EQ(out.at(1, j), b.y + 0.5 * b.height);
        EXPECT_EQ(out.at(2, j), std::max(b.width, b.height));
        EXPECT_EQ(out.at(3, j), -1.0);
        EXPECT_EQ(out.at(4, j), 0.0);
        EXPECT_EQ(out.at(5, j), 0.0);
        EXPECT_EQ(out.at(6, j), j);
    }

    // A faint 10 x 10 blob (value 3 on 0) is too weak for MSER; a 5 x 5 one is under min_area.
    cv::Mat faint = cv::Mat::zeros(64, 64, CV_8UC1);
    faint(cv::Rect(20, 11, 10, 10)).setTo(3);
    faint(cv::Rect(50, 50, 5, 5)).setTo(3);
    InputImage weak = planar_from_mat(faint);
    MatrixResult blob;
    ASSERT_EQ(orvo_detect_mser(weak.get(), 5, 60, 1000, 0.25, 0.2, 200, 1.01, 0.003, 5, blob.get()), 0);
    ASSERT_EQ(blob.rec.cols, 1);
    EXPECT_EQ(blob.at(0, 0), 25.0);
    EXPECT_EQ(blob.at(1, 0), 16.0);
    EXPECT_EQ(blob.at(2, 0), 10.0);
    EXPECT_EQ(blob.at(3, 0), -1.0);
    EXPECT_EQ(blob.at(6, 0), 0.0);

    // A colour image gets no fallback.
    cv::Mat colour;
    cv::cvtColor(faint, colour, cv::COLOR_GRAY2BGR);
    InputImage faint_colour = planar_from_mat(colour);
    MatrixResult none;
    ASSERT_EQ(orvo_detect_mser(faint_colour.get(), 5, 60, 1000, 0.25, 0.2, 200, 1.01, 0.003, 5, none.get()), 0);
    EXPECT_EQ(none.rec.cols, 0);
}

// Keypoint matrices are read with float rounding and truncation toward zero; any other shape
// reads as no keypoints.
TEST(Detectors, KeypointMatrixReadingRule)
{
    double values[14] = {1.25, 2.5, 7.0, 45.0, 0.125, 2.9, -1.7, 0.1, 0.2, 3.0, -1.0, 1e-3, -0.9, 5.99};
    orvo_matrix m{};
    m.rows = 7;
    m.cols = 2;
    m.data = values;
    const std::vector<cv::KeyPoint> read = orvo::features::read_keypoint_matrix(&m);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].pt, cv::Point2f(1.25f, 2.5f));
    EXPECT_EQ(read[0].angle, 45.0f);
    EXPECT_EQ(read[0].octave, 2);
    EXPECT_EQ(read[0].class_id, -1);
    EXPECT_EQ(read[1].pt.x, 0.1f);
    EXPECT_EQ(read[1].octave, 0);
    EXPECT_EQ(read[1].class_id, 5);
    for (auto [rows, cols, data] : {std::tuple<int, int, double*>{6, 2, values}, {7, 0, values}, {7, 2, nullptr}}) {
        orvo_matrix odd{};
        odd.rows = rows;
        odd.cols = cols;
        odd.data = data;
        EXPECT_TRUE(orvo::features::read_keypoint_matrix(&odd).empty()) << rows << " x " << cols;
    }
    EXPECT_TRUE(orvo::features::read_keypoint_matrix(nullptr).empty());

    // Integers truncate toward zero and stay in the int range.
    EXPECT_EQ(orvo::features::truncated_int(-2.99), -2);
    EXPECT_EQ(orvo::features::truncated_int(1e300), INT_MAX);
    EXPECT_EQ(orvo::features::truncated_int(-1e300), INT_MIN);
    EXPECT_EQ(orvo::features::truncated_int(std::nan("")), INT_MIN);
}

// OpenCV's ORB writes outside its level table when it has no pyramid level: refused.
TEST(Detectors, OrbWithoutLevelsIsRefused)
{
    InputImage in = planar_from_mat(sample_image("box.png"));
    for (int levels : {0, -3}) {
        MatrixResult out;
        EXPECT_EQ(orvo_detect_orb(in.get(), 500, 1.2, levels, 31, 0, 2, 0, 31, out.get()), -1);
        EXPECT_EQ(out.message(), "ORB level count must be positive");
        EXPECT_EQ(out.rec.data, nullptr);
    }
    MatrixResult one;
    ASSERT_EQ(orvo_detect_orb(in.get(), 500, 1.2, 1, 31, 0, 2, 0, 31, one.get()), 0) << one.message();
    EXPECT_GT(one.rec.cols, 0);
}

// A minimum distance past every distance in the image keeps the same corners as any other such
// distance (OpenCV's own result at a distance it still handles), from 1000 to infinity; block
// sizes, level and layer counts past their bounds fail with their texts.
TEST(Detectors, CornerDistancesBeyondTheImageKeepTheSameCornersAndSizesAreBounded)
{
    const cv::Mat photo = sample_image("box.png")(cv::Rect(40, 40, 120, 100)).clone();
    InputImage in = planar_from_mat(photo);
    feature_settings();
    std::vector<cv::KeyPoint> expected;
    cv::GFTTDetector::create(0, 0.01, 1000, 3, false, 0.04)->detect(grey_of(photo), expected);
    for (double distance : {1000.0, 2147483648.0, 1e300, HUGE_VAL}) {
        for (int harris : {0, 1}) {
            MatrixResult out;
            const int status = harris ? orvo_detect_harris(in.get(), 0, 0.01, distance, 3, 0.04, out.get())
                                      : orvo_detect_gftt(in.get(), 0, 0.01, distance, 3, 0.04, out.get());
            ASSERT_EQ(status, 0) << out.message();
            if (!harris) expect_same_keypoints(keypoints_of(out.rec), expected, "GFTT");
            EXPECT_EQ(out.rec.cols, 1) << distance;
        }
    }
    struct Refused {
        const char* text;
        std::function<int(orvo_matrix*)> call;
    };
    const std::vector<Refused> refused = {
        {"corner block size must be at most twice the smaller image side plus one, or 255",
         [&](orvo_matrix* o) { return orvo_detect_gftt(in.get(), 10, 0.01, 1, 256, 0.04, o); }},
        {"ORB level count must be at most 255", [&](orvo_matrix* o) { return orvo_detect_orb(in.get(), 500, 1.2, 256, 31, 0, 2, 0, 31, o); }},
        {"ORB feature count must be at most the image's pixel count, or 100000",
         [&](orvo_matrix* o) { return orvo_detect_orb(in.get(), 100001, 1.2, 8, 31, 0, 2, 0, 31, o); }},
        {"SIFT octave layers must be at most 255", [&](orvo_matrix* o) { return orvo_detect_sift(in.get(), 0, 256, 0.04, 10, 1.6, o); }},
        {"SIFT sigma must be at most a quarter of the smaller image side, or 31.75",
         [&](orvo_matrix* o) { return orvo_detect_sift(in.get(), 0, 3, 0.04, 10, 31.8, o); }},
        {"MSER evolution steps must be at most 100000",
         [&](orvo_matrix* o) { return orvo_detect_mser(in.get(), 5, 60, 14400, 0.25, 0.2, 100001, 1.01, 0.003, 5, o); }},
    };
    for (const Refused& r : refused) {
        MatrixResult out;
        EXPECT_EQ(r.call(out.get()), -1) << r.text;
        EXPECT_EQ(out.message(), r.text);
        EXPECT_EQ(out.rec.data, nullptr);
    }
}

namespace {

struct Extractor {
    const char* name;
    int (*detect)(const orvo_image*, orvo_matrix*);
    int (*compute)(const orvo_image*, const orvo_matrix*, orvo_image*);
    int (*compute_keeping)(const orvo_image*, const orvo_matrix*, orvo_image*, orvo_matrix*);
    std::function<cv::Ptr<cv::Feature2D>()> reference;
    int depth;
    int length;
};

int detect_orb(const orvo_image* i, orvo_matrix* o) { return orvo_detect_orb(i, 500, 1.2, 8, 31, 0, 2, 0, 31, o); }
int detect_brisk(const orvo_image* i, orvo_matrix* o) { return orvo_detect_brisk(i, 30, 3, 1.0, o); }
int detect_sift(const orvo_image* i, orvo_matrix* o) { return orvo_detect_sift(i, 0, 3, 0.04, 10.0, 1.6, o); }

const std::vector<Extractor>& extractors()
{
    static const std::vector<Extractor> table = {
        {"AKAZE", orvo_detect_akaze, orvo_compute_akaze_descriptors, orvo_compute_akaze_descriptors_with_keypoints,
         [] { return cv::AKAZE::create(); }, 0, 61},
        {"BRISK", detect_brisk, orvo_compute_brisk_descriptors, orvo_compute_brisk_descriptors_with_keypoints,
         [] { return cv::BRISK::create(30, 3, 1.0f); }, 0, 64},
        {"KAZE", orvo_detect_kaze, orvo_compute_kaze_descriptors, orvo_compute_kaze_descriptors_with_keypoints,
         [] { return cv::KAZE::create(); }, 6, 64},
        {"ORB", detect_orb, orvo_compute_orb_descriptors, orvo_compute_orb_descriptors_with_keypoints,
         [] { return cv::ORB::create(); }, 0, 32},
        {"SIFT", detect_sift, orvo_compute_sift_descriptors, orvo_compute_sift_descriptors_with_keypoints,
         [] { return cv::SIFT::create(); }, 6, 128},
    };
    return table;
}

class EachExtractor : public ::testing::TestWithParam<size_t> {
protected:
    const Extractor& extractor() const { return extractors()[GetParam()]; }
};

std::string extractor_name(const ::testing::TestParamInfo<size_t>& info) { return extractors()[info.param].name; }

}  // namespace

// A detector's matrix passed unchanged to the extractor describes the same keypoints: the
// descriptors equal OpenCV's for the detector's own keypoints, with the documented depth and
// length (floating descriptors widened to float64).
TEST_P(EachExtractor, DescribesTheKeypointsADetectorReturned)
{
    const Extractor& e = extractor();
    const cv::Mat photo = sample_image("box.png");
    InputImage in = planar_from_mat(photo);
    MatrixResult keypoints;
    ASSERT_EQ(e.detect(in.get(), keypoints.get()), 0) << keypoints.message();
    ASSERT_GT(keypoints.rec.cols, 0);
    ImageResult out;
    ASSERT_EQ(e.compute(in.get(), keypoints.get(), out.get()), 0) << e.name << ": " << out.message();
    EXPECT_EQ(out.message(), "");
    EXPECT_EQ(out.rec.depth, e.depth) << e.name;
    EXPECT_EQ(out.rec.cols, e.length) << e.name;
    EXPECT_EQ(out.rec.channels, 1);
    EXPECT_EQ(out.rec.byte_count,
              static_cast<uint64_t>(out.rec.rows) * static_cast<uint64_t>(out.rec.cols) * (e.depth == 6 ? 8u : 1u));

    feature_settings();
    const cv::Mat grey = grey_of(photo);
    std::vector<cv::KeyPoint> points;
    e.reference()->detect(grey, points);
    expect_same_keypoints(keypoints_of(keypoints.rec), points, e.name);
    cv::Mat expected;
    e.reference()->compute(grey, points, expected);
    ASSERT_EQ(out.rec.rows, expected.rows) << e.name;
    EXPECT_EQ(max_abs_diff(out.mat(), expected), 0.0) << e.name;
}

// The second form returns the keypoints each descriptor row belongs to. The extractor's own
// keypoints come with copies moved onto the image corner, which extractors that need a margin
// drop; the kept matrix is what OpenCV kept (against OpenCV called directly), one column per
// row, the rows equal the first form's, and the kept keypoints described again give the same
// keypoints and the same rows.
TEST_P(EachExtractor, KeptKeypointsPairWithTheDescriptorRows)
{
    const Extractor& e = extractor();
    const cv::Mat photo = sample_image("box.png");
    InputImage in = planar_from_mat(photo);
    MatrixResult own;
    ASSERT_EQ(e.detect(in.get(), own.get()), 0) << own.message();
    ASSERT_GT(own.rec.cols, 20);
    std::vector<double> values(own.rec.data, own.rec.data + 7 * static_cast<size_t>(own.rec.cols));
    for (int i = 0; i < 20; i += 2) {
        std::vector<double> copy(values.begin() + 7 * i, values.begin() + 7 * i + 7);
        copy[0] = 0.0;
        copy[1] = 0.0;
        values.insert(values.begin() + 7 * i, copy.begin(), copy.end());
    }
    orvo_matrix with_corner{};
    with_corner.rows = 7;
    with_corner.cols = static_cast<int>(values.size() / 7);
    with_corner.data = values.data();

    ImageResult alone, descriptors, again;
    MatrixResult kept, kept_again;
    ASSERT_EQ(e.compute(in.get(), &with_corner, alone.get()), 0) << e.name << ": " << alone.message();
    ASSERT_EQ(e.compute_keeping(in.get(), &with_corner, descriptors.get(), kept.get()), 0)
        << e.name << ": " << descriptors.message();
    EXPECT_EQ(descriptors.message(), "");
    ASSERT_EQ(kept.rec.rows, 7) << e.name;
    ASSERT_EQ(kept.rec.cols, descriptors.rec.rows) << e.name;
    ASSERT_EQ(alone.rec.rows, descriptors.rec.rows) << e.name;
    EXPECT_EQ(max_abs_diff(alone.mat(), descriptors.mat()), 0.0) << e.name;

    feature_settings();
    std::vector<cv::KeyPoint> expected = keypoints_of(with_corner);
    cv::Mat expected_rows;
    e.reference()->compute(grey_of(photo), expected, expected_rows);
    expect_same_keypoints(keypoints_of(kept.rec), expected, e.name);

    ASSERT_EQ(e.compute_keeping(in.get(), kept.get(), again.get(), kept_again.get()), 0)
        << e.name << ": " << again.message();
    expect_same_keypoints(keypoints_of(kept_again.rec), keypoints_of(kept.rec), std::string(e.name) + " again");
    ASSERT_EQ(again.rec.rows, descriptors.rec.rows) << e.name;
    EXPECT_EQ(max_abs_diff(again.mat(), descriptors.mat()), 0.0) << e.name;
    std::printf("%s: %d keypoints given, %d kept\n", e.name, with_corner.cols, kept.rec.cols);
}

TEST_P(EachExtractor, RefusesBadInputsWithItsTexts)
{
    const Extractor& e = extractor();
    const std::string name = e.name;
    InputImage good = planar_from_mat(cv::Mat(40, 40, CV_8UC1, cv::Scalar(9)));
    MatrixResult keypoints;
    ASSERT_EQ(orvo_detect_fast(good.get(), 10, 1, 2, keypoints.get()), 0);
    EXPECT_EQ(e.compute(good.get(), keypoints.get(), nullptr), -1);
    for (auto [image, points] : {std::pair<const orvo_image*, const orvo_matrix*>{nullptr, keypoints.get()},
                                 {good.get(), nullptr}}) {
        ImageResult out;
        EXPECT_EQ(e.compute(image, points, out.get()), -1);
        EXPECT_EQ(out.message(), "missing " + name + " descriptor input");
        EXPECT_EQ(out.rec.data, nullptr);
    }
    orvo_image bad = good.record;
    bad.depth = 9;
    ImageResult invalid;
    EXPECT_EQ(e.compute(&bad, keypoints.get(), invalid.get()), -1);
    EXPECT_EQ(invalid.message(), "invalid image input");
    InputImage two = planar_from_mat(cv::Mat(16, 16, CV_8UC2, cv::Scalar(1, 2)));
    ImageResult planes;
    EXPECT_EQ(e.compute(two.get(), keypoints.get(), planes.get()), -1);
    EXPECT_EQ(planes.message(), "feature detection requires a one-, three-, or four-channel image");
    EXPECT_EQ(planes.rec.data, nullptr);
    EXPECT_EQ(planes.rec.byte_count, 0u);

    // OpenCV's extractors index memory with the keypoint values unchecked (BRISK with a NaN
    // position, ORB with an infinite angle crash): non-finite values are refused.
    const InputImage photo = planar_from_mat(sample_image("box.png"));
    for (int row = 0; row < 5; ++row) {
        for (double odd : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
            double values[7] = {100, 100, 31, 0, 0, 0, 0};
            values[row] = odd;
            orvo_matrix one{};
            one.rows = 7;
            one.cols = 1;
            one.data = values;
            ImageResult out;
            EXPECT_EQ(e.compute(photo.get(), &one, out.get()), -1) << name << " row " << row << " " << odd;
            EXPECT_EQ(out.message(), "keypoint matrix values must be finite");
            EXPECT_EQ(out.rec.data, nullptr);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Extractors, EachExtractor, ::testing::Range<size_t>(0, 5), extractor_name);

// A keypoint matrix of the wrong shape reads as no keypoints: the empty descriptor image.
TEST(Extractors, WrongShapedKeypointsGiveTheEmptyDescriptorImage)
{
    InputImage in = planar_from_mat(sample_image("box.png"));
    MatrixResult keypoints;
    ASSERT_EQ(orvo_detect_orb(in.get(), 500, 1.2, 8, 31, 0, 2, 0, 31, keypoints.get()), 0);
    ASSERT_GT(keypoints.rec.cols, 0);
    orvo_matrix six = keypoints.rec;
    six.rows = 6;
    ImageResult out;
    ASSERT_EQ(orvo_compute_orb_descriptors(in.get(), &six, out.get()), 0) << out.message();
    EXPECT_EQ(out.rec.rows, 1);
    EXPECT_EQ(out.rec.cols, 0);
    EXPECT_EQ(out.rec.channels, 1);
    EXPECT_EQ(out.rec.depth, 0);
    EXPECT_EQ(out.rec.byte_count, 1u);
    ASSERT_NE(out.rec.data, nullptr);
    EXPECT_EQ(static_cast<unsigned char*>(out.rec.data)[0], 0);
}

// Keypoints too close to the border are dropped by OpenCV; the rows follow those it kept.
TEST(Extractors, RowsFollowTheKeypointsOpenCvKept)
{
    InputImage in = planar_from_mat(sample_image("box.png"));
    double values[14] = {2, 2, 31, -1, 0, 0, -1, 150, 100, 31, -1, 0, 0, -1};
    orvo_matrix two{};
    two.rows = 7;
    two.cols = 2;
    two.data = values;
    ImageResult out;
    ASSERT_EQ(orvo_compute_orb_descriptors(in.get(), &two, out.get()), 0) << out.message();
    EXPECT_EQ(out.rec.rows, 1);
    EXPECT_EQ(out.rec.cols, 32);

    // The second form says which: the keypoint away from the border.
    ImageResult rows;
    MatrixResult kept;
    ASSERT_EQ(orvo_compute_orb_descriptors_with_keypoints(in.get(), &two, rows.get(), kept.get()), 0) << rows.message();
    ASSERT_EQ(kept.rec.cols, 1);
    EXPECT_EQ(max_abs_diff(rows.mat(), out.mat()), 0.0);
    EXPECT_EQ(kept.rec.data[0], 150.0);
    EXPECT_EQ(kept.rec.data[1], 100.0);
}

// OpenCV's ORB sizes its pyramid tables from the highest keypoint octave unchecked: octaves
// above 127 (where every image has shrunk away) are refused in both forms; a higher octave than
// the extractor's 8 levels is still described on an extended pyramid.
TEST(Extractors, OrbRefusesOctavesNoPyramidReaches)
{
    InputImage in = planar_from_mat(sample_image("box.png"));
    for (double octave : {128.0, 1e6, static_cast<double>(INT_MAX)}) {
        double values[7] = {150, 100, 31, -1, 0, octave, -1};
        orvo_matrix one{};
        one.rows = 7;
        one.cols = 1;
        one.data = values;
        ImageResult out, rows;
        MatrixResult kept;
        EXPECT_EQ(orvo_compute_orb_descriptors(in.get(), &one, out.get()), -1) << octave;
        EXPECT_EQ(out.message(), "ORB keypoint octaves must not exceed 127");
        EXPECT_EQ(out.rec.data, nullptr);
        EXPECT_EQ(orvo_compute_orb_descriptors_with_keypoints(in.get(), &one, rows.get(), kept.get()), -1) << octave;
        EXPECT_EQ(rows.message(), "ORB keypoint octaves must not exceed 127");
        EXPECT_EQ(rows.rec.data, nullptr);
        EXPECT_EQ(kept.rec.data, nullptr);
    }
    double values[7] = {150, 100, 31, -1, 0, 12, -1};
    orvo_matrix twelve{};
    twelve.rows = 7;
    twelve.cols = 1;
    twelve.data = values;
    ImageResult out;
    ASSERT_EQ(orvo_compute_orb_descriptors(in.get(), &twelve, out.get()), 0) << out.message();
    EXPECT_EQ(out.rec.rows, 1);
}

// OpenCV's SIFT writes past its work buffers for keypoints whose descriptor window is under 5
// pixels of their octave image (tiny keypoints, tiny images, high octaves) and for angles far
// out of range: those are refused with a text; keypoints it can describe still are.
TEST(Extractors, SiftRefusesKeypointsItWouldDescribePastItsBuffers)
{
    const cv::Mat texture = random_mat(100, 100, CV_8UC1, 11);
    const cv::Mat tiny = random_mat(3, 3, CV_8UC1, 12);
    const cv::Mat small = random_mat(5, 5, CV_8UC1, 13);
    struct Case {
        const cv::Mat* image;
        double x, y, size, angle, octave;
        const char* text;  // NULL: described
    };
    const char* too_small = "keypoint is too small for a SIFT descriptor";
    const char* angle = "SIFT keypoint angles must lie between -360 and 720 degrees";
    const Case cases[] = {
        {&texture, 50, 50, 0.5, 0, 0, too_small},
        {&texture, 50, 50, 0.8, 0, 0, too_small},
        {&texture, 50, 50, 0.0, 0, 0, too_small},
        {&tiny, 1, 1, 31, 0, 0, too_small},
        {&small, 2.5, 2.5, 10, 0, 1, too_small},
        {&texture, 50, 50, 10, 800000, 0, angle},
        {&texture, 50, 50, 10, -1000, 0, angle},
        {&texture, 50, 50, 1.0, 0, 0, nullptr},
        {&texture, 50, 50, 10, -1, 0, nullptr},
        {&texture, 50, 50, 10, 720, 0, nullptr},
        {&small, 2.5, 2.5, 31, 0, 0, nullptr},
        {&small, 2.5, 2.5, 10, 0, 255, nullptr},  // octave -1 (the doubled image), layer 0
    };
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.image->cols) + " size " + std::to_string(c.size) + " angle " +
                                 std::to_string(c.angle) + " octave " + std::to_string(c.octave);
        InputImage in = planar_from_mat(*c.image);
        double values[7] = {c.x, c.y, c.size, c.angle, 1, c.octave, -1};
        orvo_matrix one{};
        one.rows = 7;
        one.cols = 1;
        one.data = values;
        ImageResult out;
        if (c.text) {
            EXPECT_EQ(orvo_compute_sift_descriptors(in.get(), &one, out.get()), -1) << what;
            EXPECT_EQ(out.message(), c.text) << what;
            EXPECT_EQ(out.rec.data, nullptr) << what;
        } else {
            ASSERT_EQ(orvo_compute_sift_descriptors(in.get(), &one, out.get()), 0) << what << ": " << out.message();
            EXPECT_EQ(out.rec.rows, 1) << what;
            EXPECT_EQ(out.rec.cols, 128) << what;
        }
    }
    // The other extractors are not limited this way.
    InputImage in = planar_from_mat(texture);
    double values[7] = {50, 50, 0.5, 0, 1, 0, -1};
    orvo_matrix one{};
    one.rows = 7;
    one.cols = 1;
    one.data = values;
    ImageResult out;
    EXPECT_EQ(orvo_compute_orb_descriptors(in.get(), &one, out.get()), 0) << out.message();
    EXPECT_EQ(out.rec.rows, 1);
}

// SURF is left out of this build: both SURF calls fail with the patented-algorithm text,
// checked before the image, and own nothing.
TEST(Surf, IsRefusedAsPatented)
{
    InputImage in = planar_from_mat(sample_image("box.png"));
    MatrixResult keypoints;
    ASSERT_EQ(orvo_detect_orb(in.get(), 500, 1.2, 8, 31, 0, 2, 0, 31, keypoints.get()), 0);
    EXPECT_EQ(orvo_detect_surf(in.get(), 100, 4, 3, 0, 0, nullptr), -1);
    EXPECT_EQ(orvo_compute_surf_descriptors(in.get(), keypoints.get(), nullptr), -1);
    for (const orvo_image* image : {in.get(), static_cast<const orvo_image*>(nullptr)}) {
        MatrixResult detected;
        EXPECT_EQ(orvo_detect_surf(image, 100, 4, 3, 0, 0, detected.get()), -1);
        EXPECT_NE(detected.message().find("SURF is a patented algorithm"), std::string::npos) << detected.message();
        EXPECT_EQ(detected.rec.data, nullptr);
        EXPECT_EQ(detected.rec.cols, 0);
        ImageResult described;
        EXPECT_EQ(orvo_compute_surf_descriptors(image, keypoints.get(), described.get()), -1);
        EXPECT_NE(described.message().find("excluded from this build"), std::string::npos) << described.message();
        EXPECT_EQ(described.rec.data, nullptr);
    }
}
