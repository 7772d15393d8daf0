// Image registration: a SIFT/RANSAC feature stage and a phase-correlation fallback, both
// reporting the similarity transform that maps the moving image onto the reference.
#include "registration/registration.hpp"

#include "frame/frame.hpp"

#include <opencv2/calib3d.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace orvo::registration {

namespace {

// Estimates how a moving image maps onto a reference, resamples it, and returns the picture with
// its shift, angle and scale. The entry point tries register_by_features first and runs
// register_by_phase only when that returns false. Matching and correlation use grey copies, while
// the warps are applied to the moving image with its own channels. Matrices run from moving to
// reference coordinates, and each stage ends with report_transform followed by snap, so the
// reported numbers are rounded only after the pixels are made.
constexpr double pi = 3.141592653589793;

cv::Mat to_gray(const cv::Mat& image)
{
    cv::Mat grey;
    // An image without 3 or 4 channels passes through as a header on the same pixels, so callers
    // must treat the result as read-only.
    if (image.channels() == 3)
        cv::cvtColor(image, grey, cv::COLOR_BGR2GRAY);
    else if (image.channels() == 4)
        cv::cvtColor(image, grey, cv::COLOR_BGRA2GRAY);
    else
        grey = image;
    return grey;
}

cv::Matx33d homogeneous(const cv::Matx23d& t)
{
    return cv::Matx33d(t(0, 0), t(0, 1), t(0, 2), t(1, 0), t(1, 1), t(1, 2), 0, 0, 1);
}

cv::Matx23d affine_part(const cv::Matx33d& t)
{
    return cv::Matx23d(t(0, 0), t(0, 1), t(0, 2), t(1, 0), t(1, 1), t(1, 2));
}

cv::Matx23d translation(double tx, double ty) { return cv::Matx23d(1, 0, tx, 0, 1, ty); }

// b after a, both 2x3.
cv::Matx23d then(const cv::Matx23d& a, const cv::Matx23d& b) { return affine_part(homogeneous(b) * homogeneous(a)); }

// Shift, angle and scale of the transform, in that order of the record.
void report_transform(const cv::Matx23d& t, Registration& result)
{
    result.transform = t;
    result.shift[0] = t(0, 2);
    result.shift[1] = t(1, 2);
    // Only the first column (scale * cos, scale * sin) is read, so the scale cancels in atan2.
    // With T00 = 0 and T10 = 2 the angle is 90 degrees and the scale 2.
    result.angle = std::atan2(t(1, 0), t(0, 0)) * 180.0 / pi;
    result.scale = std::sqrt(t(0, 0) * t(0, 0) + t(1, 0) * t(1, 0));
}

// The top-left part of `image` on a zero canvas of the given size.
cv::Mat on_canvas(const cv::Mat& image, cv::Size size)
{
    cv::Mat canvas = cv::Mat::zeros(size, image.type());
    const int w = std::min(image.cols, size.width), h = std::min(image.rows, size.height);
    // Content stays anchored at the origin: excess on the right and bottom is cropped, a shortfall
    // stays zero, and pixel coordinates do not change.
    if (w > 0 && h > 0) image(cv::Rect(0, 0, w, h)).copyTo(canvas(cv::Rect(0, 0, w, h)));
    return canvas;
}

bool is_flat(const cv::Mat& grey)
{
    double lo = 0, hi = 0;
    cv::minMaxLoc(grey, &lo, &hi);
    // The negated comparison also makes a NaN range count as flat.
    return !(hi - lo > 1e-9);
}

}  // namespace

cv::Mat to_gray_float(const cv::Mat& image)
{
    const cv::Mat grey = to_gray(image);
    cv::Mat out;
    // The factor is 1/255, used for 8-bit unsigned input only; a 16-bit value of 1000 stays
    // 1000.0.
    grey.convertTo(out, CV_32F, grey.depth() == CV_8U ? 0.00392156862745098 : 1.0, 0);
    return out;
}

