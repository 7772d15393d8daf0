// Every exported function against the values a user types by mistake or a computation produces:
// sizes, windows, counts and levels far beyond the image (up to 2147483647), iteration counts up
// to 2147483647, float images holding NaN, infinities and the largest floats, degenerate point
// sets and tracker boxes of every shape. Each call runs in a child process with a time limit and
// a memory cap (isolated.hpp): it must return its status under the protocol, and a crash, a hang
// or a runaway allocation fails it. The table must name every function the header declares,
// either with its cases or with the reason none of the classes applies.
#include "sweep.hpp"

#include <opencv2/imgproc.hpp>

#include <array>
#include <cfloat>
#include <cmath>
#include <csignal>
#include <cstdio>

#include <unistd.h>

using namespace orvo_sweep;
using orvo_test::InputImage;
using orvo_test::planar_from_mat;

namespace {

using Row = std::function<void(Sweep&)>;

// Inputs shared by the rows, each built once from pattern() or from an OpenCV matrix. Two sizes in
// gray and RGB let a row choose cheap pixels for the costlier calls and 100 x 100 where the image
// should be larger than a common window.
struct Images {
    InputImage gray32 = planar_from_mat(pattern(32, 32, CV_8UC1));
    InputImage rgb32 = planar_from_mat(pattern(32, 32, CV_8UC3));
    InputImage gray100 = planar_from_mat(pattern(100, 100, CV_8UC1));
    InputImage rgb100 = planar_from_mat(pattern(100, 100, CV_8UC3));
    // All nine cells are set, while the cross below sets five (the middle row and column), so the
    // morphology rows meet both a full rectangle and a shape with holes at the corners.
    InputImage element3 = planar_from_mat(cv::Mat::ones(3, 3, CV_8U));
    InputImage cross3 = planar_from_mat(cv::getStructuringElement(cv::MORPH_CROSS, cv::Size(3, 3)));
};

// Rows keep references to this object long after the code that built them has returned. The
// function-local static makes that valid: it is constructed on the first call, stays constant and
// lives until the program ends.
const Images& images()
{
    static const Images in;
    return in;
}

// Float images of 16 x 16 with one odd pixel: +inf, -inf, NaN, the largest and the lowest
// float, in float32 and float64, one and three planes.
struct OddImage {
    std::string label;
    InputImage image;
};

// The list is built once, on first use, and holds 5 values x 2 depths x 2 plane counts = 20
// images, so each odd_pixels sweep makes 20 calls.
const std::vector<OddImage>& odd_images()
{
    static const std::vector<OddImage> list = [] {
        std::vector<OddImage> out;
        const std::vector<std::pair<std::string, double>> values = {
            {"+inf", inf_value}, {"-inf", -inf_value}, {"NaN", nan_value}, {"FLT_MAX", FLT_MAX}, {"-FLT_MAX", -FLT_MAX}};
        for (int depth : {CV_32F, CV_64F})
            for (int planes : {1, 3})
                for (const auto& v : values) {
                    cv::Mat m = pattern(16, 16, CV_MAKETYPE(depth, planes));
                    // The value starts as a 1 x 1 double matrix with the value in each plane and
                    // is then converted to the image's depth. FLT_MAX fits both depths, and
                    // infinities and NaN survive the conversion.
                    cv::Mat one(1, 1, CV_64FC(planes), cv::Scalar::all(v.second));
                    one.convertTo(one, depth);
                    // Rect takes x before y, so the odd pixel sits at column 7, row 5, away from
                    // the border. Size and type match the view exactly; otherwise copyTo would
                    // allocate a new matrix for the temporary view and leave m unchanged.
                    one.copyTo(m(cv::Rect(7, 5, 1, 1)));
                    char label[96];
                    std::snprintf(label, sizeof label, "%s pixel, %s, %d plane%s", v.first.c_str(),
                                  depth == CV_32F ? "float32" : "float64", planes, planes == 1 ? "" : "s");
                    out.push_back({label, planar_from_mat(m)});
                }
        return out;
    }();
    return list;
}

// Each odd image in place of the image input (planes the function cannot take fail with a text).
template <class R, class F>
void odd_pixels(Sweep& s, F call)
{
    // R appears only inside the lambda, so callers must name it, as in odd_pixels<orvo_image>; F
    // is deduced. The image goes in as the first argument of call and the result slot as the
    // second.
    for (const OddImage& odd : odd_images())
        s.survives(odd.label, [&](R* o) { return call(odd.image.get(), o); });
}

// Runs call once for each value, with the value in the case name so that a report points to the
// exact input. R must be given by the caller; V comes from the vector's element type, so integers
// and doubles share this code.
template <class R, class V, class F>
void each(Sweep& s, const std::string& name, const std::vector<V>& values, F call)
{
    for (V v : values) {
        std::string text = std::to_string(v);
        // std::to_string writes doubles in fixed notation with six decimals: 1e300 would become a
        // string of over 300 characters and 1e-300 would read 0.000000. With %g they read 1e+300
        // and 1e-300.
        if (std::is_floating_point<V>::value) {
            char b[32];
            std::snprintf(b, sizeof b, "%g", static_cast<double>(v));
            text = b;
        }
        s.survives(name + " = " + text, [&](R* o) { return call(v, o); });
    }
}

// Point lists for the two matrix operations.
InputImage points(std::initializer_list<double> xy)
{
    // The numbers are x, y pairs, one point per matrix row: {0, 0, 10, 0, 0, 10} has 6 values and
    // gives 3 rows of 2. The count must be even, since the division would drop a last single
    // number.
    const std::vector<double> v(xy);
    // The Mat constructor only wraps v's storage and takes a non-const pointer, hence the
    // const_cast. clone() gives the matrix memory of its own, so nothing refers to v once the
    // function returns.
    return planar_from_mat(cv::Mat(static_cast<int>(v.size() / 2), 2, CV_64F, const_cast<double*>(v.data())).clone());
}

// Fills the table with one row per exported function, keyed by its exact name. The lambdas are
// only stored here and run later from run_rows, so whatever they use must outlive this call: the
// static Images object, function-local statics, or string literals whose pointers are captured by
// value.
void add_geometry_and_filters(std::map<std::string, Row>& t)
{
    const Images& in = images();
    // The matrix [1 0 1; 0 1 2] has an identity linear part and an offset of 1 in x and 2 in y.
    const InputImage affine = planar_from_mat((cv::Mat_<double>(2, 3) << 1, 0, 1, 0, 1, 2));
    // The rows use this static copy, without a capture, because the local matrix above is gone by
    // the time they run.
    static const InputImage shift = affine;
    static const InputImage identity = planar_from_mat(cv::Mat::eye(3, 3, CV_64F));

    t["orvo_affine_transform_image"] = [&in](Sweep& s) {
        // The sizes probe different limits. INT_MAX x 1 has the largest side but a pixel count
        // that still fits an int; 46341 x 46341 = 2147488281 is the first square whose count
        // passes INT_MAX (2147483647); 50000 x 50000 = 2500000000 is well past it.
        const std::vector<std::pair<int, int>> sizes = {{INT_MAX, 1}, {1, INT_MAX}, {50000, 50000}, {46341, 46341}};
        for (const auto& size : sizes)
            s.survives("target " + std::to_string(size.first) + " x " + std::to_string(size.second), [&](orvo_image* o) {
                return orvo_affine_transform_image(in.gray32.get(), shift.get(), size.first, size.second, o);
            });
        odd_pixels<orvo_image>(s, [](const orvo_image* i, orvo_image* o) {
            return orvo_affine_transform_image(i, shift.get(), 16, 16, o);
        });
    };
    t["orvo_perspective_transform_image"] = [&in](Sweep& s) {
        const std::vector<std::pair<int, int>> sizes = {{INT_MAX, 1}, {1, INT_MAX}, {50000, 50000}};
        for (const auto& size : sizes)
            s.survives("target " + std::to_string(size.first) + " x " + std::to_string(size.second), [&](orvo_image* o) {
                return orvo_perspective_transform_image(in.gray32.get(), identity.get(), size.first, size.second, o);
            });
        odd_pixels<orvo_image>(s, [](const orvo_image* i, orvo_image* o) {
            return orvo_perspective_transform_image(i, identity.get(), 16, 16, o);
        });
    };
    // Degenerate point sets: coincident and collinear points have no transform.
    const char* no_affine = "affine transform points must not be collinear";
    // Both texts are the expected errors, compared by fails(), so rewording the message in the
    // library means changing it here too.
    const char* no_perspective = "perspective transform points must not include three collinear points";
    t["orvo_get_affine_transform_matrix"] = [no_affine](Sweep& s) {
        const InputImage good = points({0, 0, 10, 0, 0, 10});
        // The order matters: the collinear target case below picks its points by position, as
        // bad[2]. Two equal points belong here because they and any third point always lie on one
        // line.
        const std::vector<std::pair<std::string, InputImage>> bad = {
            {"coincident", points({3, 3, 3, 3, 3, 3})}, {"two equal", points({0, 0, 0, 0, 5, 9})},
            {"collinear", points({0, 0, 1, 1, 2, 2})}, {"all zero", points({0, 0, 0, 0, 0, 0})}};
        for (const auto& b : bad)
            s.fails("source " + b.first, [&](orvo_image* o) { return orvo_get_affine_transform_matrix(b.second.get(), good.get(), o); },
                    no_affine);
        // A degenerate target is a valid (flattening) transform.
        s.survives("collinear target", [&](orvo_image* o) {
            // bad[2] is (0, 0), (1, 1), (2, 2). As a source it leaves the equations without a
            // unique solution, but as a target it only supplies their right-hand side, so the good
            // source still determines a matrix.
            return orvo_get_affine_transform_matrix(good.get(), bad[2].second.get(), o);
        });
        // The points are (0, 0), (inf, 0) and (0, NaN), so one set covers both kinds of non-finite
        // value. The expected text is the finiteness error, not the collinearity one.
        const InputImage odd = points({0, 0, inf_value, 0, 0, nan_value});
        s.fails("non-finite source", [&](orvo_image* o) { return orvo_get_affine_transform_matrix(odd.get(), good.get(), o); },
                "transform points must be finite");
        s.fails("non-finite target", [&](orvo_image* o) { return orvo_get_affine_transform_matrix(good.get(), odd.get(), o); },
                "transform points must be finite");
    };
    t["orvo_get_perspective_transform_matrix"] = [no_perspective](Sweep& s) {
        // Four corners of a 10 x 10 square in order around it, so no three of them share a line.
        const InputImage good = points({0, 0, 10, 0, 10, 10, 0, 10});
        // "three collinear" has a sound fourth point: (0, 0), (5, 0) and (10, 0) share a line and
        // (0, 10) does not. It shows that one bad triple is enough to reject the set. "two equal"
        // is rejected by the same rule, as the repeated point forms a line with any third.
        const std::vector<std::pair<std::string, InputImage>> bad = {
            {"coincident", points({3, 3, 3, 3, 3, 3, 3, 3})}, {"collinear", points({0, 0, 1, 1, 2, 2, 3, 3})},
            {"three collinear", points({0, 0, 5, 0, 10, 0, 0, 10})}, {"two equal", points({0, 0, 0, 0, 10, 10, 0, 10})}};
        for (const auto& b : bad) {
            // The same set is used twice with different demands: as a source it must give the
            // exact error, as a target the call must only return properly within its limits.
            s.fails("source " + b.first, [&](orvo_image* o) {
                return orvo_get_perspective_transform_matrix(b.second.get(), good.get(), o);
            }, no_perspective);
            // Onto degenerate targets the system may still be solvable (a degenerate transform).
            s.survives("target " + b.first, [&](orvo_image* o) {
                return orvo_get_perspective_transform_matrix(good.get(), b.second.get(), o);
            });
        }
        const InputImage odd = points({0, 0, 10, 0, nan_value, 10, 0, -inf_value});
        s.fails("non-finite source", [&](orvo_image* o) { return orvo_get_perspective_transform_matrix(odd.get(), good.get(), o); },
                "transform points must be finite");
    };
    t["orvo_pyramid_image"] = [](Sweep& s) {
        for (int d : {0, 1})
            odd_pixels<orvo_image>(s, [d](const orvo_image* i, orvo_image* o) { return orvo_pyramid_image(i, d, o); });
    };
    t["orvo_resize_image"] = [&in](Sweep& s) {
        const std::vector<std::pair<int, int>> sizes = {{INT_MAX, 1}, {1, INT_MAX}, {50000, 50000}, {46341, 46341}};
        // Each of the methods 0 to 4 meets each of the four sizes, 20 calls in all, on the
        // three-plane image, so the byte count is three times the pixel count.
        for (int m = 0; m <= 4; ++m)
            for (const auto& size : sizes)
                s.survives("method " + std::to_string(m) + " target " + std::to_string(size.first) + " x " +
                               std::to_string(size.second),
                           [&](orvo_image* o) { return orvo_resize_image(in.rgb32.get(), size.first, size.second, m, o); });
        // From 16 x 16 the target 24 and 9 enlarges one side and shrinks the other, so the odd
        // pixel passes through both directions of scaling in one call.
        for (int m = 0; m <= 4; ++m)
            odd_pixels<orvo_image>(s, [m](const orvo_image* i, orvo_image* o) { return orvo_resize_image(i, 24, 9, m, o); });
    };
    t["orvo_rotate_image"] = [&in](Sweep& s) {
        // Non-finite angles must be refused with the same text whether or not crop is set.
        for (int crop : {0, 1})
            for (double a : {nan_value, inf_value, -inf_value})
                s.fails("angle " + std::to_string(a) + " crop " + std::to_string(crop),
                        [&](orvo_image* o) { return orvo_rotate_image(in.gray32.get(), a, crop, o); },
                        "rotation angle must be finite");
        // Finite angles are accepted however large: 1e300 is beyond the range of float, -1e30 is
        // beyond a 64-bit integer, and 1e9 still fits an int.
        for (double a : {1e300, -1e30, 1e9})
            s.survives("angle " + std::to_string(a), [&](orvo_image* o) { return orvo_rotate_image(in.gray32.get(), a, 0, o); });
        odd_pixels<orvo_image>(s, [](const orvo_image* i, orvo_image* o) { return orvo_rotate_image(i, 33, 0, o); });
    };

    t["orvo_blur_image"] = [&in](Sweep& s) {
        // Rows, columns and both together are swept separately: one huge side gives a long thin
        // window whose area may still fit an int, while two huge sides multiply.
        each<orvo_image>(s, "kernel rows", huge_ints(), [&](int v, orvo_image* o) { return orvo_blur_image(in.gray100.get(), v, 3, o); });
        each<orvo_image>(s, "kernel cols", huge_ints(), [&](int v, orvo_image* o) { return orvo_blur_image(in.rgb32.get(), 1, v, o); });
        each<orvo_image>(s, "kernel side", huge_ints(), [&](int v, orvo_image* o) { return orvo_blur_image(in.gray32.get(), v, v, o); });
        odd_pixels<orvo_image>(s, [](const orvo_image* i, orvo_image* o) { return orvo_blur_image(i, 3, 5, o); });
    };
    t["orvo_gaussian_blur_image"] = [&in](Sweep& s) {
        std::vector<int> odd_sizes;
        // Setting the lowest bit makes each size odd, so the window has a centre and the sweep is
        // not spent on even sizes. It cannot overflow: 1000 becomes 1001, and INT_MAX is odd
        // already and stays as it is, where adding 1 would wrap.
        for (int v : huge_ints()) odd_sizes.push_back(v | 1);
        each<orvo_image>(s, "kernel rows", odd_sizes, [&](int v, orvo_image* o) {
            return orvo_gaussian_blur_image(in.gray100.get(), v, 3, 0, 0, o);
        });
        each<orvo_image>(s, "kernel side", odd_sizes, [&](int v, orvo_image* o) {
            return orvo_gaussian_blur_image(in.rgb32.get(), v, v, 2, 2, o);
        });
        // The kernel stays at 3 x 3 here, so only the arithmetic on sigma is under strain and not
        // the size of the window.
        each<orvo_image>(s, "sigma (kernel 3)", huge_doubles(), [&](double v, orvo_image* o) {
            return orvo_gaussian_blur_image(in.gray32.get(), 3, 3, v, v, o);
        });
        odd_pixels<orvo_image>(s, [](const orvo_image* i, orvo_image* o) { return orvo_gaussian_blur_image(i, 5, 3, 1.5, 0, o); });
    };
    t["orvo_bilateral_filter_image"] = [&in](Sweep& s) {
        // Diameter and sigma space are swept one at a time with the other held small, so a failure
        // points to a single argument.
        each<orvo_image>(s, "diameter", huge_ints(), [&](int v, orvo_image* o) {
            return orvo_bilateral_filter_image(in.gray100.get(), v, 20, 5, o);
        });
        each<orvo_image>(s, "sigma space (diameter 5)", huge_doubles(), [&](double v, orvo_image* o) {
            return orvo_bilateral_filter_image(in.rgb32.get(), 5, 20, v, o);
        });
        odd_pixels<orvo_image>(s, [](const orvo_image* i, orvo_image* o) { return orvo_bilateral_filter_image(i, 5, 20, 5, o); });
    };
    t["orvo_filter2d_image"] = [&in](Sweep& s) {
        // A caller's kernel is bounded by its own size; a large one on odd pixels takes the direct path.
        static const InputImage large = planar_from_mat(cv::Mat(cv::Mat::ones(15, 15, CV_64F) / 225.0));
        static const InputImage small = planar_from_mat(cv::Mat(cv::Mat::ones(3, 3, CV_64F) / 9.0));
        // k is captured by value, but it is a pointer to one of the two statics, so no kernel is
        // copied.
        for (const InputImage* k : {&small, &large})
            odd_pixels<orvo_image>(s, [k](const orvo_image* i, orvo_image* o) { return orvo_filter2d_image(i, k->get(), 0, o); });
        s.survives("15 x 15 kernel on 100 x 100", [&](orvo_image* o) { return orvo_filter2d_image(in.gray100.get(), large.get(), 1, o); });
    };
    t["orvo_median_image"] = [&in](Sweep& s) {
        std::vector<int> odd_sizes;
        for (int v : huge_ints()) odd_sizes.push_back(v | 1);
        each<orvo_image>(s, "size", odd_sizes, [&](int v, orvo_image* o) { return orvo_median_image(in.gray100.get(), v, o); });
        each<orvo_image>(s, "size (RGB)", odd_sizes, [&](int v, orvo_image* o) { return orvo_median_image(in.rgb32.get(), v, o); });
        // The sweeps above use 8-bit images; these small odd windows put NaN and infinities into
        // the ordering of float pixels that a median depends on.
        for (int k : {3, 5, 7})
            odd_pixels<orvo_image>(s, [k](const orvo_image* i, orvo_image* o) { return orvo_median_image(i, k, o); });
    };

    t["orvo_create_structuring_element"] = [](Sweep& s) {
        // Each shape is stretched along one side, then the other, then both. There is no input
        // image here: the two sizes alone decide how large the result would be.
        for (int shape = 0; shape <= 3; ++shape) {
            const std::string name = "shape " + std::to_string(shape);
            each<orvo_image>(s, name + " rows (1 col)", huge_ints(), [&](int v, orvo_image* o) {
                return orvo_create_structuring_element(shape, v, 1, o);
            });
            each<orvo_image>(s, name + " cols (1 row)", huge_ints(), [&](int v, orvo_image* o) {
                return orvo_create_structuring_element(shape, 1, v, o);
            });
            each<orvo_image>(s, name + " side", huge_ints(), [&](int v, orvo_image* o) {
                return orvo_create_structuring_element(shape, v, v, o);
            });
        }
    };
    t["orvo_morphology_image"] = [&in](Sweep& s) {
        // Eight operations with two elements give 16 sweeps over huge_counts(), all on the 100 x
        // 100 image with the same anchor and border arguments.
        for (int op = 0; op <= 7; ++op)
            for (const InputImage* e : {&in.element3, &in.cross3}) {
                // The element is recognised by its address inside the shared Images object, so the
                // loop must list pointers to those members and not to copies.
                const std::string name = "operation " + std::to_string(op) + (e == &in.element3 ? " square" : " cross");
                // In a plain dilation with the 3 x 3 square, each iteration carries a value one
                // pixel further, so 99 iterations already span 100 pixels. A count of 2147483647
                // adds no more reach, yet the call still has to return within the time limit.
                each<orvo_image>(s, name + " iterations", huge_counts(), [&](int v, orvo_image* o) {
                    return orvo_morphology_image(in.gray100.get(), e->get(), op, v, -1, -1, 0, 0, 0, o);
                });
            }
        // The anchor (0, 0) is a corner of the element instead of its centre, so repeated passes
        // spread to one side only and the offset grows with the count.
        each<orvo_image>(s, "dilation, anchor (0, 0), default border, iterations", huge_counts(), [&](int v, orvo_image* o) {
            return orvo_morphology_image(in.rgb32.get(), in.element3.get(), 1, v, 0, 0, 4, 1, 0, o);
        });
        each<orvo_image>(s, "erosion, reflect border, iterations", huge_counts(), [&](int v, orvo_image* o) {
            return orvo_morphology_image(in.gray32.get(), in.cross3.get(), 0, v, -1, -1, 2, 1, 0, o);
        });
        // The 3 x 3 element has anchor positions 0 to 2 on each axis, so a huge value lies far
        // outside it. The iteration count is kept at 3 so that only the anchor is being tested.
        each<orvo_image>(s, "anchor", huge_ints(), [&](int v, orvo_image* o) {
            return orvo_morphology_image(in.gray32.get(), in.element3.get(), 2, 3, v, v, 4, 1, 0, o);
        });
        odd_pixels<orvo_image>(s, [&](const orvo_image* i, orvo_image* o) {
            return orvo_morphology_image(i, in.cross3.get(), 4, 2, -1, -1, 4, 1, 0, o);
        });
    };
    t["orvo_thin_image"] = [](Sweep& s) {
        for (int m : {0, 1})
            odd_pixels<orvo_image>(s, [m](const orvo_image* i, orvo_image* o) { return orvo_thin_image(i, m, o); });
    };
    t["orvo_convert_color_image"] = [](Sweep& s) {
        // 17 codes on 20 images make 340 calls. Every code meets both one and three planes, so a
        // code that cannot take one of them must answer with an error instead of reading planes
        // that are not there.
        for (int code = 0; code <= 16; ++code)
            odd_pixels<orvo_image>(s, [code](const orvo_image* i, orvo_image* o) { return orvo_convert_color_image(i, code, o); });
    };
    t["orvo_canny_image"] = [](Sweep& s) {
        odd_pixels<orvo_image>(s, [](const orvo_image* i, orvo_image* o) { return orvo_canny_image(i, 10, 30, 3, o); });
    };
    t["orvo_sobel_image"] = [](Sweep& s) {
        odd_pixels<orvo_image>(s, [](const orvo_image* i, orvo_image* o) { return orvo_sobel_image(i, 1, 1, o); });
        // The first-axis order alone is raised, with the other at 0. The row has no captures, so
        // it fetches the shared image through images().
        each<orvo_image>(s, "order", std::vector<int>{30, 1000, INT_MAX}, [](int v, orvo_image* o) {
            return orvo_sobel_image(images().gray32.get(), v, 0, o);
        });
    };
}

}  // namespace

