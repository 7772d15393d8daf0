// Shape measures on contour lists: perimeter, area, convex hull, convexity defects, and the
// up-right bounding rectangle of an image's non-zero pixels.
#include "contours/contour_list.hpp"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <climits>

using orvo::Call;

namespace {

// A contour as OpenCV's point set: a column of int32 pairs. An empty contour becomes a 0-row
// column of that type over a placeholder address, the one empty set OpenCV's shape functions
// accept (they answer length 0, area 0, an empty hull); an empty vector or a Mat without data
// reads as no array at all and is refused.
cv::Mat point_set(const std::vector<cv::Point>& contour)
{
    // A zero-row matrix reads no element from this address, so its value does not matter. It is
    // static because the returned header keeps the pointer after the function ends.
    static cv::Point placeholder;
    if (contour.empty()) return cv::Mat(0, 1, CV_32SC2, &placeholder);
    // Without a copy the matrix borrows the vector's memory, so the contour must outlive it. The
    // callers use the result inside a single OpenCV call while their point list is still alive.
    return cv::Mat(contour, false);
}

// One value per contour of the list into a one-column matrix (one zeroed double when the list
// reads as empty).
template <class Measure>
int per_contour_measure(const orvo_contour_list* contours, Call& call, orvo_matrix* out, Measure&& measure)
{
    if (!contours) return call.fail("missing contour list input");
    // A malformed list also reads as no entries, so a list with dims 1, for example, gives an
    // empty result here; only a NULL list is a failure.
    const orvo::ContourPoints points = orvo::read_contour_list(contours);
    const int n = static_cast<int>(points.size());
    // At least one row is requested so that values[0] exists. With no contours the block is 1 x 1
    // and the row count is then set back to 0.
    double* values = call.new_matrix(out, std::max(n, 1), 1);
    if (!values) return call.failed();
    out->rows = n;
    values[0] = 0.0;
    for (int i = 0; i < n; ++i) values[i] = measure(points[static_cast<size_t>(i)]);
    return 0;
}

// The hull-index entries of a list with dims 1, as 0-based positions; anything else reads as
// no entries.
std::vector<std::vector<int>> read_hull_indices(const orvo_contour_list* list)
{
    std::vector<std::vector<int>> entries;
    // The pointers are tested before the arrays are touched, and dims must be 1 because a list of
    // points would otherwise be read as positions.
    if (!list || list->contour_count <= 0 || list->dims != 1 || !list->point_counts || !list->coords)
        return entries;
    const size_t count = static_cast<size_t>(list->contour_count);
    // Every count is checked before anything is sized: a negative count cast to size_t would
    // become a huge length. One negative count drops the whole list.
    for (size_t i = 0; i < count; ++i)
        if (list->point_counts[i] < 0) return entries;
    entries.resize(count);
    const double* value = list->coords;
    for (size_t i = 0; i < count; ++i) {
        entries[i].resize(static_cast<size_t>(list->point_counts[i]));
        // With one value per point the entries lie back to back, so a single running pointer
        // serves them all: counts 2 and 3 take values 0 to 1 and 2 to 4. A stored 5 becomes
        // position 4.
        for (int& index : entries[i]) index = orvo::zero_based(*value++);
    }
    return entries;
}

std::vector<int32_t> sizes_of(const std::vector<std::vector<int>>& entries)
{
    std::vector<int32_t> sizes;
    sizes.reserve(entries.size());
    for (const auto& entry : entries) sizes.push_back(static_cast<int32_t>(entry.size()));
    return sizes;
}

}  // namespace

