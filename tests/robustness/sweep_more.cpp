// Sweep rows of the binary analysis, enhancement, Radon, volume, feature, video, display and
// super-resolution functions.
#include "sweep.hpp"

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdio>

using namespace orvo_sweep;
using orvo_test::InputImage;
using orvo_test::planar_from_mat;

namespace {

using Row = std::function<void(Sweep&)>;

// Draws the shared test pattern: a 32 x 32 black image with a white block covering columns 8 to 21
// and rows 8 to 19. Three-channel types get the block, its negative and a half-bright copy as
// planes, so the planes differ and a swapped or dropped plane changes the data.
cv::Mat square(int type)
{
    cv::Mat g(32, 32, CV_8UC1, cv::Scalar(0));
    cv::rectangle(g, cv::Rect(8, 8, 14, 12), cv::Scalar(255), cv::FILLED);
    cv::Mat out;
    // Only a channel count of exactly 3 takes the merge path; a type with another count gets the
    // single plane.
    if (CV_MAT_CN(type) == 3)
        cv::merge(std::vector<cv::Mat>{g, 255 - g, g / 2}, out);
    else
        out = g;
    // Converts the depth without a scale factor, so white stays at 255 in wider types as well. For
    // the 8-bit types requested below the values do not change.
    out.convertTo(out, CV_MAT_DEPTH(type));
    return out;
}

// Good single-plane input, used wherever another argument is the one under test. It is built on
// the first call and then lives until the program ends, so rows may keep pointers into it.
const InputImage& gray8()
{
    static const InputImage in = planar_from_mat(square(CV_8UC1));
    return in;
}

// Three-plane partner of gray8 with the same 32 x 32 size, which lets the two be paired as image
// and mask without a size mismatch.
const InputImage& rgb8()
{
    static const InputImage in = planar_from_mat(square(CV_8UC3));
    return in;
}

const BadImages& bad_gray()
{
    // The static lifetime matters: image_row keeps a reference to this object inside the rows it
    // returns, and those rows run long after the table has been filled.
    static const BadImages b(0, 1);
    return b;
}

const BadImages& bad_rgb()
{
    static const BadImages b(0, 3);
    return b;
}

// A one-image operation with result record R: NULL result, every bad image, NaN and infinite
// values of its double parameter (when it has one) and the rows it adds.
template <class F>
Row image_row(const BadImages& bad, F call, std::function<void(Sweep&)> extra = {})
{
    // The row runs after image_row has returned, so call and extra are copied, while bad is held
    // by reference and has to outlive the table. The function-local statics behind bad_gray and
    // bad_rgb meet that need.
    return [&bad, call, extra](Sweep& s) {
        // Image and result are both null here, so a wrapper lambda passed as call must not
        // dereference either of them itself.
        s.null_result([&] { return call(nullptr, nullptr); });
        // The result record type is not named here; it follows from the second parameter of call,
        // which is how the same helper serves image, matrix and byte buffer results.
        s.bad_images("image", bad, call);
        // An omitted extra is an empty std::function, and invoking one of those throws
        // std::bad_function_call, hence the test.
        if (extra) extra(s);
    };
}

// A caller-buffer function of a handle: every bad handle fails with a text.
template <class F>
Row handle_row(F call)
{
    // The callable takes the handle followed by the text buffer and its capacity. Other arguments
    // of the tested function are fixed inside that callable, so the handle is what varies.
    return [call](Sweep& s) {
        for (int h : bad_handles())
            s.buffer_fails("handle " + std::to_string(h), [&](char* b, int c) { return call(h, b, c); });
    };
}

// A volume operation: NULL result, every bad volume.
template <class F>
Row volume_row(F call, std::function<void(Sweep&)> extra = {})
{
    return [call, extra](Sweep& s) {
        // Declared ahead of the records and kept in scope for the whole row, because bad_volumes
        // is given this buffer when it builds them.
        std::vector<unsigned char> block;
        const std::vector<BadVolume> volumes = bad_volumes(block, 0);
        // The index is fixed, so bad_volumes has to return at least three entries, and reordering
        // its list changes which record is paired with the null result.
        s.null_result([&] { return call(&volumes[2].record, nullptr); });
        for (const BadVolume& bad : volumes) {
            // An entry holds a record by value and cannot be a null pointer itself, so the label
            // marks that case. The text must match the one bad_volumes uses, or the record would
            // be passed instead of null.
            const orvo_volume* input = bad.label == "NULL volume" ? nullptr : &bad.record;
            s.fails("volume: " + bad.label, [&](orvo_volume* o) { return call(input, o); });
        }
        if (extra) extra(s);
    };
}

// A good 4 x 4 x 4 uint8 volume with a bright centre.
struct GoodVolume {
    // One byte for each of the 4 x 4 x 4 = 64 voxels, all zero until the constructor sets the
    // bright ones.
    std::vector<unsigned char> block = std::vector<unsigned char>(64, 0);
    orvo_volume rec{};
    // The record points into this object's own block, so the object has to stay in place while rec
    // is used; a copy's record would still point at the block of the source. The rows create it as
    // a local and pass &g.rec.
    GoodVolume()
    {
        block[21] = block[22] = block[25] = block[26] = 255;
        rec.rows = rec.cols = rec.slices = 4;
        rec.depth = 0;
        // Has to agree with the dimensions and the one-byte voxels: 4 * 4 * 4 * 1 = 64.
        rec.byte_count = 64;
        rec.data = block.data();
    }
};

}  // namespace