cv::Mat to_gray_u8_stretched(const cv::Mat& image)
{
    const cv::Mat grey = to_gray(image);
    if (grey.depth() == CV_8U) return grey;
    double lo = 0, hi = 0;
    cv::minMaxLoc(grey, &lo, &hi);
    // A constant image has no range to stretch, and going on would divide by zero below.
    if (!(hi > lo)) return cv::Mat::zeros(grey.size(), CV_8UC1);
    cv::Mat out;
    const double a = 255.0 / (hi - lo);
    // Maps lo to 0 and hi to 255. For a range of 1000 to 1510, a is 0.5 and the value 1100 becomes
    // 50.
    grey.convertTo(out, CV_8U, a, -lo * a);
    return out;
}

void snap(Registration& result)
{
    // Only the reported numbers change here; `transform` and `registered` keep the exact values,
    // so they can differ slightly from the snapped ones.
    for (double& s : result.shift)
        if (std::fabs(s) < 0.001) s = 0.0;
    if (std::fabs(result.angle) < 0.001) result.angle = 0.0;
    if (std::fabs(result.scale - 1.0) < 0.001) result.scale = 1.0;
}

bool register_by_features(const cv::Mat& reference, const cv::Mat& moving, Registration& result)
{
    // SIFT needs 8-bit input, so deeper images are stretched to use the full range.
    const cv::Mat a = to_gray_u8_stretched(reference), b = to_gray_u8_stretched(moving);
    // The five-argument form: 4.6's six-argument overload takes a descriptor type instead of a flag.
    cv::Ptr<cv::SIFT> sift = cv::SIFT::create(1200, 3, 0.04, 10.0, 1.6);
    std::vector<cv::KeyPoint> kp_a, kp_b;
    cv::Mat desc_a, desc_b;
    sift->detectAndCompute(a, cv::noArray(), kp_a, desc_a, false);
    sift->detectAndCompute(b, cv::noArray(), kp_b, desc_b, false);
    if (desc_a.empty() || desc_b.empty()) return false;

    cv::BFMatcher matcher(cv::NORM_L2, false);
    std::vector<std::vector<cv::DMatch>> knn;
    // The moving image is the query and the reference the train set, so queryIdx indexes kp_b and
    // trainIdx indexes kp_a. Swapping them would reverse the transform.
    matcher.knnMatch(desc_b, desc_a, knn, 2, cv::noArray(), false);
    std::vector<cv::Point2f> source, destination;
    for (const auto& m : knn) {
        // Ratio test: the best match must clearly beat the runner-up. With a second distance of
        // 200 the best must be below 150. A match without a runner-up cannot be judged and is
        // dropped.
        if (m.size() < 2 || m[0].distance >= 0.75f * m[1].distance) continue;
        source.push_back(kp_b[static_cast<size_t>(m[0].queryIdx)].pt);
        destination.push_back(kp_a[static_cast<size_t>(m[0].trainIdx)].pt);
    }
    if (source.size() < 6) return false;

    std::vector<unsigned char> inliers;
    // Fits rotation, uniform scale and shift only. A match counts as an inlier within 3 pixels.
    const cv::Mat t = cv::estimateAffinePartial2D(source, destination, inliers, cv::RANSAC, 3.0, 3000, 0.995, 20);
    if (t.empty()) return false;
    const size_t n = static_cast<size_t>(std::count_if(inliers.begin(), inliers.end(), [](unsigned char v) { return v != 0; }));
    // At least a quarter of the matches must agree, and never fewer than 6: 41 matches need 11
    // inliers, since 4 * 10 is below 41.
    if (n < 6 || 4 * n < source.size()) return false;

    cv::Matx23d t64;
    // The Mat is a header over t64's own storage, so the conversion fills t64 directly.
    t.convertTo(cv::Mat(t64, false), CV_64F);
    const double s = std::sqrt(t64(0, 0) * t64(0, 0) + t64(1, 0) * t64(1, 0));
    if (!std::isfinite(s) || s < 0.05 || s > 20) return false;

    // warpAffine inverts the matrix itself, so it takes the moving-to-reference form. The
    // rejections above all return before `result` is touched.
    cv::warpAffine(moving, result.registered, t64, reference.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, 0);
    report_transform(t64, result);
    snap(result);
    return true;
}

