// Descriptor matching (brute force, FLANN) and match drawing.
#include "features/features.hpp"

#include <opencv2/flann.hpp>

#include <algorithm>
#include <climits>
#include <cmath>

using orvo::Call;

namespace {

constexpr const char* missing_descriptor_text = "missing descriptor input";

// The checks the two matchers share: both images converted, one channel, equal lengths.
bool descriptor_inputs(Call& call, const orvo_image& query, const orvo_image& train, cv::Mat& q, cv::Mat& t)
{
    // The pairs hold pointers so that the loop fills the caller's q and t. The query goes first,
    // so its error is the one reported when both inputs are bad.
    for (auto [image, mat] : {std::pair<const orvo_image*, cv::Mat*>{&query, &q}, {&train, &t}}) {
        if (!call.input(*image, *mat)) return false;
        if (mat->channels() != 1) {
            call.report("descriptor matrix must be single-channel");
            return false;
        }
    }
    // A row is one descriptor and a column one of its elements, so widths must agree while the row
    // counts may differ.
    if (q.cols != t.cols) {
        call.report("descriptor matrices must have the same number of columns");
        return false;
    }
    return true;
}

// Brute-force norm of a code 1..4; -1 for any other code.
int bruteforce_norm(int norm_type)
{
    switch (norm_type) {
    case 1:
        return cv::NORM_L1;
    case 2:
        return cv::NORM_L2;
    case 3:
        return cv::NORM_HAMMING;
    case 4:
        return cv::NORM_HAMMING2;
    default:
        return -1;
    }
}

// Descriptors in the form the norm works on: float32 in [0, 1] from bytes for L1 and L2, bytes
// from floats scaled by 255 (saturating) for the Hamming norms.
bool prepare_for_norm(cv::Mat& mat, int norm)
{
    const int depth = mat.depth();
    const bool floating = depth == CV_32F || depth == CV_64F;
    cv::Mat converted;
    // A byte of 51 becomes 0.2, which puts byte descriptors on the scale of float ones already in
    // [0, 1]. Floats are taken as they are, without a range check; other integer depths are
    // refused.
    if (norm == cv::NORM_L1 || norm == cv::NORM_L2) {
        if (depth == CV_8U)
            mat.convertTo(converted, CV_32F, 1.0 / 255.0, 0.0);
        else if (floating)
            mat.convertTo(converted, CV_32F, 1.0, 0.0);
        else
            return false;
    } else {
        // Hamming norms count differing bits, so bytes must reach the matcher unchanged.
        if (depth == CV_8U) return true;
        if (!floating) return false;
        // The result is rounded and saturated: 0.5 gives 128 and 1.2 gives 255.
        mat.convertTo(converted, CV_8U, 255.0, 0.0);
    }
    // This rebinds the caller's header to the new buffer; the elements it referred to before are
    // not overwritten.
    mat = converted;
    return true;
}

// The match matrix with query and train indices counted from `base` (0 as OpenCV gives them, 1
// as the numerical environment and orvo_draw_matches take them).
bool write_match_matrix(Call& call, const std::vector<cv::DMatch>& matches, orvo_matrix* out, int base = 0)
{
    // One column per match, in the order query index, train index, image index, distance. An empty
    // match list still yields a non-null pointer, so null here means failure alone.
    double* data = orvo::features::new_column_matrix(call, out, 4, matches.size());
    if (!data) return false;
    for (const cv::DMatch& m : matches) {
        // The index is widened to double before the base is added, so the sum cannot overflow an
        // int.
        data[0] = static_cast<double>(m.queryIdx) + base;
        data[1] = static_cast<double>(m.trainIdx) + base;
        // The image index is written without the base, and read_match_matrix likewise reads it
        // without a shift.
        data[2] = m.imgIdx;
        data[3] = m.distance;
        data += 4;
    }
    return true;
}

// A 1-based index as OpenCV's 0-based one (out of range stays out of range).
int zero_based(double one_based)
{
    const int index = orvo::features::truncated_int(one_based);
    // INT_MIN stands for NaN and for values too small for an int; subtracting 1 from it would
    // overflow. Otherwise 1.0 gives 0, 2.9 gives 1, and 0 gives -1, which stays invalid.
    return index == INT_MIN ? INT_MIN : index - 1;
}

// A match matrix as drawing input: 4 x N, query and train indices 1-based.
std::vector<cv::DMatch> read_match_matrix(const orvo_matrix& matches)
{
    std::vector<cv::DMatch> list;
    // A matrix of the wrong shape counts as having no matches, not as an error, so
    // orvo_draw_matches then draws no connecting lines.
    if (matches.rows != 4 || matches.cols <= 0 || !matches.data) return list;
    list.reserve(static_cast<size_t>(matches.cols));
    for (int j = 0; j < matches.cols; ++j) {
        const double* v = matches.data + static_cast<size_t>(j) * 4;
        cv::DMatch m;
        m.queryIdx = zero_based(v[0]);
        m.trainIdx = zero_based(v[1]);
        m.imgIdx = orvo::features::truncated_int(v[2]);
        m.distance = static_cast<float>(v[3]);
        list.push_back(m);
    }
    return list;
}

}  // namespace

