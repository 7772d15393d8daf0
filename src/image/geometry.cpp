// Geometric transforms: affine and perspective warps, their matrices from point pairs, pyramid
// steps, resizing and rotation about the image centre.
//
// Orientation rules: an affine matrix is OpenCV's 2 x 3 (x' = m00 x + m01 y + m02, ...) and is
// also accepted as its 3 x 2 transpose; a perspective matrix always arrives transposed (row
// vectors: [x' y' w'] = [x y 1] T) but the matrix operations return OpenCV's orientation.
#include "frame/frame.hpp"
#include "frame/limits.hpp"

#include <opencv2/imgproc.hpp>

#include <array>
#include <cmath>
#include <cstdint>

using orvo::Call;

namespace {

constexpr const char* target_too_large =
    "target image must not exceed 268435456 bytes or 64 times the input image";

// Warps and resizes write into a block whose size the caller chose: the shared result rule
// bounds it by the input (its count is checked in 64 bits before OpenCV allocates it).
bool target_fits(Call& call, int rows, int cols, const cv::Mat& like)
{
    return orvo::result_fits(call, rows, cols, like.channels(), orvo::interface_element_bytes(like),
                             orvo::mat_bytes(like), target_too_large);
}

// Bilinear warp with a zero border, as both warps and the rotation use it.
void warp_affine(const cv::Mat& src, cv::Mat& dst, const cv::Mat& m, cv::Size size)
{
    cv::warpAffine(src, dst, m, size, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(0, 0, 0, 0));
}

// N point rows (x in column 0, y in column 1) as single-precision points; false unless the
// list is one plane, N rows and 2 columns.
template <size_t N>
bool read_points(const cv::Mat& list, std::array<cv::Point2f, N>& points)
{
    if (list.channels() != 1 || list.rows != static_cast<int>(N) || list.cols != 2) return false;
    cv::Mat doubles;
    list.convertTo(doubles, CV_64F);
    for (size_t i = 0; i < N; ++i) {
        const double* row = doubles.ptr<double>(static_cast<int>(i));
        points[i] = cv::Point2f(static_cast<float>(row[0]), static_cast<float>(row[1]));
    }
    return true;
}

template <size_t N>
bool points_are_finite(const std::array<cv::Point2f, N>& points)
{
    for (const cv::Point2f& p : points)
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
    return true;
}

// The linear systems of OpenCV's getAffineTransform and getPerspectiveTransform, built and
// solved exactly as they are there, but keeping the solver's verdict: OpenCV returns an
// all-zero matrix when the system is singular (coincident or collinear points).
bool affine_from_points(const cv::Point2f* src, const cv::Point2f* dst, cv::Mat& m)
{
    m.create(2, 3, CV_64F);
    cv::Mat x(6, 1, CV_64F, m.ptr());
    double a[6 * 6], b[6];
    cv::Mat A(6, 6, CV_64F, a), B(6, 1, CV_64F, b);
    for (int i = 0; i < 3; ++i) {
        const int j = i * 12, k = i * 12 + 6;
        a[j] = a[k + 3] = src[i].x;
        a[j + 1] = a[k + 4] = src[i].y;
        a[j + 2] = a[k + 5] = 1;
        a[j + 3] = a[j + 4] = a[j + 5] = 0;
        a[k] = a[k + 1] = a[k + 2] = 0;
        b[i * 2] = dst[i].x;
        b[i * 2 + 1] = dst[i].y;
    }
    return cv::solve(A, B, x);
}

bool perspective_from_points(const cv::Point2f* src, const cv::Point2f* dst, cv::Mat& m)
{
    m.create(3, 3, CV_64F);
    cv::Mat x(8, 1, CV_64F, m.ptr());
    double a[8][8], b[8];
    cv::Mat A(8, 8, CV_64F, a), B(8, 1, CV_64F, b);
    for (int i = 0; i < 4; ++i) {
        a[i][0] = a[i + 4][3] = src[i].x;
        a[i][1] = a[i + 4][4] = src[i].y;
        a[i][2] = a[i + 4][5] = 1;
        a[i][3] = a[i][4] = a[i][5] = a[i + 4][0] = a[i + 4][1] = a[i + 4][2] = 0;
        a[i][6] = -src[i].x * dst[i].x;
        a[i][7] = -src[i].y * dst[i].x;
        a[i + 4][6] = -src[i].x * dst[i].y;
        a[i + 4][7] = -src[i].y * dst[i].y;
        b[i] = dst[i].x;
        b[i + 4] = dst[i].y;
    }
    const bool solved = cv::solve(A, B, x, cv::DECOMP_LU);
    m.ptr<double>()[8] = 1.0;
    return solved;
}

// The shared body of the two matrix operations: convert both lists, read N points from each,
// solve, return the float64 matrix in OpenCV's orientation.
template <size_t N, class Solve>
int transform_matrix(Call& call, const orvo_image* source_points, const orvo_image* target_points,
                     const char* shape_text, const char* singular_text, const char* could_not_convert, orvo_image* out,
                     Solve&& solve)
{
    if (!source_points || !target_points) return call.fail("missing source or target points");
    cv::Mat source_list, target_list;
    if (!call.input(*source_points, source_list)) return call.failed();
    if (!call.input(*target_points, target_list)) return call.failed();
    std::array<cv::Point2f, N> source, target;
    const bool source_ok = read_points(source_list, source);
    const bool target_ok = read_points(target_list, target);
    if (!source_ok || !target_ok) return call.fail(shape_text);
    if (!points_are_finite(source) || !points_are_finite(target)) return call.fail("transform points must be finite");
    cv::Mat m;
    if (!solve(source.data(), target.data(), m)) return call.fail(singular_text);
    return call.output(m, out, could_not_convert);
}

}  // namespace