PhaseAlignment phase_align(const cv::Mat& reference_grey, const cv::Mat& moving_grey, const cv::Mat& moving)
{
    PhaseAlignment a;
    // A flat image has no measurable displacement (phase correlation returns an arbitrary peak).
    if (!is_flat(reference_grey) && !is_flat(moving_grey))
        a.displacement = cv::phaseCorrelate(reference_grey, moving_grey, cv::noArray(), nullptr);
    // Displacement is where the moving content sits relative to the reference, so the correction
    // is its negative: (5, -2) is undone by moving (-5, 2). For flat input it stays zero and the
    // image is only fitted to the reference size.
    const cv::Matx23d t = translation(-a.displacement.x, -a.displacement.y);
    cv::warpAffine(moving, a.aligned, t, reference_grey.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, 0);
    return a;
}

double principal_angle(const cv::Mat& image)
{
    const cv::Mat g = to_gray_float(image);
    double lo = 0, hi = 0;
    cv::minMaxLoc(g, &lo, &hi);
    if (hi - lo <= 1e-9) return 0.0;
    cv::Mat b;
    // Bright means more than 2% of the range above the minimum.
    cv::threshold(g, b, lo + 0.02 * (hi - lo), 255, cv::THRESH_BINARY);
    b.convertTo(b, CV_8U, 1.0, 0);
    const double fraction = static_cast<double>(cv::countNonZero(b)) / static_cast<double>(b.total());
    // A 100 x 100 image needs between 500 and 9000 bright pixels for its axis to be used.
    if (fraction < 0.05 || fraction > 0.9) return 0.0;
    std::vector<cv::Point> points;
    cv::findNonZero(b, points);
    if (points.size() < 16) return 0.0;
    cv::Mat xy(static_cast<int>(points.size()), 2, CV_64F);
    for (int i = 0; i < xy.rows; ++i) {
        xy.at<double>(i, 0) = points[static_cast<size_t>(i)].x;
        xy.at<double>(i, 1) = points[static_cast<size_t>(i)].y;
    }
    const cv::PCA pca(xy, cv::noArray(), cv::PCA::DATA_AS_ROW, 0);
    // Row 0 is the direction of largest variance. Its sign is arbitrary, so the angle is folded
    // into -90..90: 135 and -45 describe the same axis.
    double a = std::atan2(pca.eigenvectors.at<double>(0, 1), pca.eigenvectors.at<double>(0, 0)) * 180.0 / pi;
    while (a > 90) a -= 180;
    while (a < -90) a += 180;
    // The axis lies at a degrees from x in the y-down frame, that is a tilt of -a in OpenCV's
    // counter-clockwise sense; turning by a brings it back onto the x axis.
    return a;
}

cv::Mat rotate_expanded(const cv::Mat& image, double degrees, cv::Matx23d* transform)
{
    if (std::fabs(degrees) < 1e-6) {
        if (transform) *transform = translation(0, 0);
        return image.clone();
    }
    const cv::Point2f c(static_cast<float>(image.cols) * 0.5f, static_cast<float>(image.rows) * 0.5f);
    cv::Matx23d t = cv::getRotationMatrix2D(c, degrees, 1.0);
    const cv::Rect2f box = cv::RotatedRect(cv::Point2f(0, 0),
                                           cv::Size2f(static_cast<float>(image.cols), static_cast<float>(image.rows)),
                                           static_cast<float>(degrees))
                               .boundingRect2f();
    const int w = static_cast<int>(std::ceil(box.width)), h = static_cast<int>(std::ceil(box.height));
    // Moves the rotation centre to the middle of the new canvas. A 100 x 50 image on a 50 x 100
    // canvas adds -25 in x and +25 in y.
    t(0, 2) += w * 0.5 - c.x;
    t(1, 2) += h * 0.5 - c.y;
    if (transform) *transform = t;
    cv::Mat out;
    cv::warpAffine(image, out, t, cv::Size(w, h), cv::INTER_LINEAR, cv::BORDER_CONSTANT, 0);
    return out;
}