// Rows of the later families (stress_more.cpp).
void add_stress_rows(std::map<std::string, Row>& t);

namespace {

// The table is built on the first call and read by all the tests. Being a map, it is walked in
// name order, which fixes the order of the runs.
const std::map<std::string, Row>& table()
{
    static const std::map<std::string, Row> t = [] {
        std::map<std::string, Row> rows;
        add_geometry_and_filters(rows);
        // This writes into the same map after the rows above, so a name that both functions assign
        // would keep the row from this call.
        add_stress_rows(rows);
        return rows;
    }();
    return t;
}

// The rows whose names start with one of `prefixes` (empty: every row), in one child each.
void run_rows(const std::vector<std::string>& prefixes, bool others)
{
    // The totals cover only the rows this call selects. They are printed for information and
    // decide nothing; the slowest case is a guide to how near a row comes to the time limit.
    size_t total = 0;
    std::string slowest;
    double slowest_seconds = 0;
    for (const auto& row : table()) {
        bool match = false;
        // rfind with start position 0 can only match at the very beginning, so this is a prefix
        // test: "orvo_blur" takes orvo_blur_image but not orvo_gaussian_blur_image.
        for (const std::string& p : prefixes) match = match || row.first.rfind(p, 0) == 0;
        // A row runs when match and others differ: with others false the matching rows run, with
        // others true the ones no prefix matches. An empty list with others true therefore runs
        // the whole table.
        if (match == others) continue;
        // Each row gets a fresh Sweep with the default limits, so its case count and slowest time
        // belong to that function alone.
        Sweep s(row.first, Limits());
        row.second(s);
        // A row that made no call would otherwise pass unnoticed, for example one whose value list
        // came out empty.
        EXPECT_GT(s.cases(), 0u) << row.first;
        std::printf("%s: %zu cases, slowest %.2f s (%s)\n", row.first.c_str(), s.cases(), s.slowest_seconds(),
                    s.slowest_case().c_str());
        // Output still in the buffer when a child is forked is copied into the child and could be
        // printed twice, so it is emptied before the next row starts.
        std::fflush(stdout);
        total += s.cases();
        if (s.slowest_seconds() > slowest_seconds) {
            slowest_seconds = s.slowest_seconds();
            slowest = row.first + " / " + s.slowest_case();
        }
    }
    std::printf("%zu isolated cases, slowest %.2f s (%s)\n", total, slowest_seconds, slowest.c_str());
}

// These lists divide the table between the tests. Keep them free of overlap: a row matched by two
// lists runs twice. A row that no list matches is still run by
// EveryOtherFunctionStaysWithinItsLimits.
const std::vector<std::string> image_families = {"orvo_affine", "orvo_perspective", "orvo_get_", "orvo_pyramid",
                                                 "orvo_resize", "orvo_rotate", "orvo_blur", "orvo_gaussian_blur",
                                                 "orvo_bilateral", "orvo_filter2d", "orvo_median_image",
                                                 "orvo_create_structuring", "orvo_morphology", "orvo_thin",
                                                 "orvo_convert_color", "orvo_canny", "orvo_sobel"};
const std::vector<std::string> feature_families = {"orvo_detect_", "orvo_compute_", "orvo_match", "orvo_draw",
                                                   "orvo_hough"};
const std::vector<std::string> tracker_families = {"orvo_tracker"};
const std::vector<std::string> model_families = {"orvo_stitch", "orvo_superres", "orvo_dnn"};

}  // namespace