// Fills the table with one closure per function, keyed by the function's name; no library function
// is called until a row is run. Since the rows outlive this call, they must copy any local they
// need or refer to static data. Assigning an existing key replaces its row.
void add_later_rows(std::map<std::string, Row>& t)
{
    // Refers to a static object, so the rows that image_row builds from it stay valid after this
    // function returns.
    const BadImages& gray = bad_gray();
    auto doubles = [](Sweep& s, const std::string& name, auto call) {
        for (double v : bad_doubles())
            s.survives(name + " = " + std::to_string(v), [&](auto* o) { return call(v, o); });
    };
    (void)doubles;

    // ---- Binary analysis and thresholding ----------------------------------------------------
    t["orvo_threshold_image"] = image_row(gray, [](const orvo_image* i, orvo_image* o) {
        // Receives the threshold that was applied. The row needs somewhere to put it but does not
        // look at it.
        double used = 0;
        return orvo_threshold_image(i, 100, 255, 0, o, &used);
    }, [](Sweep& s) {
        for (double v : bad_doubles())
            s.survives("threshold " + std::to_string(v), [&](orvo_image* o) {
                double used = 0;
                // The odd value goes into both numeric parameters in one call, on a good image, so
                // the image cannot be the cause of an error.
                return orvo_threshold_image(gray8().get(), v, v, 0, o, &used);
            });
        for (int mode : {-1, 99, INT_MAX})
            s.fails("mode " + std::to_string(mode), [&](orvo_image* o) {
                double used = 0;
                return orvo_threshold_image(gray8().get(), 1, 255, mode, o, &used);
            });
    });
    t["orvo_distance_l1_image"] = image_row(gray, [](const orvo_image* i, orvo_image* o) { return orvo_distance_l1_image(i, o); });
    t["orvo_distance_transform_image"] = image_row(gray, [](const orvo_image* i, orvo_image* o) {
        return orvo_distance_transform_image(i, 2, o);
    }, [](Sweep& s) {
        for (int m : {-1, 99, INT_MIN})
            s.survives("method " + std::to_string(m), [&](orvo_image* o) { return orvo_distance_transform_image(gray8().get(), m, o); });
    });
    t["orvo_fill_binary_image"] = image_row(gray, [](const orvo_image* i, orvo_image* o) { return orvo_fill_binary_image(i, o); });
    // Both functions share one signature and the same two error texts, so a single body serves
    // them. The first pair is spelled out in full because the element type of the list is deduced
    // from it.
    for (auto [name, fn] : {std::pair<const char*, int (*)(const orvo_image*, int, orvo_image*)>{"orvo_fill_holes_image",
                                                                                              orvo_fill_holes_image},
                            {"orvo_perimeter_image", orvo_perimeter_image}}) {
        // fn is copied into both lambdas, since the loop variable is gone by the time the row
        // runs.
        t[name] = image_row(gray, [fn](const orvo_image* i, orvo_image* o) { return fn(i, 8, o); }, [fn](Sweep& s) {
            // The value 6 is an ordinary connectivity for the volume functions further down, but
            // for a flat image it has to be refused like the others, with this exact text.
            for (int c : {0, 6, -4, INT_MIN})
                s.fails("connectivity " + std::to_string(c), [&](orvo_image* o) { return fn(gray8().get(), c, o); },
                        "connectivity must be 4 or 8");
            // Connectivity 4 is valid, so the expected error can only come from the number of
            // planes.
            s.fails("three planes", [&](orvo_image* o) { return fn(rgb8().get(), 4, o); },
                    "binary analysis requires a single-channel image");
        });
    }
    t["orvo_label_binary_image"] = image_row(gray, [](const orvo_image* i, orvo_image* o) { return orvo_label_binary_image(i, o); });
    t["orvo_connected_components"] = image_row(gray, [](const orvo_image* i, orvo_image* o) {
        int count = 0;
        // Left without an initialiser on purpose of the check below: null data pointers after a
        // failure then show that the call itself cleared the records.
        orvo_matrix stats, centroids;
        // When the result is null the two matrices are passed as null too, so that run has no
        // further records to look after.
        const int status = orvo_connected_components(i, 8, o, &count, o ? &stats : nullptr, o ? &centroids : nullptr);
        if (o && status != 0) {
            // A failed call must not leave the caller owning a block, and this holds for the two
            // matrices as well as for the image result.
            EXPECT_EQ(stats.data, nullptr);
            EXPECT_EQ(centroids.data, nullptr);
        }
        // After a success the caller owns both matrices. The sweep is only handed the image
        // record, so they have to be freed here, before the status is returned.
        if (o && status == 0) {
            orvo_free_double_matrix(&stats);
            orvo_free_double_matrix(&centroids);
        }
        return status;
    }, [](Sweep& s) {
        for (int c : {0, 5, -1, INT_MAX})
            s.survives("connectivity " + std::to_string(c), [&](orvo_image* o) {
                int count = 0;
                orvo_matrix stats, centroids;
                const int status = orvo_connected_components(gray8().get(), c, o, &count, &stats, &centroids);
                // Ownership passes to the caller only on status 0, so the matrices are freed in
                // that case alone.
                if (status == 0) {
                    orvo_free_double_matrix(&stats);
                    orvo_free_double_matrix(&centroids);
                }
                return status;
            });
    });

    // ---- Enhancement -------------------------------------------------------------------------
    t["orvo_clahe_image"] = image_row(gray, [](const orvo_image* i, orvo_image* o) { return orvo_clahe_image(i, 2, o); },
                                      [](Sweep& s) {
                                          for (double v : bad_doubles())
                                              s.survives("clip " + std::to_string(v), [&](orvo_image* o) {
                                                  return orvo_clahe_image(gray8().get(), v, o);
                                              });
                                      });
    t["orvo_dct_image"] = image_row(gray, [](const orvo_image* i, orvo_image* o) { return orvo_dct_image(i, 0, o); });
    t["orvo_denoise_image"] = image_row(gray, [](const orvo_image* i, orvo_image* o) {
        return orvo_denoise_image(i, 3, 3, 7, 21, o);
    }, [](Sweep& s) {
        for (double v : bad_doubles())
            s.survives("strength " + std::to_string(v), [&](orvo_image* o) {
                // Both strengths take the odd value together while the window sizes stay at 7 and
                // 21, and the three-plane image is used instead of the gray one from the other
                // calls in this row.
                return orvo_denoise_image(rgb8().get(), v, v, 7, 21, o);
            });
        // Here the strengths are the ordinary 3 and 3, and both window sizes take the bad value.
        for (int w : {0, -1, INT_MIN})
            s.survives("window " + std::to_string(w), [&](orvo_image* o) { return orvo_denoise_image(gray8().get(), 3, 3, w, w, o); });
    });
    t["orvo_inpaint_image"] = [](Sweep& s) {
        s.null_result([] { return orvo_inpaint_image(nullptr, nullptr, 3, 0, nullptr); });
        // The function has two image inputs, so each is swept in turn while the other stays good.
        // The gray mask matches the image at 32 x 32, which leaves the swept argument as the cause
        // of an error.
        s.bad_images("image", bad_rgb(), [](const orvo_image* i, orvo_image* o) { return orvo_inpaint_image(i, gray8().get(), 3, 0, o); });
        s.bad_images("mask", bad_gray(), [](const orvo_image* m, orvo_image* o) { return orvo_inpaint_image(rgb8().get(), m, 3, 0, o); });
        for (double v : bad_doubles())
            s.survives("radius " + std::to_string(v), [&](orvo_image* o) { return orvo_inpaint_image(rgb8().get(), gray8().get(), v, 0, o); });
    };

    // ---- Radon and log-polar -----------------------------------------------------------------
    t["orvo_radon_transform"] = [](Sweep& s) {
        // The 64 values are exactly the 8 x 8 image named in the calls, so the dimensions and the
        // buffer agree unless a check alters one of them.
        std::vector<double> pixels(64, 1.0), angles = {0, 45, 90};
        s.null_result([&] { return orvo_radon_transform(pixels.data(), 8, 8, angles.data(), 3, nullptr); });
        s.fails("NULL pixels", [&](orvo_radon_result* o) { return orvo_radon_transform(nullptr, 8, 8, angles.data(), 3, o); });
        s.fails("NULL angles", [&](orvo_radon_result* o) { return orvo_radon_transform(pixels.data(), 8, 8, nullptr, 3, o); });
        for (int n : {0, -1, INT_MIN})
            s.fails("rows " + std::to_string(n), [&](orvo_radon_result* o) { return orvo_radon_transform(pixels.data(), n, 8, angles.data(), 3, o); });
        // An empty angle list is treated apart from a negative count: zero goes through survives,
        // while -1 on the next line has to fail.
        s.survives("angle count 0", [&](orvo_radon_result* o) { return orvo_radon_transform(pixels.data(), 8, 8, angles.data(), 0, o); });
        s.fails("angle count -1", [&](orvo_radon_result* o) { return orvo_radon_transform(pixels.data(), 8, 8, angles.data(), -1, o); });
        // The length has to stay equal to the count of 5 passed below. The values 1e300 and -1e300
        // are finite, so a plain finiteness test lets them through to the trigonometry.
        std::vector<double> odd_angles = {nan_value, inf_value, -inf_value, 1e300, -1e300};
        s.survives("NaN and infinite angles", [&](orvo_radon_result* o) {
            return orvo_radon_transform(pixels.data(), 8, 8, odd_angles.data(), 5, o);
        });
        std::vector<double> odd_pixels(64, nan_value);
        // One infinity among the NaN values puts both kinds of non-finite number into the same
        // image.
        odd_pixels[3] = inf_value;
        s.survives("NaN and infinite pixels", [&](orvo_radon_result* o) {
            return orvo_radon_transform(odd_pixels.data(), 8, 8, angles.data(), 3, o);
        });
        // The product is about 4.6e18 elements, which overflows an int, and at 8 bytes each it
        // exceeds even a 64-bit size. The buffer holds only 64 values, so the call has to refuse
        // before it reads the pixels.
        s.fails("rows x cols beyond memory", [&](orvo_radon_result* o) {
            return orvo_radon_transform(pixels.data(), INT_MAX, INT_MAX, angles.data(), 3, o);
        });
    };
    t["orvo_free_radon_result"] = [](Sweep& s) {
        std::vector<double> pixels(64, 1.0), angles = {0, 90};
        Result<orvo_radon_result> r;
        // ASSERT_EQ leaves the lambda on failure, so the release check below only sees a record
        // that a successful call has filled.
        ASSERT_EQ(orvo_radon_transform(pixels.data(), 8, 8, angles.data(), 2, r.get()), 0) << r.rec.message;
        s.releases(orvo_free_radon_result, r.get());
    };
    t["orvo_inverse_radon_transform"] = [](Sweep& s) {
        // Three projections of 7 bins each, 21 values in total, matching the counts of 7 and 3 in
        // the calls below.
        std::vector<double> p(7 * 3, 1.0), angles = {0, 60, 120};
        // Builds the one-argument callable that the sweep expects. The inner lambda copies its
        // arguments, but for the arrays that means only the pointers, so the vectors behind them
        // must stay alive until the check has run.
        auto run = [&](const double* q, int bins, int count, const double* a, int filter, double d, int interpolation,
                       int rows, int cols) {
            return [=](orvo_matrix* o) {
                return orvo_inverse_radon_transform(q, bins, count, a, filter, d, interpolation, rows, cols, o);
            };
        };
        // Called directly because the closures made by run take their result pointer from the
        // sweep.
        s.null_result([&] { return orvo_inverse_radon_transform(p.data(), 7, 3, angles.data(), 1, 1, 1, 0, 0, nullptr); });
        s.fails("NULL projections", run(nullptr, 7, 3, angles.data(), 1, 1, 1, 0, 0));
        s.fails("NULL angles", run(p.data(), 7, 3, nullptr, 1, 1, 1, 0, 0));
        for (int n : {0, -1, INT_MIN}) {
            s.fails("bins " + std::to_string(n), run(p.data(), n, 3, angles.data(), 1, 1, 1, 0, 0));
            s.fails("angle count " + std::to_string(n), run(p.data(), 7, n, angles.data(), 1, 1, 1, 0, 0));
        }
        // Filters 1 and 2 are the good values in this row; -1 and 6 have to be refused.
        for (int f : {-1, 6, INT_MAX}) s.fails("filter " + std::to_string(f), run(p.data(), 7, 3, angles.data(), f, 1, 1, 0, 0));
        // Every entry of bad_doubles has to be refused as a scaling, the finite ones included.
        // That is stricter than the angle check below, which refuses only the non-finite ones.
        for (double d : bad_doubles()) s.fails("scaling " + std::to_string(d), run(p.data(), 7, 3, angles.data(), 2, d, 1, 0, 0));
        // The other calls use interpolation 0 and 1, so -1 and 2 are the nearest values on either
        // side of them.
        for (int m : {-1, 2, INT_MIN}) s.fails("interpolation " + std::to_string(m), run(p.data(), 7, 3, angles.data(), 1, 1, m, 0, 0));
        // Rows and columns of 0 together are the normal form in the other calls; a zero in just
        // one of them is an error.
        s.fails("size 0 x 4", run(p.data(), 7, 3, angles.data(), 1, 1, 1, 0, 4));
        s.fails("size beyond memory", run(p.data(), 7, 3, angles.data(), 1, 1, 1, INT_MAX, INT_MAX));
        // The output is a harmless 4 x 4, so the failure has to come from the bin count. Only 21
        // values exist, so the refusal must come before the projections are read.
        s.fails("bins beyond memory", run(p.data(), INT_MAX, 3, angles.data(), 1, 1, 1, 4, 4));
        for (double a : bad_doubles()) {
            // The odd angle sits between two good ones, so checking just the first or the last
            // angle would miss it. The vector outlives both calls that use its pointer.
            std::vector<double> odd = {0, a, 120};
            // A finite angle, however large, is a legal input and may not be refused as
            // non-finite, whereas NaN and infinity must give the exact text below.
            if (std::isfinite(a)) {
                s.survives("angle " + std::to_string(a), run(p.data(), 7, 3, odd.data(), 1, 1, 1, 0, 0));
            } else {
                s.fails("angle " + std::to_string(a), run(p.data(), 7, 3, odd.data(), 1, 1, 1, 0, 0),
                        "projection angles must be finite");
            }
        }
        std::vector<double> odd(7 * 3, nan_value);
        odd[4] = inf_value;
        s.survives("NaN and infinite projections", run(odd.data(), 7, 3, angles.data(), 1, 1, 1, 0, 0));
        // The smallest input, a single projection value, where interpolation has no neighbouring
        // bin to use. The automatic output size of 0 x 0 is kept, so the size is worked out from
        // one bin.
        s.survives("one bin, one angle", run(p.data(), 1, 1, angles.data(), 1, 1, 0, 0, 0));
    };
    t["orvo_log_polar"] = image_row(gray, [](const orvo_image* i, orvo_image* o) { return orvo_log_polar(i, 5, o); },
                                    [](Sweep& s) {
                                        for (double v : bad_doubles())
                                            s.survives("magnitude " + std::to_string(v), [&](orvo_image* o) {
                                                return orvo_log_polar(gray8().get(), v, o);
                                            });
                                    });

    // ---- Volumes -------------------------------------------------------------------------------
    const int window[3] = {3, 3, 3};
    t["orvo_label_volume"] = volume_row([](const orvo_volume* v, orvo_volume* o) {
        // The label count is a required extra output; it is received and dropped, since the row is
        // about the status and the result volume.
        int count = 0;
        return orvo_label_volume(v, 26, o, &count);
    });
    t["orvo_fill_volume"] = volume_row([](const orvo_volume* v, orvo_volume* o) { return orvo_fill_volume(v, 6, o); });
    t["orvo_perimeter_volume"] = volume_row([](const orvo_volume* v, orvo_volume* o) { return orvo_perimeter_volume(v, 6, o); });
    t["orvo_regional_max_volume"] = volume_row([](const orvo_volume* v, orvo_volume* o) { return orvo_regional_max_volume(v, 26, o); });
    t["orvo_area_open_volume"] = volume_row([](const orvo_volume* v, orvo_volume* o) { return orvo_area_open_volume(v, 2, 6, o); });
    t["orvo_binary_morphology_volume"] = volume_row([](const orvo_volume* v, orvo_volume* o) {
        return orvo_binary_morphology_volume(v, 0, 1, 6, o);
    });
    // Capturing the array by value copies its three elements into the row. A reference would
    // dangle, because the array is a local of this function and the row runs later.
    t["orvo_box_filter_volume"] = volume_row([window](const orvo_volume* v, orvo_volume* o) { return orvo_box_filter_volume(v, window, o); },
                                             [](Sweep& s) {
                                                 // A good volume, so that the window is the only
                                                 // argument that can cause an error.
                                                 GoodVolume g;
                                                 s.fails("NULL window", [&](orvo_volume* o) { return orvo_box_filter_volume(&g.rec, nullptr, o); });
                                                 // Each extent is the largest int, so computing a
                                                 // voxel count or adding to a half-width in int
                                                 // arithmetic would overflow.
                                                 const int huge[3] = {INT_MAX, INT_MAX, INT_MAX};
                                                 s.survives("window 2147483647", [&](orvo_volume* o) { return orvo_box_filter_volume(&g.rec, huge, o); });
                                             });
    t["orvo_median_filter_volume"] = volume_row([window](const orvo_volume* v, orvo_volume* o) { return orvo_median_filter_volume(v, window, o); },
                                                [](Sweep& s) {
                                                    GoodVolume g;
                                                    // All three entries are invalid in different ways,
                                                    // so this single call stands for zero, negative and
                                                    // extreme extents; it does not show which entry was
                                                    // refused.
                                                    const int bad[3] = {0, -1, INT_MIN};
                                                    s.fails("window 0", [&](orvo_volume* o) { return orvo_median_filter_volume(&g.rec, bad, o); });
                                                });
    t["orvo_gaussian_filter_volume"] = volume_row([](const orvo_volume* v, orvo_volume* o) { return orvo_gaussian_filter_volume(v, 1, o); },
                                                  [](Sweep& s) {
                                                      GoodVolume g;
                                                      for (double v : bad_doubles())
                                                          s.survives("sigma " + std::to_string(v), [&](orvo_volume* o) {
                                                              return orvo_gaussian_filter_volume(&g.rec, v, o);
                                                          });
                                                  });
    t["orvo_anisotropic_gaussian_filter_volume"] = volume_row(
        [](const orvo_volume* v, orvo_volume* o) {
            const double sigmas[3] = {0.5, 1, 2};
            return orvo_anisotropic_gaussian_filter_volume(v, sigmas, o);
        },
        [](Sweep& s) {
            GoodVolume g;
            s.fails("NULL sigmas", [&](orvo_volume* o) { return orvo_anisotropic_gaussian_filter_volume(&g.rec, nullptr, o); },
                    "invalid 3-D volume input");
            for (int axis = 0; axis < 3; ++axis)
                for (double v : bad_doubles()) {
                    // The array is reset to ones for each value, so one axis is odd at a time and
                    // the other two cannot hide how it is handled.
                    double sigmas[3] = {1, 1, 1};
                    sigmas[axis] = v;
                    s.survives("sigma " + std::to_string(axis) + " = " + std::to_string(v),
                               [&](orvo_volume* o) { return orvo_anisotropic_gaussian_filter_volume(&g.rec, sigmas, o); });
                }
        });
    t["orvo_distance_transform_volume"] = volume_row(
        [](const orvo_volume* v, orvo_volume* o) {
            if (!o) {  // a NULL result writes nothing, so no garbage-filled index record here
                // Zeroed and never released: the null result makes the call fail before it could
                // own a block.
                orvo_volume untouched{};
                return orvo_distance_transform_volume(v, nullptr, nullptr, &untouched);
            }
            // The function fills two records but the sweep only watches one. The nearest-voxel
            // record is held here and checked by also_owns_nothing, whose return value is passed
            // on as the status.
            Result<orvo_volume> nearest;
            return also_owns_nothing(nearest, orvo_distance_transform_volume(v, nullptr, o, nearest.get()), "nearest");
        },
        [](Sweep& s) {
            GoodVolume g;
            for (int axis = 0; axis < 3; ++axis)
                for (double v : bad_doubles()) {
                    double h[3] = {1, 1, 1};
                    h[axis] = v;
                    s.survives("spacing " + std::to_string(axis) + " = " + std::to_string(v), [&](orvo_volume* o) {
                        Result<orvo_volume> nearest;
                        // The library call is an argument, so it has finished before
                        // also_owns_nothing starts, and the check sees the record as the call left
                        // it.
                        return also_owns_nothing(nearest, orvo_distance_transform_volume(&g.rec, h, o, nearest.get()),
                                                 "nearest");
                    });
                }
            const double negative[3] = {-1, 1, 1};
            // The index output is optional, so passing null for it is legal and the expected error
            // has to be the one about spacing.
            s.fails("spacing -1 without an index", [&](orvo_volume* o) {
                return orvo_distance_transform_volume(&g.rec, negative, o, nullptr);
            }, "voxel spacing must be positive and finite");
        });
    t["orvo_resize_volume"] = volume_row(
        [](const orvo_volume* v, orvo_volume* o) {
            // Against the 4 x 4 x 4 volume the first and third axes would grow and the second
            // would shrink, so one call covers both directions.
            const int size[3] = {5, 3, 6};
            return orvo_resize_volume(v, size, nullptr, 2, o);
        },
        [](Sweep& s) {
            GoodVolume g;
            const int size[3] = {5, 3, 6};
            // The target is given either as a size or as factors, with null for the one not used.
            // With both null there is nothing to resize to.
            s.fails("neither size nor factors", [&](orvo_volume* o) { return orvo_resize_volume(&g.rec, nullptr, nullptr, 1, o); });
            for (int n : {0, -1, INT_MIN}) {
                // Only the middle axis is bad, so a check that looks at the first or last axis
                // alone would not catch it.
                const int bad[3] = {4, n, 4};
                s.fails("size " + std::to_string(n), [&](orvo_volume* o) { return orvo_resize_volume(&g.rec, bad, nullptr, 1, o); });
            }
            // The voxel count is near 1e28, beyond even a 64-bit integer, so the size has to be
            // refused without relying on a wrapped product.
            const int huge[3] = {INT_MAX, INT_MAX, INT_MAX};
            s.fails("size beyond memory", [&](orvo_volume* o) { return orvo_resize_volume(&g.rec, huge, nullptr, 0, o); });
            for (double v : bad_doubles()) {
                // The first two factors are good, so the refusal must come from the third axis.
                const double factors[3] = {1, 1, v};
                s.fails("factor " + std::to_string(v), [&](orvo_volume* o) { return orvo_resize_volume(&g.rec, nullptr, factors, 1, o); });
            }
            // Positive and finite, so not invalid in themselves, yet 4 voxels times 1e-10 is far
            // less than one voxel. 5e-324 is the smallest positive double.
            const double tiny[3] = {1e-300, 5e-324, 1e-10};
            s.survives("tiny factors", [&](orvo_volume* o) { return orvo_resize_volume(&g.rec, nullptr, tiny, 2, o); });
            // Methods 0, 1 and 2 are used as good values in this row, so -1 and 3 are the nearest
            // values outside them.
            for (int m : {-1, 3, INT_MAX})
                s.fails("method " + std::to_string(m), [&](orvo_volume* o) { return orvo_resize_volume(&g.rec, size, nullptr, m, o); });
        });

    // ---- Features ------------------------------------------------------------------------------
    auto detector = [&](auto call) { return image_row(gray, call); };
    t["orvo_detect_akaze"] = detector([](const orvo_image* i, orvo_matrix* o) { return orvo_detect_akaze(i, o); });
    t["orvo_detect_kaze"] = detector([](const orvo_image* i, orvo_matrix* o) { return orvo_detect_kaze(i, o); });
    t["orvo_detect_brisk"] = detector([](const orvo_image* i, orvo_matrix* o) { return orvo_detect_brisk(i, 30, 3, 1.0, o); });
    t["orvo_detect_fast"] = image_row(gray, [](const orvo_image* i, orvo_matrix* o) { return orvo_detect_fast(i, 10, 1, 2, o); },
                                      [](Sweep& s) {
                                          for (double v : bad_doubles())
                                              s.survives("threshold " + std::to_string(v), [&](orvo_matrix* o) {
                                                  return orvo_detect_fast(gray8().get(), v, 1, 2, o);
                                              });
                                      });
    t["orvo_detect_gftt"] = detector([](const orvo_image* i, orvo_matrix* o) { return orvo_detect_gftt(i, 50, 0.01, 3, 3, 0.04, o); });
    t["orvo_detect_harris"] = detector([](const orvo_image* i, orvo_matrix* o) { return orvo_detect_harris(i, 50, 0.01, 3, 3, 0.04, o); });
    t["orvo_detect_mser"] = detector([](const orvo_image* i, orvo_matrix* o) {
        return orvo_detect_mser(i, 5, 60, 14400, 0.25, 0.2, 200, 1.01, 0.003, 5, o);
    });
    t["orvo_detect_orb"] = detector([](const orvo_image* i, orvo_matrix* o) { return orvo_detect_orb(i, 500, 1.2, 8, 31, 0, 2, 0, 31, o); });
    t["orvo_detect_sift"] = detector([](const orvo_image* i, orvo_matrix* o) { return orvo_detect_sift(i, 0, 3, 0.04, 10, 1.6, o); });
    t["orvo_detect_star"] = detector([](const orvo_image* i, orvo_matrix* o) { return orvo_detect_star(i, 45, 30, 10, 8, 5, o); });
    t["orvo_detect_surf"] = detector([](const orvo_image* i, orvo_matrix* o) { return orvo_detect_surf(i, 100, 4, 3, 0, 0, o); });
    // Makes one row body for functions that share this signature. The returned row copies the
    // function pointer, so it does not depend on the locals here.
    auto extractor = [&](int (*fn)(const orvo_image*, const orvo_matrix*, orvo_image*)) {
        return [fn](Sweep& s) {
            // An empty matrix of 0 x 0 with null data is a valid way to say there are no
            // keypoints, unlike the null matrix pointer tested below, which has to fail.
            orvo_matrix none{};
            s.null_result([&] { return fn(gray8().get(), &none, nullptr); });
            s.bad_images("image", bad_gray(), [&](const orvo_image* i, orvo_image* o) { return fn(i, &none, o); });
            s.fails("NULL keypoints", [&](orvo_image* o) { return fn(gray8().get(), nullptr, o); });
            double odd[7] = {nan_value, inf_value, -1, 0, 0, 0, 0};
            orvo_matrix keypoints{};
            // Seven rows by one column describes a single keypoint, one column for each keypoint,
            // so the array needs exactly seven values.
            keypoints.rows = 7;
            keypoints.cols = 1;
            keypoints.data = odd;
            s.survives("NaN keypoint", [&](orvo_image* o) { return fn(gray8().get(), &keypoints, o); });
            orvo_matrix negative{};
            // The product of -7 and -1 is +7, which equals the real element count, so a check on
            // the product alone would accept this matrix. Each dimension has to be checked for its
            // sign.
            negative.rows = -7;
            negative.cols = -1;
            negative.data = odd;
            s.survives("negative keypoint matrix size", [&](orvo_image* o) { return fn(gray8().get(), &negative, o); });
            // Two runs of seven values. The first keypoint sits at 0, 0, right on the corner where
            // a sampling patch reaches outside the image; the second lies 1e9 pixels away with
            // extreme values in its other fields.
            double corner[14] = {0, 0, 31, -1, 0, 0, 0, 1e9, -1e9, 1e9, 720, 1e30, INT_MAX, INT_MIN};
            orvo_matrix far{};
            far.rows = 7;
            far.cols = 2;
            far.data = corner;
            s.survives("keypoints on the corner and far outside", [&](orvo_image* o) { return fn(gray8().get(), &far, o); });
        };
    };
    t["orvo_compute_akaze_descriptors"] = extractor(orvo_compute_akaze_descriptors);
    t["orvo_compute_brisk_descriptors"] = extractor(orvo_compute_brisk_descriptors);
    t["orvo_compute_kaze_descriptors"] = extractor(orvo_compute_kaze_descriptors);
    t["orvo_compute_orb_descriptors"] = extractor(orvo_compute_orb_descriptors);
    t["orvo_compute_sift_descriptors"] = extractor(orvo_compute_sift_descriptors);
    t["orvo_compute_surf_descriptors"] = extractor(orvo_compute_surf_descriptors);
    // The forms that also return the kept keypoints: both records required, neither owning a
    // block after a failure.
    using KeepingExtractor = int (*)(const orvo_image*, const orvo_matrix*, orvo_image*, orvo_matrix*);
    // Like extractor, but for functions with two outputs: each output is tested as null while the
    // other is real, and both are checked after each further call.
    auto keeping_extractor = [&](KeepingExtractor fn) {
        return [fn](Sweep& s) {
            orvo_matrix none{};
            // These two records only serve as the non-null partner in the null tests. Both calls
            // are expected to fail, so nothing is released afterwards.
            orvo_image descriptors{};
            orvo_matrix kept{};
            s.null_result([&] { return fn(gray8().get(), &none, nullptr, &kept); });
            s.null_result([&] { return fn(gray8().get(), &none, &descriptors, nullptr); });
            // Adapts the four-argument function to the three arguments that the sweep helpers call
            // with. The kept keypoints go into a local Result, so their ownership is checked at
            // the end of every call.
            auto both = [fn](const orvo_image* image, const orvo_matrix* keypoints, orvo_image* out) {
                Result<orvo_matrix> second;
                return also_owns_nothing(second, fn(image, keypoints, out, second.get()), "kept keypoints");
            };
            s.bad_images("image", bad_gray(), [&](const orvo_image* i, orvo_image* o) { return both(i, &none, o); });
            s.fails("NULL keypoints", [&](orvo_image* o) { return both(gray8().get(), nullptr, o); });
            double odd[7] = {nan_value, inf_value, -1, 0, 0, 0, 0};
            orvo_matrix keypoints{};
            keypoints.rows = 7;
            keypoints.cols = 1;
            keypoints.data = odd;
            s.survives("NaN keypoint", [&](orvo_image* o) { return both(gray8().get(), &keypoints, o); });
            // The same two keypoints as in extractor, this time also testing that the record of
            // kept keypoints is left in order when positions fall outside the image.
            double corner[14] = {0, 0, 31, -1, 0, 0, 0, 1e9, -1e9, 1e9, 720, 1e30, INT_MAX, INT_MIN};
            orvo_matrix far{};
            far.rows = 7;
            far.cols = 2;
            far.data = corner;
            s.survives("keypoints on the corner and far outside", [&](orvo_image* o) { return both(gray8().get(), &far, o); });
        };
    };
    t["orvo_compute_akaze_descriptors_with_keypoints"] = keeping_extractor(orvo_compute_akaze_descriptors_with_keypoints);
    t["orvo_compute_brisk_descriptors_with_keypoints"] = keeping_extractor(orvo_compute_brisk_descriptors_with_keypoints);
    t["orvo_compute_kaze_descriptors_with_keypoints"] = keeping_extractor(orvo_compute_kaze_descriptors_with_keypoints);
    t["orvo_compute_orb_descriptors_with_keypoints"] = keeping_extractor(orvo_compute_orb_descriptors_with_keypoints);
    t["orvo_compute_sift_descriptors_with_keypoints"] = keeping_extractor(orvo_compute_sift_descriptors_with_keypoints);
    t["orvo_compute_surf_descriptors_with_keypoints"] = keeping_extractor(orvo_compute_surf_descriptors_with_keypoints);
    t["orvo_match_bruteforce"] = [](Sweep& s) {
        s.null_result([] { return orvo_match_bruteforce(nullptr, nullptr, 0, nullptr); });
        // The gray image doubles as a descriptor matrix of 32 rows with 32 bytes each, so no
        // detector has to run first.
        s.bad_images("query", bad_gray(), [](const orvo_image* q, orvo_matrix* o) { return orvo_match_bruteforce(q, gray8().get(), 6, o); });
        s.bad_images("train", bad_gray(), [](const orvo_image* q, orvo_matrix* o) { return orvo_match_bruteforce(gray8().get(), q, 6, o); });
        for (int n : {-1, 99, INT_MAX})
            s.survives("norm " + std::to_string(n), [&](orvo_matrix* o) { return orvo_match_bruteforce(gray8().get(), gray8().get(), n, o); });
    };
    t["orvo_match_knn"] = [](Sweep& s) {
        // Returns a callable with all inputs fixed but the result. The flag near the end is held
        // at 1; the train sweep below passes 0 directly, so both settings are used.
        auto knn = [](const orvo_image* q, const orvo_image* tr, int norm, int k, double ratio) {
            return [=](orvo_matrix* o) { return orvo_match_knn(q, tr, norm, k, ratio, 1, o); };
        };
        s.null_result([] { return orvo_match_knn(nullptr, nullptr, 0, 0, nan_value, 0, nullptr); });
        s.bad_images("query", bad_gray(), [](const orvo_image* q, orvo_matrix* o) { return orvo_match_knn(q, gray8().get(), 3, 2, 0.8, 1, o); });
        s.bad_images("train", bad_gray(), [](const orvo_image* tr, orvo_matrix* o) { return orvo_match_knn(gray8().get(), tr, 3, 2, 0.8, 0, o); });
        // The ratio is 0 here, so the bad k has to be refused for its own sake and not through the
        // ratio check.
        for (int k : {0, -1, INT_MIN}) s.fails("k " + std::to_string(k), knn(gray8().get(), gray8().get(), 3, k, 0));
        // With k at 2 the ratio test has the neighbours it needs, so each failure has to come from
        // the ratio value.
        for (double r : bad_doubles()) s.fails("ratio " + std::to_string(r), knn(gray8().get(), gray8().get(), 3, 2, r));
        // The ratio compares the best distance with the second best, and with k at 1 there is no
        // second neighbour.
        s.fails("ratio with k 1", knn(gray8().get(), gray8().get(), 3, 1, 0.5), "the ratio test needs k of at least 2");
        for (int n : {-1, 99, INT_MAX}) s.fails("norm " + std::to_string(n), knn(gray8().get(), gray8().get(), n, 2, 0.5));
        // Far more neighbours than the 32 train rows can supply, so sizing a buffer as rows times
        // k would overflow an int.
        s.survives("k 2147483647", knn(gray8().get(), gray8().get(), 3, INT_MAX, 0));
    };
    t["orvo_match_flann"] = [](Sweep& s) {
        s.null_result([] { return orvo_match_flann(nullptr, nullptr, nullptr); });
        s.bad_images("query", bad_gray(), [](const orvo_image* q, orvo_matrix* o) { return orvo_match_flann(q, gray8().get(), o); });
        s.bad_images("train", bad_gray(), [](const orvo_image* q, orvo_matrix* o) { return orvo_match_flann(gray8().get(), q, o); });
    };
    t["orvo_draw_matches"] = [](Sweep& s) {
        orvo_matrix none{};
        s.null_result([&] { return orvo_draw_matches(gray8().get(), gray8().get(), &none, &none, &none, nullptr); });
        s.bad_images("image 1", bad_gray(), [&](const orvo_image* i, orvo_image* o) {
            return orvo_draw_matches(i, gray8().get(), &none, &none, &none, o);
        });
        s.fails("NULL matrices", [&](orvo_image* o) { return orvo_draw_matches(gray8().get(), gray8().get(), nullptr, nullptr, nullptr, o); });
        // Both keypoint matrices are empty, so no index can be valid. Converting NaN, infinity or
        // 1e300 to an int is undefined in C++, so the range has to be checked while the values are
        // still doubles.
        double m[4] = {nan_value, 1e300, -5, inf_value};
        orvo_matrix matches{};
        matches.rows = 4;
        matches.cols = 1;
        matches.data = m;
        s.survives("NaN and out-of-range match indices", [&](orvo_image* o) {
            return orvo_draw_matches(gray8().get(), gray8().get(), &none, &none, &matches, o);
        });
    };
    t["orvo_hough_circles"] = detector([](const orvo_image* i, orvo_matrix* o) { return orvo_hough_circles(i, o); });
    // No record is supplied, unlike the Radon and byte buffer rows, which pass one filled by a
    // successful call.
    t["orvo_free_circle_matrix"] = [](Sweep& s) { s.releases(orvo_free_circle_matrix); };
    t["orvo_hough_lines_overlay"] = image_row(gray, [](const orvo_image* i, orvo_image* o) { return orvo_hough_lines_overlay(i, o); });

    // ---- Super-resolution ------------------------------------------------------------------------
    t["orvo_superres_btv"] = [](Sweep& s) {
        // The records are copied, but the copies still refer to the pixels of the static image.
        // They are borrowed and must not be released here.
        orvo_image frames[2] = {gray8().record, gray8().record};
        orvo_image_list list{2, frames};
        s.null_result([&] { return orvo_superres_btv(&list, 2, 1, 1, 0.01f, 0.7f, nullptr); });
        s.fails("NULL list", [&](orvo_image* o) { return orvo_superres_btv(nullptr, 2, 1, 1, 0.01f, 0.7f, o); });
        // The frames stay valid, so only the count can cause the failure. It is a signed int, so a
        // test for zero alone is not enough.
        for (int count : {-1, 0, INT_MIN}) {
            orvo_image_list bad{count, frames};
            s.fails("count " + std::to_string(count), [&](orvo_image* o) { return orvo_superres_btv(&bad, 2, 1, 1, 0.01f, 0.7f, o); });
        }
        orvo_image_list null_images{2, nullptr};
        s.fails("NULL images", [&](orvo_image* o) { return orvo_superres_btv(&null_images, 2, 1, 1, 0.01f, 0.7f, o); });
        for (const BadImage& bad : bad_gray().all()) {
            // The list holds records by value and not pointers, so a single null frame cannot be
            // expressed. The null array above is the closest case.
            if (bad.label == "NULL image") continue;
            // The good frame comes first, so validating only the first entry of the list would not
            // notice the bad one.
            orvo_image two[2] = {gray8().record, bad.record};
            orvo_image_list l{2, two};
            s.survives("second frame: " + bad.label, [&](orvo_image* o) { return orvo_superres_btv(&l, 2, 1, 1, 0.01f, 0.7f, o); });
        }
        for (int scale : {0, -1, INT_MAX})
            s.survives("scale " + std::to_string(scale), [&](orvo_image* o) { return orvo_superres_btv(&list, scale, 1, 1, 0.01f, 0.7f, o); });
        const float fnan = std::numeric_limits<float>::quiet_NaN(), finf = std::numeric_limits<float>::infinity();
        // One odd value goes into three parameters together, so this row does not tell which of
        // them caused an error.
        for (float v : {fnan, finf, -finf})
            s.survives("step, lambda and alpha " + std::to_string(v), [&](orvo_image* o) { return orvo_superres_btv(&list, 2, 1, v, v, v, o); });
    };

    // ---- Video files and cameras --------------------------------------------------------------
    t["orvo_avi_open"] = [](Sweep& s) {
        int handle = 0;
        // The cast gives the null entry the type const char*; a bare nullptr has its own type, and
        // the element type of the list could then not be deduced.
        for (const char* f : {static_cast<const char*>(nullptr), "", "/nonexistent.avi", "/", ORVO_HEADER})
            s.buffer_fails(std::string("file ") + (f ? f : "NULL"), [&](char* b, int c) { return orvo_avi_open(f, &handle, b, c); });
        // The path names a sample video, so the null handle pointer is what the failure has to be
        // about.
        s.buffer_fails("NULL handle", [&](char* b, int c) { return orvo_avi_open(ORVO_OPENCV_SAMPLES "/vtest.avi", nullptr, b, c); });
    };
    t["orvo_avi_create"] = [](Sweep& s) {
        int handle = 0;
        const std::string file = orvo_test::temp_file("sweep.avi");
        s.buffer_fails("NULL file", [&](char* b, int c) { return orvo_avi_create(nullptr, 32, 32, 10, 0, &handle, b, c); });
        s.buffer_fails("NULL handle", [&](char* b, int c) { return orvo_avi_create(file.c_str(), 32, 32, 10, 0, nullptr, b, c); });
        // Width and height take the bad value together, while the file name, rate and handle are
        // good.
        for (int n : {0, -1, INT_MIN})
            s.buffer_fails("size " + std::to_string(n), [&](char* b, int c) { return orvo_avi_create(file.c_str(), n, n, 10, 0, &handle, b, c); });
    };
    t["orvo_avi_create_fourcc"] = [](Sweep& s) {
        int handle = 0;
        const std::string file = orvo_test::temp_file("sweep4.avi");
        s.buffer_fails("NULL fourcc", [&](char* b, int c) { return orvo_avi_create_fourcc(file.c_str(), 32, 32, 10, nullptr, &handle, b, c); });
        // A fourcc is four characters long, and these have zero, three and one, so reading four
        // without checking the length would run past the end of the string.
        for (const char* code : {"", "MJP", "\x01"})
            s.buffer_fails(std::string("fourcc '") + code + "'", [&](char* b, int c) {
                return orvo_avi_create_fourcc(file.c_str(), 32, 32, 10, code, &handle, b, c);
            });
    };
    t["orvo_avi_add_frame"] = handle_row([](int h, char* b, int c) { return orvo_avi_add_frame(h, gray8().get(), b, c); });
    t["orvo_avi_close"] = handle_row([](int h, char* b, int c) { return orvo_avi_close(h, b, c); });
    t["orvo_avi_export_frame"] = handle_row([](int h, char* b, int c) {
        // The temporary string lives until the end of the full call expression, so its c_str
        // pointer is valid while the function runs.
        return orvo_avi_export_frame(h, 1, orvo_test::temp_file("sweep_frame.png").c_str(), b, c);
    });
    t["orvo_avi_get_property"] = handle_row([](int h, char* b, int c) {
        double v = 0;
        return orvo_avi_get_property(h, 1, &v, b, c);
    });
    // The handle and the value are both bad, and the call still has to end in a text and not in an
    // attempt to apply NaN.
    t["orvo_avi_set_property"] = handle_row([](int h, char* b, int c) { return orvo_avi_set_property(h, 1, nan_value, b, c); });
    t["orvo_avi_read_frame"] = [](Sweep& s) {
        s.null_result([] { return orvo_avi_read_frame(1, 1, 1, nullptr); });
        for (int h : bad_handles())
            s.fails("handle " + std::to_string(h), [&](orvo_image* o) { return orvo_avi_read_frame(h, 1, 1, o); });
    };
    t["orvo_avi_info"] = [](Sweep& s) {
        s.null_result([] { return orvo_avi_info("x.avi", nullptr); });
        for (const char* f : {static_cast<const char*>(nullptr), "", "/nonexistent.avi", ORVO_HEADER})
            s.fails(std::string("file ") + (f ? f : "NULL"), [&](orvo_video_info* o) { return orvo_avi_info(f, o); });
    };
    t["orvo_avi_list_opened"] = [](Sweep& s) {
        // The calls in this row bypass the sweep's checking helpers, so they are reported to it by
        // hand.
        s.counted();
        orvo_avi_list_opened(nullptr);
        orvo_handle_list list;
        // Fills the record with garbage first, so a count of 0 afterwards shows that the function
        // wrote it.
        std::memset(&list, 0x5a, sizeof list);
        s.counted();
        orvo_avi_list_opened(&list);
        // Expects that no video is open at this point, so rows that run earlier in the same
        // process must not leave a handle behind.
        EXPECT_EQ(list.count, 0);
    };
    t["orvo_avi_close_all"] = [](Sweep& s) {
        s.counted();
        orvo_avi_close_all();
        // The second call finds everything already closed, which has to be harmless.
        orvo_avi_close_all();
    };
    t["orvo_cam_open"] = [](Sweep& s) {
        int handle = 0;
        double w = 0, h = 0;
        // Two invalid frame sizes join the invalid device number, so the call must fail whichever
        // it checks first.
        const int size[2] = {-1, INT_MAX};
        for (int device : {-1, 99, INT_MAX})
            s.buffer_fails("device " + std::to_string(device), [&](char* b, int c) {
                return orvo_cam_open(device, size, 1, &handle, &w, &h, b, c);
            });
    };
    t["orvo_cam_read"] = [](Sweep& s) {
        s.null_result([] { return orvo_cam_read(1, nullptr); });
        for (int h : bad_handles())
            s.fails("handle " + std::to_string(h), [&](orvo_image* o) { return orvo_cam_read(h, o); });
    };
    t["orvo_cam_close"] = handle_row([](int h, char* b, int c) { return orvo_cam_close(h, b, c); });
    t["orvo_cam_get_property"] = handle_row([](int h, char* b, int c) {
        double v = 0;
        return orvo_cam_get_property(h, 3, &v, b, c);
    });
    t["orvo_cam_set_property"] = handle_row([](int h, char* b, int c) { return orvo_cam_set_property(h, 3, inf_value, b, c); });
    t["orvo_cam_list_opened"] = [](Sweep& s) {
        s.counted();
        orvo_cam_list_opened(nullptr);
        orvo_handle_list list;
        std::memset(&list, 0x5a, sizeof list);
        s.counted();
        orvo_cam_list_opened(&list);
        // Depends on shared state like the video list: no camera may still be open when this row
        // runs.
        EXPECT_EQ(list.count, 0);
    };
    t["orvo_cam_close_all"] = [](Sweep& s) {
        s.counted();
        orvo_cam_close_all();
        orvo_cam_close_all();
    };

    // ---- Display and text rendering -------------------------------------------------------------
    t["orvo_display_image"] = [](Sweep& s) {
        double key = 0;
        s.buffer_fails("NULL image", [&](char* b, int c) { return orvo_display_image(nullptr, "w", &key, b, c); });
        for (const BadImage& bad : bad_gray().all()) {
            // Entries marked may_succeed are left out because buffer_fails demands a failure. The
            // null entry is left out because passing the address of its record would not be null;
            // that case is covered above.
            if (bad.label == "NULL image" || bad.may_succeed) continue;
            s.buffer_fails(bad.label, [&](char* b, int c) { return orvo_display_image(&bad.record, "w", &key, b, c); });
        }
    };
    t["orvo_inspect_image"] = [](Sweep& s) {
        s.buffer_fails("NULL image", [&](char* b, int c) { return orvo_inspect_image(nullptr, "w", b, c); });
        for (const BadImage& bad : bad_gray().all()) {
            // The same two exclusions as for orvo_display_image, for the same reasons.
            if (bad.label == "NULL image" || bad.may_succeed) continue;
            s.buffer_fails(bad.label, [&](char* b, int c) { return orvo_inspect_image(&bad.record, "w", b, c); });
        }
    };
    t["orvo_close_display_windows"] = [](Sweep& s) {
        s.counted();
        char text[64] = "";
        const int status = orvo_close_display_windows("no such window", text, sizeof text);
        // Both outcomes are accepted, since closing a window that does not exist may count as done
        // or as an error. An error has to bring a text, and the buffer starts empty, so a
        // non-empty one was written by the call.
        EXPECT_TRUE(status == 0 || (status == -1 && text[0] != '\0')) << text;
    };
    t["orvo_image_to_utf"] = image_row(gray, [](const orvo_image* i, orvo_byte_buffer* o) { return orvo_image_to_utf(i, o); });
    t["orvo_free_byte_buffer"] = [](Sweep& s) {
        Result<orvo_byte_buffer> r;
        // Stops the row if the conversion fails, so the release check is only given a buffer that
        // was really filled.
        ASSERT_EQ(orvo_image_to_utf(gray8().get(), r.get()), 0) << r.rec.message;
        s.releases(orvo_free_byte_buffer, r.get());
    };
}