void register_by_phase(const cv::Mat& reference, const cv::Mat& moving, Registration& result)
{
    // `chain` follows the moving image through every step (moving -> current pixel coordinates).
    cv::Matx23d chain = translation(0, 0);
    cv::Mat c = moving;
    if (moving.cols != reference.cols || moving.rows != reference.rows) {
        const double fx = static_cast<double>(reference.cols) / moving.cols;
        const double fy = static_cast<double>(reference.rows) / moving.rows;
        // The smaller factor keeps the aspect ratio and fits both sides: a 400 x 400 image against
        // a 200 x 100 reference gets 0.25 and becomes 100 x 100.
        const double e = std::min(fx, fy);
        cv::resize(c, c, cv::Size(), e, e, cv::INTER_LINEAR);
        // Pixel centres: x' + 0.5 = e (x + 0.5).
        chain = cv::Matx23d(e, 0, 0.5 * (e - 1), 0, e, 0.5 * (e - 1));
        // Measuring on the unscaled image is fine because uniform scaling leaves the axis
        // direction unchanged.
        const double d = principal_angle(moving);
        cv::Matx23d rotation;
        c = rotate_expanded(c, d, &rotation);
        chain = then(chain, rotation);
    }
    // Phase correlation needs equal sizes. The canvas keeps the origin, so `chain` needs no step
    // for it.
    c = on_canvas(c, reference.size());

    const cv::Mat rg = to_gray_float(reference);
    const PhaseAlignment first = phase_align(rg, to_gray_float(c), c);
    chain = then(chain, translation(-first.displacement.x, -first.displacement.y));

    cv::Mat g;
    // findTransformECC throws when it cannot converge. `chain` is updated last in the block, so
    // after a failure it still matches first.aligned, which the handler carries on with.
    try {
        cv::Mat w = cv::Mat::eye(2, 3, CV_32F);
        cv::findTransformECC(rg, to_gray_float(first.aligned), w, cv::MOTION_AFFINE,
                             cv::TermCriteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 80, 1e-6),
                             cv::noArray());
        cv::warpAffine(first.aligned, g, w, reference.size(), cv::INTER_LINEAR + cv::WARP_INVERSE_MAP,
                       cv::BORDER_CONSTANT, 0);
        // G(x) = F(W x): W maps reference coordinates into F, so F reaches G through W's inverse.
        cv::Matx23d w64;
        w.convertTo(cv::Mat(w64, false), CV_64F);
        cv::Matx23d inverse;
        cv::invertAffineTransform(w64, inverse);
        chain = then(chain, inverse);
    } catch (const cv::Exception&) {
        g = first.aligned;
    }

    // Removes the shift left after refinement; its translation must join `chain` too, or the
    // reported transform would not match the pixels.
    const PhaseAlignment second = phase_align(rg, to_gray_float(g), g);
    chain = then(chain, translation(-second.displacement.x, -second.displacement.y));
    result.registered = second.aligned;
    report_transform(chain, result);
    snap(result);
}

}  // namespace orvo::registration

using orvo::Call;

extern "C" {

ORVO_API int orvo_phase_register_image(const orvo_image* reference, const orvo_image* moving, orvo_image* out,
                                       double* shift, double* angle, double* scale)
{
    return orvo::record_call(out, "unknown registration failure", [&](Call& call) {
        if (!reference || !moving || !shift || !angle || !scale) return call.fail("missing registration input");
        call.single_threaded();
        cv::Mat r, m;
        if (!call.input(*reference, r) || !call.input(*moving, m)) return call.failed();
        orvo::registration::Registration found;
        if (!orvo::registration::register_by_features(r, m, found)) {
            found = orvo::registration::Registration();
            orvo::registration::register_by_phase(r, m, found);
        }
        // The numbers are written before the image is converted, so they are already set if that
        // last step fails.
        shift[0] = found.shift[0];
        shift[1] = found.shift[1];
        *angle = found.angle;
        *scale = found.scale;
        return call.output_keep_depth(found.registered, out, "could not convert registered image");
    });
}

}  // extern "C"