// Checks both directions: a function added to the header without a row fails, and so does a row
// whose function was renamed or removed. Only the names are compared; the cases themselves run in
// the tests below.
TEST(StressSweep, EveryDeclaredFunctionHasARowAndEveryRowIsDeclared)
{
    const std::set<std::string> declared = declared_functions(ORVO_HEADER);
    // With an empty set the first loop below would check nothing, so a broken parse stops the test
    // here with a clear message.
    ASSERT_GT(declared.size(), 50u) << "header parse found too few declarations";
    for (const std::string& name : declared) EXPECT_TRUE(table().count(name)) << name << " has no stress row";
    for (const auto& row : table()) EXPECT_TRUE(declared.count(row.first)) << row.first << " is not declared";
}

TEST(StressSweep, TwoDimensionalOperationsStayWithinTheirLimits) { run_rows(image_families, false); }

TEST(StressSweep, FeatureOperationsStayWithinTheirLimits) { run_rows(feature_families, false); }

TEST(StressSweep, TrackersStayWithinTheirLimits) { run_rows(tracker_families, false); }

TEST(StressSweep, StitchingSuperResolutionAndNetworksStayWithinTheirLimits) { run_rows(model_families, false); }

// Joins all four prefix lists and runs what they leave over, so a function with a new kind of name
// is tested as soon as it has a row, without touching the lists.
TEST(StressSweep, EveryOtherFunctionStaysWithinItsLimits)
{
    std::vector<std::string> all = image_families;
    all.insert(all.end(), feature_families.begin(), feature_families.end());
    all.insert(all.end(), tracker_families.begin(), tracker_families.end());
    all.insert(all.end(), model_families.begin(), model_families.end());
    run_rows(all, true);
}