extern "C" {

ORVO_API int orvo_arc_length(const orvo_contour_list* contours, int closed, orvo_matrix* out)
{
    return orvo::record_call(out, "unknown arc length failure", [&](Call& call) {
        return per_contour_measure(contours, call, out, [&](const std::vector<cv::Point>& contour) {
            // A closed curve also counts the segment from the last point back to the first: (0,0),
            // (3,0), (3,4) measures 7 open and 12 closed.
            return cv::arcLength(point_set(contour), closed != 0);
        });
    });
}

ORVO_API int orvo_contour_area(const orvo_contour_list* contours, int oriented, orvo_matrix* out)
{
    return orvo::record_call(out, "unknown contour area failure", [&](Call& call) {
        return per_contour_measure(contours, call, out, [&](const std::vector<cv::Point>& contour) {
            // With orientation the area carries a sign that depends on the direction of the
            // points; without it the absolute value is returned.
            return cv::contourArea(point_set(contour), oriented != 0);
        });
    });
}

ORVO_API int orvo_convex_hull(const orvo_contour_list* contours, int clockwise, int return_indices,
                              orvo_contour_list* out)
{
    return orvo::record_call(out, "unknown convex hull failure", [&](Call& call) {
        const orvo::ContourPoints points = orvo::read_contour_list(contours);
        // The reader reports a malformed list only by returning no entries, so the sizes are
        // compared: a count of 3 with dims 2 missing reads back as 0 and fails. A count of 0
        // passes and gives an empty result.
        if (!contours || contours->contour_count < 0 ||
            (contours->contour_count != 0 && static_cast<size_t>(contours->contour_count) != points.size()))
            return call.fail("invalid contour list");
        const int n = static_cast<int>(points.size());
        orvo::release_on_failure(call, out);
        if (return_indices != 0) {
            std::vector<std::vector<int>> hulls(points.size());
            // The int element type of the output vector makes OpenCV return positions in the
            // contour instead of points; the last argument has no say for a vector output.
            for (size_t i = 0; i < points.size(); ++i) cv::convexHull(point_set(points[i]), hulls[i], clockwise != 0, true);
            if (!orvo::build_contour_list(out, n, 1, sizes_of(hulls))) return call.failed();
            uint64_t offset = 0;
            for (const auto& hull : hulls)
                offset = orvo::write_entry(out, offset, hull.size(),
                                           [&](size_t j) { return std::array<double, 1>{hull[j] + 1.0}; });
            return 0;
        }
        orvo::ContourPoints hulls(points.size());
        std::vector<int32_t> sizes;
        for (size_t i = 0; i < points.size(); ++i) {
            // The same call with a vector of points as output returns the hull's coordinates.
            cv::convexHull(point_set(points[i]), hulls[i], clockwise != 0, true);
            sizes.push_back(static_cast<int32_t>(hulls[i].size()));
        }
        if (!orvo::build_contour_list(out, n, 2, sizes)) return call.failed();
        // The offset counts doubles, not points: hulls of 3 and 4 points put the first at 0 to 5
        // (x in 0 to 2, y in 3 to 5) and start the second at 6.
        uint64_t offset = 0;
        for (const auto& hull : hulls)
            offset = orvo::write_entry(out, offset, hull.size(), [&](size_t j) {
                return std::array<double, 2>{hull[j].x + 1.0, hull[j].y + 1.0};
            });
        return 0;
    });
}

ORVO_API int orvo_convexity_defects(const orvo_contour_list* contours, const orvo_contour_list* hull_indices,
                                    orvo_contour_list* out)
{
    return orvo::record_call(out, "unknown convexity defects failure", [&](Call& call) {
        const orvo::ContourPoints points = orvo::read_contour_list(contours);
        // This is the one-value form that orvo_convex_hull writes when return_indices is nonzero.
        // A hull given as points reads as no entries and fails the size comparison below unless
        // the contour list is empty too.
        const std::vector<std::vector<int>> hulls = read_hull_indices(hull_indices);
        if (!contours || !hull_indices || points.size() != hulls.size())
            return call.fail("contour and hull-index lists must have the same number of entries");
        // One entry per contour exists from the start, so a contour skipped below keeps its place
        // with a count of 0.
        std::vector<std::vector<cv::Vec4i>> defects(points.size());
        std::vector<int32_t> sizes;
        for (size_t i = 0; i < points.size(); ++i) {
            if (points[i].size() >= 3 && hulls[i].size() >= 3) cv::convexityDefects(points[i], hulls[i], defects[i]);
            sizes.push_back(static_cast<int32_t>(defects[i].size()));
        }
        orvo::release_on_failure(call, out);
        if (!orvo::build_contour_list(out, static_cast<int>(points.size()), 4, sizes)) return call.failed();
        uint64_t offset = 0;
        for (const auto& entry : defects)
            offset = orvo::write_entry(out, offset, entry.size(), [&](size_t j) {
                const cv::Vec4i& d = entry[j];
                // The first three values are 0-based positions of the start, end and farthest
                // point, so they are shifted by one. The fourth is a depth in 1/256 pixel and is
                // passed on unscaled: 512 means 2 pixels.
                return std::array<double, 4>{d[0] + 1.0, d[1] + 1.0, d[2] + 1.0, static_cast<double>(d[3])};
            });
        return 0;
    });
}

ORVO_API int orvo_bounding_rect(const orvo_image* image, double* rect, char* error_text, int message_capacity)
{
    if (!rect) return -1;
    // The rectangle is zeroed before anything can fail, so a failed call leaves four zeros and no
    // old values.
    std::fill(rect, rect + 4, 0.0);
    return orvo::failure_buffer_call(error_text, message_capacity, "unknown bounding rectangle failure",
                                     [&](Call& call) {
                                         if (!image) return call.fail("missing bounding rectangle image input");
                                         call.single_threaded();
                                         cv::Mat src;
                                         if (!call.input(*image, src)) return call.failed();
                                         const cv::Rect r = cv::boundingRect(src);
                                         // The corner stays 0-based, unlike the positions in
                                         // contour lists: a non-zero pixel in the first column
                                         // gives x = 0.
                                         rect[0] = r.x;
                                         rect[1] = r.y;
                                         rect[2] = r.width;
                                         rect[3] = r.height;
                                         return 0;
                                     });
}

}  // extern "C"