extern "C" {

ORVO_API int orvo_affine_transform_image(const orvo_image* image, const orvo_image* matrix, int target_rows,
                                         int target_cols, orvo_image* out)
{
    return orvo::record_call(out, "unknown affine transform failure", [&](Call& call) {
        if (!image || !matrix) return call.fail("missing image or affine matrix input");
        if (target_rows <= 0 || target_cols <= 0) return call.fail("target image size must be positive");
        call.single_threaded();
        cv::Mat src, m;
        if (!call.input(*image, src)) return call.failed();
        if (!call.input(*matrix, m)) return call.failed();
        if (m.channels() != 1) return call.fail("affine matrix must be single-channel");
        if (m.rows == 3 && m.cols == 2) m = m.t();
        if (m.rows != 2 || m.cols != 3) return call.fail("affine matrix must be 2x3");
        if (m.depth() != CV_64F) m.convertTo(m, CV_64F);
        if (!target_fits(call, target_rows, target_cols, src)) return call.failed();
        cv::Mat dst;
        warp_affine(src, dst, m, cv::Size(target_cols, target_rows));
        return call.output(dst, out, "could not convert affine transform image");
    });
}

ORVO_API int orvo_perspective_transform_image(const orvo_image* image, const orvo_image* matrix, int target_rows,
                                              int target_cols, orvo_image* out)
{
    return orvo::record_call(out, "unknown perspective transform failure", [&](Call& call) {
        if (!image || !matrix) return call.fail("missing image or perspective matrix input");
        if (target_rows <= 0 || target_cols <= 0) return call.fail("target image size must be positive");
        call.single_threaded();
        cv::Mat src, t;
        if (!call.input(*image, src)) return call.failed();
        if (!call.input(*matrix, t)) return call.failed();
        if (t.channels() != 1 || t.rows != 3 || t.cols != 3) return call.fail("perspective matrix must be 3x3");
        cv::Mat m = t.t();
        if (m.depth() != CV_64F) m.convertTo(m, CV_64F);
        if (!target_fits(call, target_rows, target_cols, src)) return call.failed();
        cv::Mat dst;
        cv::warpPerspective(src, dst, m, cv::Size(target_cols, target_rows), cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                            cv::Scalar(0, 0, 0, 0));
        return call.output(dst, out, "could not convert perspective transform image");
    });
}

ORVO_API int orvo_get_affine_transform_matrix(const orvo_image* source_points, const orvo_image* target_points,
                                              orvo_image* out)
{
    return orvo::record_call(out, "unknown affine matrix failure", [&](Call& call) {
        return transform_matrix<3>(call, source_points, target_points, "affine transform points must be 3x2 matrices",
                                   "affine transform points must not be collinear",
                                   "could not convert affine transform matrix", out, affine_from_points);
    });
}

ORVO_API int orvo_get_perspective_transform_matrix(const orvo_image* source_points, const orvo_image* target_points,
                                                   orvo_image* out)
{
    return orvo::record_call(out, "unknown perspective matrix failure", [&](Call& call) {
        return transform_matrix<4>(call, source_points, target_points,
                                   "perspective transform points must be 4x2 matrices",
                                   "perspective transform points must not include three collinear points",
                                   "could not convert perspective transform matrix", out, perspective_from_points);
    });
}

ORVO_API int orvo_pyramid_image(const orvo_image* image, int direction, orvo_image* out)
{
    return orvo::record_call(out, "unknown pyramid failure", [&](Call& call) {
        if (!image) return call.fail("missing image input");
        call.single_threaded();
        cv::Mat src;
        if (!call.input(*image, src)) return call.failed();
        cv::Mat dst;
        if (direction == 0)
            cv::pyrDown(src, dst, cv::Size(), cv::BORDER_DEFAULT);
        else if (direction == 1)
            cv::pyrUp(src, dst, cv::Size(), cv::BORDER_DEFAULT);
        else
            return call.fail("unsupported pyramid direction");
        return call.output(dst, out, "could not convert pyramid image");
    });
}

ORVO_API int orvo_resize_image(const orvo_image* image, int target_rows, int target_cols, int interpolation,
                               orvo_image* out)
{
    return orvo::record_call(out, "unknown resize failure", [&](Call& call) {
        if (!image) return call.fail("missing image input");
        if (target_rows <= 0 || target_cols <= 0) return call.fail("target image size must be positive");
        if (interpolation < cv::INTER_NEAREST || interpolation > cv::INTER_LANCZOS4)
            return call.fail("unsupported interpolation method");
        call.single_threaded();
        cv::Mat src;
        if (!call.input(*image, src)) return call.failed();
        if (!target_fits(call, target_rows, target_cols, src)) return call.failed();
        cv::Mat dst;
        cv::resize(src, dst, cv::Size(target_cols, target_rows), 0, 0, interpolation);
        return call.output(dst, out, "could not convert resized image");
    });
}

ORVO_API int orvo_rotate_image(const orvo_image* image, double angle, int crop, orvo_image* out)
{
    return orvo::record_call(out, "unknown rotate failure", [&](Call& call) {
        if (!image) return call.fail("missing image input");
        if (!std::isfinite(angle)) return call.fail("rotation angle must be finite");
        call.single_threaded();
        cv::Mat src;
        if (!call.input(*image, src)) return call.failed();
        // The centre of a 4 x 4 image is (2, 2): half the counts, in single precision.
        const cv::Point2f centre(static_cast<float>(src.cols) * 0.5f, static_cast<float>(src.rows) * 0.5f);
        cv::Mat r = cv::getRotationMatrix2D(centre, angle, 1.0);
        cv::Size size = src.size();
        if (crop != 1) {
            // A frame that holds the whole rotated image, with the image centred in it.
            const cv::Rect bounds =
                cv::RotatedRect(centre, cv::Size2f(static_cast<float>(src.cols), static_cast<float>(src.rows)),
                                static_cast<float>(angle))
                    .boundingRect();
            r.at<double>(0, 2) += bounds.width * 0.5 - centre.x;
            r.at<double>(1, 2) += bounds.height * 0.5 - centre.y;
            size = bounds.size();
        }
        cv::Mat dst;
        warp_affine(src, dst, r, size);
        return call.output(dst, out, "could not convert rotated image");
    });
}

}  // extern "C"