// The limits themselves: a crash, a hang and a runaway allocation are each reported as such.
TEST(StressSweep, TheChildRunnerTellsCrashesHangsAndRunawayMemoryApart)
{
    Limits quick;
    // The hang below lasts until this limit expires, so one second keeps the test short.
    quick.seconds = 1.0;
    // 64 << 20 is 67108864 bytes, a quarter of what the growing child below tries to fill.
    quick.memory_bytes = uint64_t(64) << 20;
    EXPECT_EQ(run_isolated([] { return 0; }, quick).kind, ChildOutcome::finished);
    // A failed check is an ordinary exit: the kind must stay finished and the code must reach the
    // parent unchanged, or failed checks would be mistaken for crashes or for success.
    const ChildOutcome failed = run_isolated([] { return checks_failed; }, quick);
    EXPECT_EQ(failed.kind, ChildOutcome::finished);
    EXPECT_EQ(failed.exit_code, checks_failed);
    // The sanitizer's report of a crash takes its time on a loaded machine: the default limit.
    const ChildOutcome crash = run_isolated([] {
        std::raise(SIGSEGV);
        return 0;
    });
    EXPECT_EQ(crash.kind, ChildOutcome::crashed) << crash.describe();
    const ChildOutcome hang = run_isolated([] {
        // pause() sleeps until a signal arrives, so this child uses almost no processor time and
        // only a limit on elapsed time can end it. The loop puts it back to sleep if a handled
        // signal wakes it.
        for (;;) pause();
        return 0;
    }, quick);
    EXPECT_EQ(hang.kind, ChildOutcome::timed_out) << hang.describe();
    const ChildOutcome grow = run_isolated([] {
        std::vector<std::vector<char>> blocks;
        // Each block is 4 MiB and is filled with a non-zero byte, so its pages are really written
        // and not just reserved. The blocks alone reach the 64 MiB cap at the sixteenth of 64.
        for (int i = 0; i < 64; ++i) blocks.emplace_back(size_t(4) << 20, char(i + 1));  // touched, 256 MB
        // The result is always 0, the code of a successful child. If the cap did not act, the
        // outcome would be finished and the check below would fail.
        return static_cast<int>(blocks.size() & 0);
    }, quick);
    EXPECT_EQ(grow.kind, ChildOutcome::over_memory) << grow.describe();
}