extern "C" {

// Gives each query row its single nearest train row. Indices are written 0-based, unlike those of
// orvo_match_knn, so 1 must be added to the first two rows before the matrix goes to
// orvo_draw_matches.
ORVO_API int orvo_match_bruteforce(const orvo_image* query, const orvo_image* train, int norm_type,
                                   orvo_matrix* out)
{
    return orvo::record_call(out, "unknown brute-force matching failure", [&](Call& call) {
        if (!query || !train) return call.fail(missing_descriptor_text);
        call.single_threaded();
        cv::Mat q, t;
        if (!descriptor_inputs(call, *query, *train, q, t)) return call.failed();
        const int norm = bruteforce_norm(norm_type);
        if (norm < 0) return call.fail("unsupported brute-force norm type");
        // Both sides go through the same norm, so a byte query and a float train set end in one
        // element type, which BFMatcher requires.
        if (!prepare_for_norm(q, norm) || !prepare_for_norm(t, norm))
            return call.fail("unsupported descriptor depth for requested brute-force norm");
        cv::BFMatcher matcher(norm, false);
        std::vector<cv::DMatch> matches;
        matcher.match(q, t, matches, cv::noArray());
        return write_match_matrix(call, matches, out) ? 0 : -1;
    });
}

// Writes 1-based matches grouped by query row. A ratio of 0 turns the ratio test off and keeps up
// to k matches per query; any other ratio keeps at most one. A non-zero cross_check also demands
// that the query be the nearest one to its train row.
ORVO_API int orvo_match_knn(const orvo_image* query, const orvo_image* train, int norm_type, int k, double ratio,
                            int cross_check, orvo_matrix* out)
{
    return orvo::record_call(out, "unknown k-nearest matching failure", [&](Call& call) {
        if (!query || !train) return call.fail(missing_descriptor_text);
        if (k < 1) return call.fail("k must be at least 1");
        // Written as a negated range test so that NaN, which fails both comparisons, is rejected
        // too.
        if (!(ratio >= 0.0 && ratio <= 1.0)) return call.fail("ratio must be between 0 and 1");
        // The test compares the first two neighbours, so with k = 1 it would drop every query.
        if (ratio > 0.0 && k < 2) return call.fail("the ratio test needs k of at least 2");
        call.single_threaded();
        cv::Mat q, t;
        if (!descriptor_inputs(call, *query, *train, q, t)) return call.failed();
        const int norm = bruteforce_norm(norm_type);
        if (norm < 0) return call.fail("unsupported brute-force norm type");
        if (!prepare_for_norm(q, norm) || !prepare_for_norm(t, norm))
            return call.fail("unsupported descriptor depth for requested brute-force norm");

        cv::BFMatcher matcher(norm, false);
        std::vector<std::vector<cv::DMatch>> neighbours;
        // No query has more neighbours than the train image has rows; OpenCV reserves k per query.
        matcher.knnMatch(q, t, neighbours, std::min(k, t.rows), cv::noArray(), false);
        // For the cross-check, the nearest query row of every train row (-1 where OpenCV gives
        // none, as for descriptors whose distances are all NaN).
        std::vector<int> nearest_query(static_cast<size_t>(t.rows), -1);
        // The roles are swapped in this second match: r.queryIdx is a train row and r.trainIdx the
        // query row nearest to it. The search covers all query rows, so the outcome does not
        // depend on k.
        if (cross_check) {
            std::vector<cv::DMatch> reverse;
            matcher.match(t, q, reverse, cv::noArray());
            for (const cv::DMatch& r : reverse)
                if (r.queryIdx >= 0 && r.queryIdx < t.rows) nearest_query[static_cast<size_t>(r.queryIdx)] = r.trainIdx;
        }
        // True when the cross-check is off, or when the train row of m has the query of m as its
        // own nearest. Tied distances leave one winner per train row, so a train row is kept for
        // at most one query.
        auto mutual = [&](const cv::DMatch& m) {
            return !cross_check ||
                   (m.trainIdx >= 0 && m.trainIdx < t.rows && nearest_query[static_cast<size_t>(m.trainIdx)] == m.queryIdx);
        };
        std::vector<cv::DMatch> kept;
        for (const std::vector<cv::DMatch>& list : neighbours) {
            // With ratio 0.75 and a second distance of 5, a nearest distance of 3 passes (3 <
            // 3.75) and 4 does not. Two zero distances fail as well, since the comparison is
            // strict. If the nearest fails the cross-check, the second is not tried in its place.
            if (ratio > 0.0) {
                // Lowe's test: the nearest clearly nearer than the second; a query with a single
                // neighbour cannot pass it.
                if (list.size() >= 2 && list[0].distance < ratio * list[1].distance && mutual(list[0]))
                    kept.push_back(list[0]);
                continue;
            }
            // Neighbours come in order of rising distance, and the filter keeps that order within
            // a query.
            for (const cv::DMatch& m : list)
                if (mutual(m)) kept.push_back(m);
        }
        return write_match_matrix(call, kept, out, 1) ? 0 : -1;
    });
}

ORVO_API int orvo_match_flann(const orvo_image* query, const orvo_image* train, orvo_matrix* out)
{
    return orvo::record_call(out, "unknown FLANN matching failure", [&](Call& call) {
        if (!query || !train) return call.fail(missing_descriptor_text);
        call.single_threaded();
        cv::Mat q, t;
        if (!descriptor_inputs(call, *query, *train, q, t)) return call.failed();
        // The KD-tree index works on float32. Bytes are not scaled here, so their distances are in
        // 0..255 units, while the brute-force L2 path measures the same descriptors in 0..1 units;
        // a distance threshold does not carry over between the two.
        q.convertTo(q, CV_32F, 1.0, 0.0);
        t.convertTo(t, CV_32F, 1.0, 0.0);
        // Four randomised trees and 32 checks per query make the search approximate: it may miss
        // the true nearest row. More checks bring it closer to exact at the cost of time.
        cv::FlannBasedMatcher matcher(cv::makePtr<cv::flann::KDTreeIndexParams>(4),
                                      cv::makePtr<cv::flann::SearchParams>(32, 0.0f, true));
        std::vector<cv::DMatch> matches;
        matcher.match(q, t, matches, cv::noArray());
        return write_match_matrix(call, matches, out) ? 0 : -1;
    });
}

// Puts the two images side by side, with their keypoints and a line for each match. Keypoints are
// 7 x N matrices, and the match indices count their columns from 1.
ORVO_API int orvo_draw_matches(const orvo_image* image1, const orvo_image* image2, const orvo_matrix* keypoints1,
                               const orvo_matrix* keypoints2, const orvo_matrix* matches, orvo_image* out)
{
    return orvo::record_call(out, "unknown draw-matches failure", [&](Call& call) {
        if (!image1 || !image2 || !keypoints1 || !keypoints2 || !matches)
            return call.fail("missing draw-matches input");
        call.single_threaded();
        cv::Mat first, second;
        if (!call.input(*image1, first) || !call.input(*image2, second)) return call.failed();
        const std::vector<cv::KeyPoint> points1 = orvo::features::read_keypoint_matrix(keypoints1);
        const std::vector<cv::KeyPoint> points2 = orvo::features::read_keypoint_matrix(keypoints2);
        const std::vector<cv::DMatch> pairs = read_match_matrix(*matches);
        cv::Mat canvas;
        // Scalar::all(-1) asks OpenCV for random colours, and the empty mask draws every match.
        // drawMatches asserts that each index lies within its keypoint list, so a bad index ends
        // in a cv::Exception instead of a read out of bounds.
        cv::drawMatches(first, points1, second, points2, pairs, canvas, cv::Scalar::all(-1), cv::Scalar::all(-1),
                        std::vector<char>(), cv::DrawMatchesFlags::DEFAULT);
        if (canvas.empty() || canvas.depth() != CV_8U) return call.fail("output image must be non-empty uint8 data");
        return call.output_keep_depth(canvas, out, "output image must be non-empty uint8 data");
    });
}

}  // extern "C"
