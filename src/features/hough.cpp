// Hough circles and the Hough line overlay, with parameters fixed inside the library. Neither
// changes OpenCV's thread or optimisation settings.
#include "features/features.hpp"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>

using orvo::Call;

namespace {

// The image as an 8-bit grey matrix under the Hough channel text.
bool prepare_hough_image(Call& call, const orvo_image& image, cv::Mat& grey)
{
    return orvo::features::prepare_grey_image(call, image, grey,
                                              "Hough transform requires a one-, three-, or four-channel image");
}

// A line end point coordinate, limited to the int range and rounded.
int end_coordinate(double v) { return cvRound(std::min(v, 2147483647.0)); }

}  // namespace

extern "C" {

// Writes a 3 x N matrix with one column per circle: centre x, centre y and radius in pixels. No
// circles gives N = 0, not a failure.
ORVO_API int orvo_hough_circles(const orvo_image* image, orvo_matrix* out)
{
    return orvo::record_call(out, "unknown Hough circle failure", [&](Call& call) {
        if (!image) return call.fail("missing Hough circle image input");
        cv::Mat g;
        if (!prepare_hough_image(call, *image, g)) return call.failed();
        // HoughCircles looks for edges itself, so noise is smoothed first to keep it from casting
        // stray votes.
        cv::GaussianBlur(g, g, cv::Size(9, 9), 2.0, 2.0, cv::BORDER_DEFAULT);
        std::vector<cv::Vec3f> circles;
        // Accumulator 1.2 times coarser than the image, centres at least 100 pixels apart, upper
        // edge threshold 100 (the lower is half), 100 votes per centre.
        cv::HoughCircles(g, circles, cv::HOUGH_GRADIENT, 1.2, 100.0, 100.0, 100.0, 0, 0);
        double* data = orvo::features::new_column_matrix(call, out, 3, circles.size());
        if (!data) return call.failed();
        for (const cv::Vec3f& c : circles) {
            data[0] = c[0];
            data[1] = c[1];
            data[2] = c[2];
            data += 3;
        }
        return 0;
    });
}

ORVO_API void orvo_free_circle_matrix(orvo_matrix* circles)
{
    if (!circles) return;
    std::free(circles->data);
    // Clearing the struct drops the freed pointer, so a second call on it frees only null.
    std::memset(static_cast<void*>(circles), 0, sizeof *circles);
}

ORVO_API int orvo_hough_lines_overlay(const orvo_image* image, orvo_image* out)
{
    return orvo::record_call(out, "unknown Hough line failure", [&](Call& call) {
        if (!image) return call.fail("missing Hough image input");
        cv::Mat g;
        if (!prepare_hough_image(call, *image, g)) return call.failed();
        cv::Mat canvas;
        cv::cvtColor(g, canvas, cv::COLOR_GRAY2BGR);
        std::vector<cv::Vec2f> lines;
        // Each non-zero pixel votes and no edge detector runs here, so the input decides what
        // counts as an edge. Steps are 1 pixel and 1 degree; a line needs more than 10 votes.
        cv::HoughLines(g, lines, 1.0, CV_PI / 180.0, 10, 0, 0, 0, CV_PI);
        for (const cv::Vec2f& line : lines) {
            const double rho = line[0];
            const double c = std::cos(line[1]), s = std::sin(line[1]);  // single precision, then widened
            const double x0 = rho * c, y0 = rho * s;
            // (x0, y0) is the line's point nearest the origin and (-s, c) its direction; the ends
            // lie 1000 pixels either way. With rho 50 and angle 0 they are (50, 1000) and (50,
            // -1000), a vertical line.
            const cv::Point pt1(end_coordinate(x0 - 1000 * s), end_coordinate(y0 + 1000 * c));
            const cv::Point pt2(end_coordinate(x0 + 1000 * s), end_coordinate(y0 - 1000 * c));
            cv::line(canvas, pt1, pt2, cv::Scalar(0, 0, 255), 3, cv::LINE_AA, 0);
        }
        return call.output_keep_depth(canvas, out, "could not convert Hough line overlay");
    });
}

}  // extern "C"
