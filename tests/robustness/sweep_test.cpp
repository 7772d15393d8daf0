// Every exported function against bad input: NULL results and inputs, malformed records,
// overflowing sizes, bad handles, lists and caller buffers, NaN and infinite parameters. Each call
// must return its documented status with a text and leave nothing owned; the sanitizers catch
// crashes, leaks and undefined behaviour. The table must name every function the header declares.
#include "sweep.hpp"

#include <opencv2/imgproc.hpp>

#include <array>
#include <cmath>
#include <tuple>
#include <cstdio>

using namespace orvo_sweep;
using orvo_test::InputImage;
using orvo_test::planar_from_mat;

namespace {

// The text the network rows expect for a handle that names no loaded model. orvo_dnn_unload and
// orvo_dnn_superres_upsample report their own texts, so their rows spell those out instead of
// using this constant. Changing the library's wording means changing it here too.
const char* const invalid_handle = "invalid DNN handle";
// An absolute system path, so the orvo_detect_objects row depends on the OpenCV cascade files
// being installed in that folder. The cases that expect a scale factor complaint name this file so
// that the cascade argument is not the thing at fault.
const std::string face_cascade = "/usr/share/opencv4/haarcascades/haarcascade_frontalface_default.xml";

// Good inputs that the bad ones are mixed with.
cv::Mat square_mask()
{
    // The filled rectangle covers columns 8 to 21 and rows 8 to 19, which is 14 x 12 = 168 pixels
    // of 255 on a zero background. Other rows rely on the 32 x 32 size: orvo_write_image passes
    // 32, 32 with this data, the superpixel limit of 64 is twice the side, and the tracker boxes
    // are placed against these edges. Resizing the mask means revisiting those numbers.
    cv::Mat g(32, 32, CV_8UC1, cv::Scalar(0));
    cv::rectangle(g, cv::Rect(8, 8, 14, 12), cv::Scalar(255), cv::FILLED);
    return g;
}

cv::Mat colour_square()
{
    const cv::Mat g = square_mask();
    cv::Mat rgb;
    // The three planes carry different values: inside the square they hold 255, 0 and about half
    // of 255, outside it 0, 255 and 0. The image therefore has real colour contrast for the
    // functions that need three planes, such as grabcut and watershed.
    cv::merge(std::vector<cv::Mat>{g, 255 - g, g / 2}, rgb);
    return rgb;
}

cv::Mat converted(const cv::Mat& m, int type, double scale)
{
    cv::Mat out;
    // convertTo changes the depth and keeps the number of channels, so a plain CV_32F also works
    // for the three-channel image. With the scale 1.0 / 255 the 8-bit value 255 becomes 1.0, the
    // usual range for floating-point images.
    m.convertTo(out, type, scale);
    return out;
}

cv::Mat two_markers()
{
    cv::Mat m(32, 32, CV_32S, cv::Scalar(0));
    // Label 1 sits in the background and label 2 at row 15, column 15, inside the square of
    // square_mask(). The remaining pixels stay 0, which watershed reads as not yet labelled. Two
    // labels match the object count of 2 that the watershed row passes, and at<int> requires the
    // CV_32S type chosen above.
    m.at<int>(2, 2) = 1;
    m.at<int>(15, 15) = 2;
    return m;
}

// Good inputs that the bad ones are mixed with.
struct Inputs {
    // The members are built once and then handed out as const record pointers through get(), so
    // the rows share them. Code that copies a record, as the stitching row does, copies the record
    // alone and keeps borrowing the pixels held here.
    InputImage gray8 = planar_from_mat(square_mask());
    InputImage rgb8 = planar_from_mat(colour_square());
    // The double and float variants let a row drive the floating-point path of a function as well
    // as the 8-bit one. The Gaussian and Canny rows, for instance, test one parameter on gray8 and
    // the other on gray_f64.
    InputImage gray_f64 = planar_from_mat(converted(square_mask(), CV_64F, 1.0 / 255));
    InputImage rgb_f32 = planar_from_mat(converted(colour_square(), CV_32F, 1.0 / 255));
    // One point per row as x, y. These three corners do not lie on one line, so an affine map can
    // be solved from them, and the four of points4 form a square for the perspective case. When
    // the other argument of a call is the bad one, this side gives no reason to fail.
    InputImage points3 = planar_from_mat((cv::Mat_<double>(3, 2) << 0, 0, 10, 0, 0, 10));
    InputImage points4 = planar_from_mat((cv::Mat_<double>(4, 2) << 0, 0, 10, 0, 10, 10, 0, 10));
    // The identity with a shift of 1 in x and 2 in y. It doubles as the wrongly shaped 2 x 3
    // matrix in the perspective row, just as the 3 x 3 perspective matrix is the wrong shape in
    // the affine row.
    InputImage affine = planar_from_mat((cv::Mat_<double>(2, 3) << 1, 0, 1, 0, 1, 2));
    InputImage perspective = planar_from_mat(cv::Mat::eye(3, 3, CV_64F));
    // An averaging kernel whose nine weights add up to 1. The division yields a matrix expression
    // rather than a matrix, hence the explicit cv::Mat around it. The point-matrix rows also use
    // it as a wrong shape, because 3 x 3 is neither 3 x 2 nor 4 x 2.
    InputImage kernel = planar_from_mat(cv::Mat(cv::Mat::ones(3, 3, CV_64F) / 9.0));
    InputImage element = planar_from_mat(cv::Mat::ones(3, 3, CV_8U));
    InputImage markers = planar_from_mat(two_markers());
};

const Inputs& inputs()
{
    // Built on the first call and kept until the program ends. The rows in the table hold
    // references to this object long after make_table() has returned, so it must not become an
    // ordinary local or a temporary.
    static const Inputs in;
    return in;
}

// A good contour list: one square of 4 points (1-based x, y).
struct ContourInput {
    int32_t counts[1] = {4};
    // Stored column by column: the four x values 2, 10, 10, 2 come first, then the four y values
    // 2, 2, 10, 10. That gives the corners (2, 2), (10, 2), (10, 10) and (2, 10), a square of side
    // 8. Read as x, y pairs the same numbers would not trace a square.
    double coords[8] = {2, 10, 10, 2, 2, 2, 10, 10};
    orvo_contour_list list{};
    // The list points into the arrays of this same object. A copied ContourInput would still refer
    // to the arrays of the one it was copied from, so create one in place and keep it alive for as
    // long as its list, or a copy of that list, is in use.
    ContourInput()
    {
        list.contour_count = 1;
        list.dims = 2;
        list.point_counts = counts;
        list.coords = coords;
    }
};

// Bad contour lists for the shape measures.
std::vector<std::pair<std::string, orvo_contour_list>> bad_contour_lists(ContourInput& good)
{
    std::vector<std::pair<std::string, orvo_contour_list>> lists;
    auto with = [&](const std::string& label, auto change) {
        // Starts again from the good list for each entry, so that an entry differs from it by one
        // change and a failure can be traced to that change. The copy is shallow: unless the
        // change replaces them, its pointers still lead into the arrays of good, which must
        // outlive the returned vector.
        orvo_contour_list l = good.list;
        change(l);
        lists.emplace_back(label, l);
    };
    // The label is more than a message: the convex hull row compares against this exact text to
    // leave the entry out, because a count of 0 is an empty list and no fault there. Renaming it
    // here without changing that row would make the row demand a failure.
    with("zeroed list", [](orvo_contour_list& l) { std::memset(static_cast<void*>(&l), 0, sizeof l); });
    with("count -1", [](orvo_contour_list& l) { l.contour_count = -1; });
    // INT_MIN is tried beside -1 because it has no positive counterpart in int, so code that
    // negates it or subtracts from it would overflow.
    with("count INT_MIN", [](orvo_contour_list& l) { l.contour_count = INT_MIN; });
    with("NULL point counts", [](orvo_contour_list& l) { l.point_counts = nullptr; });
    with("NULL coords", [](orvo_contour_list& l) { l.coords = nullptr; });
    with("dims 0", [](orvo_contour_list& l) { l.dims = 0; });
    with("dims -1", [](orvo_contour_list& l) { l.dims = -1; });
    // Three dimensions with 4 points would need 12 coordinates, but the good list holds 8.
    // Accepting this dims value and reading on would run past the end of the array.
    with("dims 3", [](orvo_contour_list& l) { l.dims = 3; });
    return lists;
}

// A contour list with a negative point count (the caller's invariant broken).
struct NegativePointCount {
    // The counts add up to 4 - 3 = 1, although the first contour alone has 4 points. Code that
    // sizes a buffer from the sum would find room for one point and then write four, so the counts
    // have to be checked one by one.
    int32_t counts[2] = {4, -3};
    double coords[8] = {2, 10, 10, 2, 2, 2, 10, 10};
    orvo_contour_list list{};
    NegativePointCount()
    {
        // As with ContourInput, the list refers to this object's own arrays, so the object has to
        // stay where it is while the list is used.
        list.contour_count = 2;
        list.dims = 2;
        list.point_counts = counts;
        list.coords = coords;
    }
};

// NaN, infinities and huge values for one double parameter of an image call.
template <class F>
void doubles_survive(Sweep& s, const std::string& name, F&& call)
{
    // Makes one case per value from bad_doubles(). The caller's function gets the value first and
    // the output record second, and may return success or failure, since no expected text is
    // given. snprintf cuts a long parameter name to the 64-byte label, which shortens the message
    // and nothing else.
    for (double v : bad_doubles()) {
        char label[64];
        std::snprintf(label, sizeof label, "%s = %g", name.c_str(), v);
        s.survives(label, [&](orvo_image* out) { return call(v, out); });
    }
}

using Row = std::function<void(Sweep&)>;

}  // namespace

// Rows of the binary analysis, enhancement, Radon, volume, feature, video, display and
// super-resolution functions (sweep_more.cpp).
void add_later_rows(std::map<std::string, std::function<void(orvo_sweep::Sweep&)>>& t);

namespace {

// -------------------------------------------------------------------------------------------
// The table: one row per exported function
// -------------------------------------------------------------------------------------------

std::map<std::string, Row> make_table()
{
    // The rows run after this function has returned, so what a row captures matters. A reference
    // capture is good for in, which refers to the static object behind inputs(). Locals of this
    // function such as bad_files, and the parameters of the small factories below, must be
    // captured by value, or the row would read a dead variable.
    std::map<std::string, Row> t;
    const Inputs& in = inputs();
    // The arguments are a depth code and a number of planes, with OpenCV's numbering: 0 is 8-bit
    // unsigned and 6 is double. The objects are static so that the row lambdas can use them
    // without capturing them and still find them when they run later. any_f64 serves the arguments
    // that are matrices rather than pictures.
    static const BadImages gray(0, 1), rgb(0, 3), any_f64(6, 1);

    // ---- Interface frame: release functions ---------------------------------------------
    t["orvo_free_decoded_image"] = [&](Sweep& s) {
        // A real blur result gives the release function something to free. ASSERT_EQ leaves the
        // lambda at once when the setup call fails, so the row ends there and the test goes on
        // with the next function. This works because the row returns void.
        Result<orvo_image> r;
        ASSERT_EQ(orvo_blur_image(in.gray8.get(), 3, 3, r.get()), 0);
        s.releases(orvo_free_decoded_image, r.get());
    };
    // The four matrix release functions share one signature, so a single factory builds their
    // rows. The arc length of the good square is a cheap way to get a matrix that the library
    // itself allocated. free_fn is captured by value because the parameter is gone once the
    // factory returns.
    auto matrix_release = [&](void (*free_fn)(orvo_matrix*)) {
        return [&in, free_fn](Sweep& s) {
            Result<orvo_matrix> r;
            ContourInput square;
            ASSERT_EQ(orvo_arc_length(&square.list, 1, r.get()), 0);
            s.releases(free_fn, r.get());
        };
    };
    t["orvo_free_double_matrix"] = matrix_release(orvo_free_double_matrix);
    t["orvo_free_keypoint_matrix"] = matrix_release(orvo_free_keypoint_matrix);
    t["orvo_free_match_matrix"] = matrix_release(orvo_free_match_matrix);
    t["orvo_version"] = [](Sweep& s) {
        // Cannot fail: every pointer may be NULL and the text is always there.
        int major = -1;
        // Calls made directly, without one of the Sweep helpers, are announced with counted() so
        // that they enter the row's total. The second test fails a row whose total is 0.
        s.counted();
        EXPECT_NE(orvo_version(nullptr, nullptr, nullptr), nullptr);
        s.counted();
        EXPECT_NE(orvo_version(&major, nullptr, nullptr)[0], '\0');
        // major starts at -1, so a value of 0 or more also shows that the function wrote to it.
        EXPECT_GE(major, 0);
    };
    t["orvo_free_rect_matrix"] = matrix_release(orvo_free_rect_matrix);

    // ---- Image files ----------------------------------------------------------------------
    const std::vector<std::pair<std::string, const char*>> bad_files = {
        {"NULL filename", nullptr},
        {"empty filename", ""},
        {"missing file", "/nonexistent/orvo/none.png"},
        {"a folder", "/"},
        {"not an image", ORVO_HEADER}};
    // Captures by value because bad_files is a local of make_table(). The list mixes names that
    // cannot be opened with a folder and with the library's own header, a readable file whose
    // content is not an image, so the decoder itself has to refuse as well as the file check.
    t["orvo_decode_image"] = [=](Sweep& s) {
        s.null_result([] { return orvo_decode_image(nullptr, 1, nullptr); });
        for (const auto& f : bad_files)
            s.fails(f.first, [&](orvo_image* o) { return orvo_decode_image(f.second, 1, o); });
        // The loop above accepts whatever text each file produces, since the reasons differ from
        // file to file. This repeats the NULL name to pin down its exact wording.
        s.fails("NULL filename text", [](orvo_image* o) { return orvo_decode_image(nullptr, 1, o); }, "empty filename");
        // A valid picture with a flags value that is no sensible read mode. Whether OpenCV makes
        // something of it is left open, so the case does not demand a failure. The path is joined
        // at compile time, so ORVO_OPENCV_SAMPLES has to be defined as a string literal.
        s.survives("flags INT_MIN", [](orvo_image* o) {
            return orvo_decode_image(ORVO_OPENCV_SAMPLES "/smarties.png", INT_MIN, o);
        });
    };
    t["orvo_decode_image_stack"] = [=](Sweep& s) {
        s.null_result([] { return orvo_decode_image_stack(nullptr, 1, nullptr); });
        for (const auto& f : bad_files)
            s.fails(f.first, [&](orvo_image_stack* o) { return orvo_decode_image_stack(f.second, 1, o); });
    };
    t["orvo_free_decoded_image_stack"] = [](Sweep& s) {
        Result<orvo_image_stack> r;
        // Needs a real stack from the samples folder. The recorded message is printed on failure,
        // so a missing sample file shows up as such instead of looking like a fault in the release
        // function.
        ASSERT_EQ(orvo_decode_image_stack(ORVO_OPENCV_SAMPLES "/smarties.png", 1, r.get()), 0) << r.rec.message;
        s.releases(orvo_free_decoded_image_stack, r.get());
    };
    t["orvo_image_info"] = [=](Sweep& s) {
        s.null_result([] { return orvo_image_info(nullptr, 1, nullptr); });
        for (const auto& f : bad_files)
            s.fails(f.first, [&](orvo_image_file_info* o) { return orvo_image_info(f.second, 1, o); });
    };
    t["orvo_write_image"] = [&](Sweep& s) {
        const std::string target = orvo_test::temp_file("sweep.png");
        // Borrows the pixels of the shared grey image: 32 x 32 bytes in one plane, which is what
        // the calls below announce unless they spoil a number on purpose.
        const unsigned char* data = static_cast<const unsigned char*>(in.gray8.record.data);
        // Returns a call that only lacks the text buffer, which buffer_fails supplies. The inner
        // lambda copies the name as a pointer, not its characters, so the string has to live until
        // the call is made. target lives for the whole row, and a temporary inside a buffer_fails
        // statement lives to the end of that statement.
        auto w = [&](const char* name, const void* d, int rows, int cols, int planes, int depth) {
            return [=](char* b, int c) {
                return orvo_write_image(name, d, rows, cols, planes, depth, 0, b, static_cast<size_t>(c));
            };
        };
        s.buffer_fails("NULL filename", w(nullptr, data, 32, 32, 1, 0), "empty filename", false);
        s.buffer_fails("empty filename", w("", data, 32, 32, 1, 0), "empty filename", false);
        s.buffer_fails("NULL data", w(target.c_str(), nullptr, 32, 32, 1, 0), "empty image", false);
        s.buffer_fails("rows 0", w(target.c_str(), data, 0, 32, 1, 0), "empty image", false);
        s.buffer_fails("cols -1", w(target.c_str(), data, 32, -1, 1, 0), "empty image", false);
        s.buffer_fails("0 planes", w(target.c_str(), data, 32, 32, 0, 0), "empty image", false);
        s.buffer_fails("depth 7", w(target.c_str(), data, 32, 32, 1, 7), "unsupported image depth", false);
        s.buffer_fails("depth -1", w(target.c_str(), data, 32, 32, 1, -1), "unsupported image depth", false);
        // OpenCV allows at most 512 channels in a matrix, so 600 has to be refused before a matrix
        // header is built. With 1 x 1 pixels the 600 bytes announced still fit in the 1024
        // available, so the channel count is the one thing wrong.
        s.buffer_fails("600 planes", w(target.c_str(), data, 1, 1, 600, 0), "unsupported image channel count",
                       false);
        // No text is expected here because the message comes from the search for an encoder by
        // file extension, and nullptr leaves its wording open.
        s.buffer_fails("no extension", w(orvo_test::temp_file("sweep").c_str(), data, 32, 32, 1, 0), nullptr, false);
        // A folder that does not exist: OpenCV declines to write, which is status 0 without a text.
        char text[64] = "x";
        s.counted();
        EXPECT_EQ(w("/nonexistent/orvo/x.png", data, 32, 32, 1, 0)(text, 64), 0);
        // text was filled with "x" beforehand, so an empty string proves that the function cleared
        // the buffer and did not simply leave it alone.
        EXPECT_STREQ(text, "");
    };
    // One factory for the two questions "can this file be read" and "can this name be written",
    // which share a signature. It copies bad_files and the function pointer into the row, because
    // both are gone by the time the row runs.
    auto capability = [=](int (*fn)(const char*, int*, char*, size_t)) {
        return [=](Sweep& s) {
            s.buffer_fails("NULL result", [&](char* b, int c) { return fn("x.png", nullptr, b, static_cast<size_t>(c)); },
                           "empty output pointer", false);
            for (const auto& f : bad_files) {
                // Keeps the NULL and the empty name and skips the rest of bad_files. For a missing
                // or odd file the answer is simply no, reported as a result and not as an error.
                if (f.second && f.second[0]) continue;  // a missing or odd file is a valid question
                int result = 7;
                s.buffer_fails(f.first, [&](char* b, int c) { return fn(f.second, &result, b, static_cast<size_t>(c)); },
                               "empty filename", false);
                // result was set to 7 before the call, so a 0 shows that the failing function
                // reset its output rather than leaving an old value for the caller to misread.
                EXPECT_EQ(result, 0);
            }
        };
    };
    t["orvo_have_image_reader"] = capability(orvo_have_image_reader);
    t["orvo_have_image_writer"] = capability(orvo_have_image_writer);

    // ---- DICOM reader -------------------------------------------------------------------------
    t["orvo_read_dicom"] = [=](Sweep& s) {
        orvo_dicom_info info;
        s.null_result([&] { return orvo_read_dicom("x.dcm", 1, nullptr, &info); });
        // The function has two outputs, and each is left out once while the other is valid.
        // Nothing here releases v, so a call refused for the missing info record must not leave an
        // allocated volume in it.
        s.null_result([&] {
            orvo_volume v;
            return orvo_read_dicom("x.dcm", 1, &v, nullptr);
        });
        for (const auto& f : bad_files)
            s.fails(f.first, [&](orvo_volume* o) { return orvo_read_dicom(f.second, 1, o, &info); });
        // The loop over bad_files leaves the wording open; this repeats the NULL name to fix its
        // text. The colour reader further down is held to the same sentence.
        s.fails("NULL filename text", [&](orvo_volume* o) { return orvo_read_dicom(nullptr, 0, o, &info); },
                "a DICOM filename is required");
    };
    t["orvo_read_dicom_color"] = [=](Sweep& s) {
        orvo_dicom_info info;
        s.null_result([&] { return orvo_read_dicom_color("x.dcm", nullptr, &info); });
        s.null_result([&] {
            orvo_image_stack stack;
            return orvo_read_dicom_color("x.dcm", &stack, nullptr);
        });
        for (const auto& f : bad_files)
            s.fails(f.first, [&](orvo_image_stack* o) { return orvo_read_dicom_color(f.second, o, &info); });
        s.fails("NULL filename text", [&](orvo_image_stack* o) { return orvo_read_dicom_color(nullptr, o, &info); },
                "a DICOM filename is required");
    };
    t["orvo_read_dicom_series"] = [=](Sweep& s) {
        orvo_dicom_series_info info;
        s.null_result([&] { return orvo_read_dicom_series("/tmp", nullptr, 0, nullptr, 0, nullptr, &info); });
        s.null_result([&] {
            orvo_volume v;
            return orvo_read_dicom_series("/tmp", nullptr, 0, nullptr, 0, &v, nullptr);
        });
        for (const auto& f : bad_files) {
            // The file goes in as a one-element list with a NULL folder, so the list route is
            // tested here. The array is rebuilt for each file and needs to live no longer than the
            // call in the next statement.
            const char* list[] = {f.second};
            s.fails(f.first, [&](orvo_volume* o) { return orvo_read_dicom_series(nullptr, list, 1, nullptr, 0, o, &info); });
        }
        const char* nulls[] = {nullptr};
        s.fails("NULL name in the list", [&](orvo_volume* o) {
            return orvo_read_dicom_series(nullptr, nulls, 1, nullptr, 0, o, &info);
        }, "a DICOM filename is required");
        // A negative count must be treated as having no list at all, which is why it shares its
        // text with the case without input. Using it as a size would turn -1 into a huge number.
        s.fails("negative count", [&](orvo_volume* o) {
            return orvo_read_dicom_series(nullptr, nulls, -1, nullptr, 0, o, &info);
        }, "give either a DICOM folder or a list of DICOM files");
        s.fails("no input", [&](orvo_volume* o) { return orvo_read_dicom_series(nullptr, nullptr, 0, nullptr, 0, o, &info); },
                "give either a DICOM folder or a list of DICOM files");
        // Names an ordinary file where a folder is expected. The path exists on a usual Linux
        // system, so this reaches a different check from the one for a missing folder.
        s.fails("folder that is a file", [&](orvo_volume* o) {
            return orvo_read_dicom_series("/etc/hostname", nullptr, 0, nullptr, 0, o, &info);
        });
        s.fails("flags INT_MIN on an empty folder", [&](orvo_volume* o) {
            return orvo_read_dicom_series("/var/empty-orvo-none", nullptr, 0, nullptr, INT_MIN, o, &info);
        });
    };

    // ---- Pixel arithmetic -------------------------------------------------------------------
    t["orvo_binary_arithmetic"] = [&](Sweep& s) {
        s.null_result([] { return orvo_binary_arithmetic(nullptr, nullptr, 99, nullptr); });
        s.bad_images("image a", gray, [&](const orvo_image* a, orvo_image* o) {
            return orvo_binary_arithmetic(a, in.gray8.get(), 1, o);
        });
        s.bad_images("image b", gray, [&](const orvo_image* b, orvo_image* o) {
            return orvo_binary_arithmetic(in.gray8.get(), b, 1, o);
        });
        // Code 1 is the good operation used in the other cases of this row. 0 and 6 are refused
        // close to it, while -1 and INT_MAX stand for values far out on either side.
        for (int op : {0, 6, -1, INT_MAX})
            s.fails("operation " + std::to_string(op), [&](orvo_image* o) {
                return orvo_binary_arithmetic(in.gray8.get(), in.gray8.get(), op, o);
            }, "unsupported arithmetic operation");
        // The grey image is 32 x 32 and points4 is 4 x 2, so no pixel-by-pixel pairing exists. The
        // next case keeps the size equal and lets three planes meet one.
        s.fails("sizes differ", [&](orvo_image* o) { return orvo_binary_arithmetic(in.gray8.get(), in.points4.get(), 1, o); });
        s.fails("planes differ", [&](orvo_image* o) { return orvo_binary_arithmetic(in.rgb8.get(), in.gray8.get(), 1, o); });
    };

    // ---- Geometric transforms ----------------------------------------------------------------
    t["orvo_affine_transform_image"] = [&](Sweep& s) {
        s.null_result([] { return orvo_affine_transform_image(nullptr, nullptr, -1, -1, nullptr); });
        s.bad_images("image", gray, [&](const orvo_image* i, orvo_image* o) {
            return orvo_affine_transform_image(i, in.affine.get(), 16, 16, o);
        });
        s.bad_images("matrix", any_f64, [&](const orvo_image* m, orvo_image* o) {
            return orvo_affine_transform_image(in.gray8.get(), m, 16, 16, o);
        });
        s.fails("target 0", [&](orvo_image* o) { return orvo_affine_transform_image(in.gray8.get(), in.affine.get(), 0, 16, o); },
                "target image size must be positive");
        // INT_MAX by INT_MAX is about 4.6e18 pixels. For an 8-bit image that count still fits in
        // 64 bits, but a product taken in int would wrap and could look small. The call must
        // report a failure and not allocate a buffer that is too short.
        s.fails("target 2147483647", [&](orvo_image* o) {
            return orvo_affine_transform_image(in.gray8.get(), in.affine.get(), INT_MAX, INT_MAX, o);
        });
        s.fails("3 x 3 matrix", [&](orvo_image* o) {
            return orvo_affine_transform_image(in.gray8.get(), in.perspective.get(), 16, 16, o);
        }, "affine matrix must be 2x3");
        const double bad[6] = {nan_value, 0, inf_value, 0, 1, -inf_value};
        // The matrix header is laid over the local array without copying it, and clone() then
        // gives the data storage of its own. The const_cast is needed because the OpenCV
        // constructor takes a non-const pointer. The rows of the matrix are NaN, 0, +infinity and
        // 0, 1, -infinity, so both infinities and NaN reach the coordinate computation.
        InputImage nan_matrix = planar_from_mat(cv::Mat(2, 3, CV_64F, const_cast<double*>(bad)).clone());
        s.survives("NaN and infinite matrix", [&](orvo_image* o) {
            return orvo_affine_transform_image(in.gray8.get(), nan_matrix.get(), 16, 16, o);
        });
    };
    t["orvo_perspective_transform_image"] = [&](Sweep& s) {
        s.null_result([] { return orvo_perspective_transform_image(nullptr, nullptr, -1, -1, nullptr); });
        s.bad_images("image", gray, [&](const orvo_image* i, orvo_image* o) {
            return orvo_perspective_transform_image(i, in.perspective.get(), 16, 16, o);
        });
        s.bad_images("matrix", any_f64, [&](const orvo_image* m, orvo_image* o) {
            return orvo_perspective_transform_image(in.gray8.get(), m, 16, 16, o);
        });
        // Spoils the second target dimension, where the affine row spoils the first, and keeps the
        // other one valid.
        s.fails("target -1", [&](orvo_image* o) {
            return orvo_perspective_transform_image(in.gray8.get(), in.perspective.get(), 16, -1, o);
        }, "target image size must be positive");
        s.fails("2 x 3 matrix", [&](orvo_image* o) {
            return orvo_perspective_transform_image(in.gray8.get(), in.affine.get(), 16, 16, o);
        }, "perspective matrix must be 3x3");
        InputImage nan_matrix = planar_from_mat(cv::Mat(3, 3, CV_64F, cv::Scalar(nan_value)));
        s.survives("NaN matrix", [&](orvo_image* o) {
            return orvo_perspective_transform_image(in.gray8.get(), nan_matrix.get(), 16, 16, o);
        });
    };
    // Builds the rows of both functions that derive a transform from point pairs. good is captured
    // by reference and has to be a member of the static Inputs object; a local image passed here
    // would be gone when the row runs. The function pointer and the expected text are copied.
    auto points_matrix = [&](int (*fn)(const orvo_image*, const orvo_image*, orvo_image*), const InputImage& good,
                             const char* wrong_shape) {
        return [&in, &good, fn, wrong_shape](Sweep& s) {
            s.null_result([&] { return fn(nullptr, nullptr, nullptr); });
            s.bad_images("source", any_f64, [&](const orvo_image* p, orvo_image* o) { return fn(p, good.get(), o); });
            s.bad_images("target", any_f64, [&](const orvo_image* p, orvo_image* o) { return fn(good.get(), p, o); });
            // The 3 x 3 kernel has three columns where points need two, so the one matrix is a
            // wrong shape for the three-point and the four-point function alike.
            s.fails("wrong shape", [&](orvo_image* o) { return fn(in.kernel.get(), in.kernel.get(), o); }, wrong_shape);
            // Takes its number of rows from the good matrix, 3 or 4, so the shape passes and the
            // NaN values reach the solver.
            InputImage nan_points = planar_from_mat(cv::Mat(good.record.rows, 2, CV_64F, cv::Scalar(nan_value)));
            s.survives("NaN points", [&](orvo_image* o) { return fn(nan_points.get(), good.get(), o); });
        };
    };
    t["orvo_get_affine_transform_matrix"] =
        points_matrix(orvo_get_affine_transform_matrix, in.points3, "affine transform points must be 3x2 matrices");
    t["orvo_get_perspective_transform_matrix"] = points_matrix(orvo_get_perspective_transform_matrix, in.points4,
                                                               "perspective transform points must be 4x2 matrices");
    t["orvo_pyramid_image"] = [&](Sweep& s) {
        s.null_result([] { return orvo_pyramid_image(nullptr, 5, nullptr); });
        s.bad_images("image", gray, [&](const orvo_image* i, orvo_image* o) { return orvo_pyramid_image(i, 0, o); });
        // Direction 0 is the good value used above. -1 and 2 are refused near the accepted codes
        // and INT_MIN far away from them.
        for (int d : {-1, 2, INT_MIN})
            s.fails("direction " + std::to_string(d), [&](orvo_image* o) { return orvo_pyramid_image(in.gray8.get(), d, o); },
                    "unsupported pyramid direction");
    };
    t["orvo_resize_image"] = [&](Sweep& s) {
        s.null_result([] { return orvo_resize_image(nullptr, 0, 0, 99, nullptr); });
        s.bad_images("image", gray, [&](const orvo_image* i, orvo_image* o) { return orvo_resize_image(i, 8, 8, 1, o); });
        s.fails("target 0", [&](orvo_image* o) { return orvo_resize_image(in.gray8.get(), 0, 8, 1, o); },
                "target image size must be positive");
        for (int m : {-1, 5, INT_MAX})
            s.fails("interpolation " + std::to_string(m), [&](orvo_image* o) { return orvo_resize_image(in.gray8.get(), 8, 8, m, o); },
                    "unsupported interpolation method");
        // Passes the check for a positive size, unlike the target 0 above, so the failure has to
        // come from the size itself and has no fixed text here.
        s.fails("target 2147483647", [&](orvo_image* o) { return orvo_resize_image(in.gray8.get(), INT_MAX, INT_MAX, 0, o); });
    };
    t["orvo_rotate_image"] = [&](Sweep& s) {
        s.null_result([] { return orvo_rotate_image(nullptr, nan_value, 0, nullptr); });
        s.bad_images("image", gray, [&](const orvo_image* i, orvo_image* o) { return orvo_rotate_image(i, 30, 0, o); });
        // Tries the bad angles with cropping off and on, as an angle that is NaN or infinite
        // leaves the sine and cosine, and whatever is computed from them, undefined.
        for (int crop : {0, 1})
            doubles_survive(s, "angle (crop " + std::to_string(crop) + ")",
                            [&](double v, orvo_image* o) { return orvo_rotate_image(in.gray8.get(), v, crop, o); });
    };

    // ---- Filters ------------------------------------------------------------------------------
    t["orvo_blur_image"] = [&](Sweep& s) {
        s.null_result([] { return orvo_blur_image(nullptr, -1, -1, nullptr); });
        s.bad_images("image", rgb, [&](const orvo_image* i, orvo_image* o) { return orvo_blur_image(i, 3, 3, o); });
        for (int k : {0, -1, INT_MIN})
            s.fails("kernel " + std::to_string(k), [&](orvo_image* o) { return orvo_blur_image(in.gray8.get(), k, 3, o); },
                    "kernel size must be positive");
    };
    t["orvo_gaussian_blur_image"] = [&](Sweep& s) {
        s.null_result([] { return orvo_gaussian_blur_image(nullptr, 2, 2, -1, -1, nullptr); });
        s.bad_images("image", rgb, [&](const orvo_image* i, orvo_image* o) {
            return orvo_gaussian_blur_image(i, 3, 3, 1, 1, o);
        });
        // 0 and -3 are not positive, and 2 is positive but even. Together they cover both halves
        // of the condition in the expected text.
        for (int k : {0, 2, -3})
            s.fails("kernel " + std::to_string(k), [&](orvo_image* o) {
                return orvo_gaussian_blur_image(in.gray8.get(), k, 3, 1, 1, o);
            }, "Gaussian kernel size must be positive and odd");
        s.fails("sigma -1", [&](orvo_image* o) { return orvo_gaussian_blur_image(in.gray8.get(), 3, 3, -1, 1, o); },
                "Gaussian sigma values must be non-negative");
        doubles_survive(s, "sigma x", [&](double v, orvo_image* o) {
            return orvo_gaussian_blur_image(in.gray8.get(), 3, 3, v, 1, o);
        });
        // Runs on the double image, while sigma x runs on the 8-bit one, so the two parameters
        // between them also cover two pixel types.
        doubles_survive(s, "sigma y", [&](double v, orvo_image* o) {
            return orvo_gaussian_blur_image(in.gray_f64.get(), 3, 3, 1, v, o);
        });
    };
    t["orvo_bilateral_filter_image"] = [&](Sweep& s) {
        s.null_result([] { return orvo_bilateral_filter_image(nullptr, 0, 0, 0, nullptr); });
        s.bad_images("image", rgb, [&](const orvo_image* i, orvo_image* o) {
            return orvo_bilateral_filter_image(i, 5, 10, 10, o);
        });
        s.fails("diameter 0", [&](orvo_image* o) { return orvo_bilateral_filter_image(in.gray8.get(), 0, 10, 10, o); },
                "bilateral filter diameter must be positive");
        s.fails("sigma 0", [&](orvo_image* o) { return orvo_bilateral_filter_image(in.gray8.get(), 5, 0, 10, o); },
                "bilateral filter sigma values must be positive");
        // OpenCV's bilateral filter has separate code for 8-bit and 32-bit float images. The
        // colour sigma is therefore tried on the float image with three planes and the space sigma
        // on the 8-bit one.
        doubles_survive(s, "sigma colour", [&](double v, orvo_image* o) {
            return orvo_bilateral_filter_image(in.rgb_f32.get(), 5, v, 10, o);
        });
        doubles_survive(s, "sigma space", [&](double v, orvo_image* o) {
            return orvo_bilateral_filter_image(in.gray8.get(), 5, 10, v, o);
        });
        // The diameter is positive and so passes the check above, yet its square is far beyond
        // int. A table of diameter x diameter weights cannot be sized with int arithmetic, and the
        // call has to come back whichever way it decides.
        s.survives("diameter 2147483647", [&](orvo_image* o) {
            return orvo_bilateral_filter_image(in.gray8.get(), INT_MAX, 10, 10, o);
        });
    };
    t["orvo_filter2d_image"] = [&](Sweep& s) {
        s.null_result([] { return orvo_filter2d_image(nullptr, nullptr, 0, nullptr); });
        s.bad_images("image", rgb, [&](const orvo_image* i, orvo_image* o) {
            return orvo_filter2d_image(i, in.kernel.get(), 0, o);
        });
        s.bad_images("kernel", any_f64, [&](const orvo_image* k, orvo_image* o) {
            return orvo_filter2d_image(in.gray8.get(), k, 1, o);
        });
        s.fails("three-plane kernel", [&](orvo_image* o) { return orvo_filter2d_image(in.gray8.get(), in.rgb8.get(), 0, o); });
        // Every weighted sum becomes NaN. Turning NaN into an 8-bit integer with a plain cast is
        // undefined in C++, so this case makes the sanitizers watch that conversion.
        InputImage nan_kernel = planar_from_mat(cv::Mat(3, 3, CV_64F, cv::Scalar(nan_value)));
        s.survives("NaN kernel to uint8", [&](orvo_image* o) { return orvo_filter2d_image(in.gray8.get(), nan_kernel.get(), 0, o); });
    };
    t["orvo_median_image"] = [&](Sweep& s) {
        s.null_result([] { return orvo_median_image(nullptr, 2, nullptr); });
        s.bad_images("image", rgb, [&](const orvo_image* i, orvo_image* o) { return orvo_median_image(i, 3, o); });
        for (int k : {0, 2, -1, INT_MIN})
            s.fails("size " + std::to_string(k), [&](orvo_image* o) { return orvo_median_image(in.gray8.get(), k, o); },
                    "median filter size must be positive and odd");
        // INT_MAX is odd and positive, so it passes the test that stops 0, 2 and -1 and reaches
        // the filter with a window far larger than the image.
        s.survives("size 2147483647", [&](orvo_image* o) { return orvo_median_image(in.gray8.get(), INT_MAX, o); });
    };

    // ---- Morphology ---------------------------------------------------------------------------
    t["orvo_create_structuring_element"] = [&](Sweep& s) {
        s.null_result([] { return orvo_create_structuring_element(99, 0, 0, nullptr); });
        for (int n : {0, -1, INT_MIN})
            s.fails("size " + std::to_string(n), [&](orvo_image* o) { return orvo_create_structuring_element(0, n, 3, o); },
                    "structuring element size must be positive");
        for (int shape : {-1, 4, INT_MAX})
            s.fails("shape " + std::to_string(shape), [&](orvo_image* o) {
                return orvo_create_structuring_element(shape, 3, 3, o);
            }, "unsupported structuring element shape");
        // Shapes 0 to 3 are the accepted ones, as the loop above shows by refusing -1 and 4. Each
        // is tried at the full size, because the element is drawn differently per shape and a
        // limit that guards one shape may not guard the next.
        for (int shape = 0; shape <= 3; ++shape)
            s.fails("shape " + std::to_string(shape) + " 2147483647 square", [&](orvo_image* o) {
                return orvo_create_structuring_element(shape, INT_MAX, INT_MAX, o);
            });
    };
    t["orvo_morphology_image"] = [&](Sweep& s) {
        s.null_result([] { return orvo_morphology_image(nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0, nullptr); });
        // The arguments after the element are the operation, the iterations, the anchor, the
        // border type, a switch and the border value. The good call uses OpenCV's own defaults: an
        // anchor of -1, -1 for the centre and border type 4.
        s.bad_images("image", rgb, [&](const orvo_image* i, orvo_image* o) {
            return orvo_morphology_image(i, in.element.get(), 0, 1, -1, -1, 4, 1, 0, o);
        });
        s.bad_images("element", gray, [&](const orvo_image* e, orvo_image* o) {
            return orvo_morphology_image(in.gray8.get(), e, 1, 1, -1, -1, 4, 1, 0, o);
        });
        s.fails("iterations 0", [&](orvo_image* o) {
            return orvo_morphology_image(in.gray8.get(), in.element.get(), 0, 0, -1, -1, 4, 1, 0, o);
        }, "iterations must be greater than zero");
        // OpenCV numbers its morphology operations from 0 to 7, so 8 is the first code beyond
        // them.
        for (int op : {8, -1, INT_MAX})
            s.fails("operation " + std::to_string(op), [&](orvo_image* o) {
                return orvo_morphology_image(in.gray8.get(), in.element.get(), op, 1, -1, -1, 4, 1, 0, o);
            });
        s.survives("anchor outside", [&](orvo_image* o) {
            return orvo_morphology_image(in.gray8.get(), in.element.get(), 0, 1, INT_MAX, INT_MIN, 4, 1, 0, o);
        });
        s.survives("border type 99", [&](orvo_image* o) {
            return orvo_morphology_image(in.gray8.get(), in.element.get(), 0, 1, -1, -1, 99, 1, 0, o);
        });
        // Switches to border type 0, a constant border, and passes 0 in the place before the
        // value. The number matters just for a constant border, so with the type 4 used above the
        // bad values would hardly be exercised.
        doubles_survive(s, "border value", [&](double v, orvo_image* o) {
            return orvo_morphology_image(in.gray8.get(), in.element.get(), 1, 1, -1, -1, 0, 0, v, o);
        });
    };
    t["orvo_thin_image"] = [&](Sweep& s) {
        s.null_result([] { return orvo_thin_image(nullptr, 5, nullptr); });
        s.bad_images("image", gray, [&](const orvo_image* i, orvo_image* o) { return orvo_thin_image(i, 0, o); });
        for (int m : {-1, 2})
            s.fails("method " + std::to_string(m), [&](orvo_image* o) { return orvo_thin_image(in.gray8.get(), m, o); },
                    "unsupported thinning method");
        s.fails("three planes", [&](orvo_image* o) { return orvo_thin_image(in.rgb8.get(), 0, o); },
                "thinning expects a single channel image");
    };

    // ---- Colour and edges ---------------------------------------------------------------------
    t["orvo_convert_color_image"] = [&](Sweep& s) {
        s.null_result([] { return orvo_convert_color_image(nullptr, -1, nullptr); });
        s.bad_images("image", rgb, [&](const orvo_image* i, orvo_image* o) { return orvo_convert_color_image(i, 0, o); });
        for (int code : {-1, 17, INT_MAX})
            s.fails("code " + std::to_string(code), [&](orvo_image* o) { return orvo_convert_color_image(in.rgb8.get(), code, o); },
                    "unsupported color conversion");
        s.fails("grey from one plane", [&](orvo_image* o) { return orvo_convert_color_image(in.gray8.get(), 0, o); },
                "color conversion requires a 3-channel image");
        s.fails("RGB from three planes", [&](orvo_image* o) { return orvo_convert_color_image(in.rgb8.get(), 8, o); },
                "color conversion requires a single-channel image");
        // Each pixel holds NaN, +infinity and -infinity in its three planes, so the conversions
        // meet the three special values at once, including sums such as infinity minus infinity.
        InputImage nan_rgb = planar_from_mat(cv::Mat(4, 4, CV_32FC3, cv::Scalar(nan_value, inf_value, -inf_value)));
        for (int code = 0; code <= 16; ++code) {
            // Code 8 turns one plane into three, as the case above shows, and would refuse this
            // three-plane image before looking at its values.
            if (code == 8) continue;
            s.survives("NaN float32 code " + std::to_string(code), [&](orvo_image* o) {
                return orvo_convert_color_image(nan_rgb.get(), code, o);
            });
        }
    };
    t["orvo_canny_image"] = [&](Sweep& s) {
        s.null_result([] { return orvo_canny_image(nullptr, 0, 0, 0, nullptr); });
        s.bad_images("image", gray, [&](const orvo_image* i, orvo_image* o) { return orvo_canny_image(i, 10, 50, 3, o); });
        // 0 and 2 are even, 9 is odd but too large, and -1 is odd but negative. A test for oddness
        // alone would let the last two through.
        for (int a : {0, 2, 9, -1})
            s.fails("aperture " + std::to_string(a), [&](orvo_image* o) { return orvo_canny_image(in.gray8.get(), 10, 50, a, o); },
                    "canny aperture must be 1, 3, 5, or 7");
        s.fails("three planes", [&](orvo_image* o) { return orvo_canny_image(in.rgb8.get(), 10, 50, 3, o); },
                "canny requires a single-channel image");
        // The low threshold is tried on the 8-bit image and the high one on the double image, so
        // both pixel types meet the bad values.
        doubles_survive(s, "low threshold", [&](double v, orvo_image* o) { return orvo_canny_image(in.gray8.get(), v, 50, 3, o); });
        doubles_survive(s, "high threshold", [&](double v, orvo_image* o) { return orvo_canny_image(in.gray_f64.get(), 10, v, 3, o); });
        InputImage nan_image = planar_from_mat(cv::Mat(8, 8, CV_64F, cv::Scalar(nan_value)));
        s.survives("NaN image", [&](orvo_image* o) { return orvo_canny_image(nan_image.get(), 10, 50, 3, o); });
    };
    t["orvo_sobel_image"] = [&](Sweep& s) {
        s.null_result([] { return orvo_sobel_image(nullptr, 0, 0, nullptr); });
        s.bad_images("image", gray, [&](const orvo_image* i, orvo_image* o) { return orvo_sobel_image(i, 1, 0, o); });
        s.fails("three planes", [&](orvo_image* o) { return orvo_sobel_image(in.rgb8.get(), 1, 0, o); },
                "sobel requires a single-channel image");
        // Each value gives a pair of derivative orders: -1 becomes (-1, 1), 0 becomes (0, 0), 3
        // becomes (3, -3) and INT_MAX becomes (INT_MAX, -INT_MAX). Each pair contains a negative
        // order or asks for no derivative at all. INT_MIN must not join this list, because
        // negating it overflows in the test itself.
        for (int order : {-1, 0, 3, INT_MAX})
            s.fails("orders " + std::to_string(order), [&](orvo_image* o) {
                return orvo_sobel_image(in.gray8.get(), order, order == 0 ? 0 : -order, o);
            });
        // Despite its name, this image is filled with infinity. Neighbouring pixels are
        // subtracted, and infinity minus infinity is NaN, so the result has no meaningful value
        // and the status is left open.
        InputImage nan_image = planar_from_mat(cv::Mat(8, 8, CV_64F, cv::Scalar(inf_value)));
        s.survives("infinite image", [&](orvo_image* o) { return orvo_sobel_image(nan_image.get(), 1, 0, o); });
    };

    // ---- Segmentation ----------------------------------------------------------------------
    t["orvo_grabcut_image"] = [&](Sweep& s) {
        // The rectangle is x, y, width and height. It starts at 4, 4 and is 20 pixels wide and
        // high, so it encloses the square of the colour image and leaves background around it, as
        // the segmentation needs.
        const double rect[4] = {4, 4, 20, 20};
        orvo_image second{};
        s.null_result([&] { return orvo_grabcut_image(in.rgb8.get(), rect, 1, nullptr, &second); });
        s.null_result([&] {
            orvo_image first;
            return orvo_grabcut_image(in.rgb8.get(), rect, 1, &first, nullptr);
        });
        // The helper watches the main output and knows nothing of the second one, so that goes
        // into a Result of its own. The library call is an argument of also_owns_nothing and has
        // therefore finished before seg is looked at. The status is handed on for the helper to
        // judge.
        s.bad_images("image", rgb, [&](const orvo_image* i, orvo_image* o) {
            Result<orvo_image> seg;
            return also_owns_nothing(seg, orvo_grabcut_image(i, rect, 1, o, seg.get()), "grabcut");
        });
        s.fails("NULL rectangle", [&](orvo_image* o) {
            Result<orvo_image> seg;
            return orvo_grabcut_image(in.rgb8.get(), nullptr, 1, o, seg.get());
        });
        s.fails("iterations 0", [&](orvo_image* o) {
            Result<orvo_image> seg;
            return orvo_grabcut_image(in.rgb8.get(), rect, 0, o, seg.get());
        });
        const double x = nan_value, i = inf_value;
        // The values are chosen for what happens when the far edge is computed. -infinity +
        // infinity is NaN, 4 + 1e300 stays far beyond int, and -1e300 + 1e300 is 0, an ordinary
        // number reached from two impossible ones. A check of the far edge alone would miss that
        // last rectangle.
        const std::vector<std::array<double, 4>> rects = {{x, 4, 20, 20}, {4, 4, x, 20}, {-i, -i, i, i}, {i, i, 20, 20},
                                                          {4, 4, 1e300, 1e300}, {-1e300, 0, 1e300, 1e300}};
        for (const auto& r : rects)
            s.survives("rectangle with NaN or infinity", [&](orvo_image* o) {
                Result<orvo_image> seg;
                return also_owns_nothing(seg, orvo_grabcut_image(in.rgb8.get(), r.data(), 1, o, seg.get()), "grabcut");
            });
    };
    t["orvo_kmeans_image"] = [&](Sweep& s) {
        orvo_image second{};
        s.null_result([&] { return orvo_kmeans_image(in.gray8.get(), 2, nullptr, &second); });
        s.bad_images("image", rgb, [&](const orvo_image* i, orvo_image* o) {
            Result<orvo_image> c;
            return also_owns_nothing(c, orvo_kmeans_image(i, 2, o, c.get()), "kmeans");
        });
        // The text labels ask for at least two clusters in effect: 1, 0 and -1 are refused.
        // INT_MAX is refused as well, since the 32 x 32 image has 1024 pixels to share out.
        for (int k : {1, 0, -1, INT_MAX})
            s.fails("clusters " + std::to_string(k), [&](orvo_image* o) {
                Result<orvo_image> c;
                return also_owns_nothing(c, orvo_kmeans_image(in.gray8.get(), k, o, c.get()), "kmeans");
            });
        // With NaN pixels, distances to a cluster centre are NaN and comparisons between them are
        // false, so code that picks the nearest centre must cope with finding none.
        InputImage nan_image = planar_from_mat(cv::Mat(8, 8, CV_64F, cv::Scalar(nan_value)));
        s.survives("NaN image", [&](orvo_image* o) {
            Result<orvo_image> c;
            return also_owns_nothing(c, orvo_kmeans_image(nan_image.get(), 2, o, c.get()), "kmeans");
        });
    };
    t["orvo_superpixels_image"] = [&](Sweep& s) {
        orvo_image second{};
        s.null_result([&] { return orvo_superpixels_image(in.gray8.get(), 4, 10, 1, &second, nullptr); });
        s.bad_images("image", rgb, [&](const orvo_image* i, orvo_image* o) {
            Result<orvo_image> c;
            return also_owns_nothing(c, orvo_superpixels_image(i, 8, 10, 1, o, c.get()), "superpixels");
        });
        // Region size, ruler and a third count, with one of them spoiled per entry. The sizes 1
        // and INT_MIN, the rulers 0, NaN and -infinity and the count 0 have to be refused, while
        // the other two values stay at 8, 10 and 1.
        const std::vector<std::tuple<int, double, int>> params = {
            {1, 10, 1}, {8, 0, 1}, {8, 10, 0}, {8, nan_value, 1}, {INT_MIN, 10, 1}, {8, -inf_value, 1}};
        // Twice the image side of 32 is 64, so 64 is the smallest size that breaks the rule in the
        // expected text, and 65 lies just behind it. INT_MAX guards the comparison itself, since
        // doubling it in int would overflow.
        for (int region : {64, 65, INT_MAX})
            s.fails("region size " + std::to_string(region) + " on 32 x 32", [&](orvo_image* o) {
                Result<orvo_image> c;
                return also_owns_nothing(c, orvo_superpixels_image(in.gray8.get(), region, 10, 1, o, c.get()), "superpixels");
            }, "superpixel region size must be less than twice the smaller image side");
        for (const auto& p : params)
            s.fails("parameters " + std::to_string(std::get<0>(p)) + " " + std::to_string(std::get<1>(p)) + " " +
                        std::to_string(std::get<2>(p)), [&](orvo_image* o) {
                Result<orvo_image> c;
                return also_owns_nothing(
                    c, orvo_superpixels_image(in.gray8.get(), std::get<0>(p), std::get<1>(p), std::get<2>(p), o, c.get()),
                    "superpixels");
            });
        // Kept apart from the refused parameters because +infinity does pass a test for a positive
        // ruler. Success and failure are both accepted, as long as both outputs are left in order.
        s.survives("ruler infinite", [&](orvo_image* o) {
            Result<orvo_image> c;
            return also_owns_nothing(c, orvo_superpixels_image(in.gray8.get(), 8, inf_value, 1, o, c.get()), "superpixels");
        });
    };
    t["orvo_watershed_image"] = [&](Sweep& s) {
        orvo_image second{};
        s.null_result([&] { return orvo_watershed_image(in.rgb8.get(), in.markers.get(), 2, nullptr, &second); });
        s.bad_images("image", rgb, [&](const orvo_image* i, orvo_image* o) {
            Result<orvo_image> m;
            return also_owns_nothing(m, orvo_watershed_image(i, in.markers.get(), 2, o, m.get()), "watershed");
        });
        // Here the image is good and the marker record is the bad one. Both directions matter,
        // because the two records are read separately.
        s.bad_images("markers", gray, [&](const orvo_image* mk, orvo_image* o) {
            Result<orvo_image> m;
            return also_owns_nothing(m, orvo_watershed_image(in.rgb8.get(), mk, 2, o, m.get()), "watershed");
        });
        s.fails("object count -1", [&](orvo_image* o) {
            Result<orvo_image> m;
            return orvo_watershed_image(in.rgb8.get(), in.markers.get(), -1, o, m.get());
        }, "object count must be non-negative");
        // A count that is valid by its sign, but adding 1 to it in int would overflow, as code
        // that reserves one extra label would do.
        s.survives("object count 2147483647", [&](orvo_image* o) {
            Result<orvo_image> m;
            return also_owns_nothing(m, orvo_watershed_image(in.rgb8.get(), in.markers.get(), INT_MAX, o, m.get()), "watershed");
        });
        // The marker images have the right size, so the values are what is tested. Neither NaN nor
        // 1e300 can be converted to an integer label, and a plain cast of them is undefined.
        InputImage nan_markers = planar_from_mat(cv::Mat(32, 32, CV_64F, cv::Scalar(nan_value)));
        InputImage huge_markers = planar_from_mat(cv::Mat(32, 32, CV_64F, cv::Scalar(1e300)));
        for (const InputImage* mk : {&nan_markers, &huge_markers})
            s.survives("NaN or huge markers", [&](orvo_image* o) {
                Result<orvo_image> m;
                return also_owns_nothing(m, orvo_watershed_image(in.rgb8.get(), mk->get(), 3, o, m.get()), "watershed");
            });
    };

    // ---- Volume record ------------------------------------------------------------------------
    t["orvo_free_volume"] = [](Sweep& s) {
        // Called without a filled record, unlike the release rows that first create a real result.
        s.releases(orvo_free_volume);
        // A caller's own volume (owns_data 0) is never freed.
        unsigned char own[8] = {};
        orvo_volume caller{};
        // own lives on the stack, so an attempt to free it would be caught at once by the
        // sanitizers. Reading own[0] afterwards checks that the bytes were left alone too.
        caller.data = own;
        caller.byte_count = sizeof own;
        caller.owns_data = 0;
        orvo_free_volume(&caller);
        s.counted();
        EXPECT_EQ(own[0], 0);
    };

    // ---- Contours and shape -----------------------------------------------------------------
    t["orvo_free_contour_list"] = [&](Sweep& s) {
        Result<orvo_contour_list> r;
        // The filled square gives one outer contour, so the list to be released holds real point
        // data.
        ASSERT_EQ(orvo_find_contours(in.gray8.get(), 0, 2, r.get()), 0) << r.rec.message;
        s.releases(orvo_free_contour_list, r.get());
    };
    t["orvo_find_contours"] = [&](Sweep& s) {
        s.null_result([] { return orvo_find_contours(nullptr, -1, -1, nullptr); });
        s.bad_images("image", gray, [&](const orvo_image* i, orvo_contour_list* o) { return orvo_find_contours(i, 0, 2, o); });
        s.fails("three planes", [&](orvo_contour_list* o) { return orvo_find_contours(in.rgb8.get(), 0, 2, o); },
                "contour detection requires a single-channel image");
        // OpenCV numbers its retrieval modes from 0 to 4. Mode 4 is the flood fill variant, which
        // wants an integer label image, so with this 8-bit input even a known number may be
        // refused. The outcome is therefore left open.
        for (int mode : {-1, 4, 5, INT_MAX})
            s.survives("mode " + std::to_string(mode), [&](orvo_contour_list* o) { return orvo_find_contours(in.gray8.get(), mode, 2, o); });
        // The approximation methods of OpenCV run from 1 to 4, so 0 and 5 lie on either side of
        // them.
        for (int method : {0, -1, 5, INT_MAX})
            s.survives("method " + std::to_string(method), [&](orvo_contour_list* o) {
                return orvo_find_contours(in.gray8.get(), 1, method, o);
            });
    };
    // One factory for the arc length and the area, which take the same arguments. It copies the
    // function pointer, since the parameter ends with the factory call.
    auto measure = [&](int (*fn)(const orvo_contour_list*, int, orvo_matrix*)) {
        return [fn](Sweep& s) {
            ContourInput good;
            s.null_result([&] { return fn(&good.list, 0, nullptr); });
            s.fails("NULL list", [&](orvo_matrix* o) { return fn(nullptr, 0, o); }, "missing contour list input");
            // These lists may or may not be refused: the measures are not held to one text here,
            // whereas the convex hull row demands a failure for the same lists apart from the
            // zeroed one.
            for (const auto& bad : bad_contour_lists(good))
                s.survives(bad.first, [&](orvo_matrix* o) { return fn(&bad.second, 1, o); });
            NegativePointCount negative;
            s.survives("negative point count", [&](orvo_matrix* o) { return fn(&negative.list, 1, o); });
            ContourInput nan_points;
            // Fills all coordinates with NaN first; the two lines below then overwrite the second
            // and third. The x values end up as NaN, infinity, -1e300 and NaN, and the y values
            // stay NaN. Running the loop later would wipe out the other two.
            for (double& v : nan_points.coords) v = nan_value;
            nan_points.coords[1] = inf_value;
            nan_points.coords[2] = -1e300;
            s.survives("NaN and infinite points", [&](orvo_matrix* o) { return fn(&nan_points.list, 1, o); });
        };
    };
    t["orvo_arc_length"] = measure(orvo_arc_length);
    t["orvo_contour_area"] = measure(orvo_contour_area);
    t["orvo_convex_hull"] = [&](Sweep& s) {
        ContourInput good;
        s.null_result([&] { return orvo_convex_hull(&good.list, 0, 0, nullptr); });
        s.fails("NULL list", [&](orvo_contour_list* o) { return orvo_convex_hull(nullptr, 0, 0, o); }, "invalid contour list");
        for (const auto& bad : bad_contour_lists(good)) {
            if (bad.first == "zeroed list") continue;  // count 0: an empty result
            s.fails(bad.first, [&](orvo_contour_list* o) { return orvo_convex_hull(&bad.second, 0, 1, o); },
                    "invalid contour list");
        }
        NegativePointCount negative;
        // The sum of the counts would be 1 here, so the check has to look at each count. Unlike
        // the two measures, the hull must refuse such a list.
        s.fails("negative point count", [&](orvo_contour_list* o) { return orvo_convex_hull(&negative.list, 0, 0, o); },
                "invalid contour list");
        ContourInput nan_points;
        for (double& v : nan_points.coords) v = nan_value;
        s.survives("NaN points", [&](orvo_contour_list* o) { return orvo_convex_hull(&nan_points.list, 1, 0, o); });
    };
    t["orvo_convexity_defects"] = [&](Sweep& s) {
        ContourInput good;
        int32_t hull_counts[1] = {4};
        // Four 1-based positions, one for each corner of the square. dims 1 marks a list of hull
        // indices, where the contours themselves have dims 2.
        double hull_coords[4] = {1, 2, 3, 4};
        orvo_contour_list hull{};
        hull.contour_count = 1;
        hull.dims = 1;
        hull.point_counts = hull_counts;
        hull.coords = hull_coords;
        s.null_result([&] { return orvo_convexity_defects(&good.list, &hull, nullptr); });
        // The library answers several faults with this one sentence: a missing list on either side
        // and a hull list of the wrong dims get it, as well as lists of different length.
        const char* mismatch = "contour and hull-index lists must have the same number of entries";
        s.fails("NULL contours", [&](orvo_contour_list* o) { return orvo_convexity_defects(nullptr, &hull, o); }, mismatch);
        s.fails("NULL hull", [&](orvo_contour_list* o) { return orvo_convexity_defects(&good.list, nullptr, o); }, mismatch);
        // Passes the contour list in the place of the hull. Its number of entries matches, so the
        // dims value of 2 is the one thing wrong.
        s.fails("hull with dims 2", [&](orvo_contour_list* o) {
            return orvo_convexity_defects(&good.list, &good.list, o);
        }, mismatch);
        for (const auto& bad : bad_contour_lists(good))
            s.survives("contours: " + bad.first, [&](orvo_contour_list* o) { return orvo_convexity_defects(&bad.second, &hull, o); });
        // Copies of the hull record share its arrays, so each variant replaces just the field it
        // wants to spoil. The good hull stays usable for the cases that follow.
        orvo_contour_list negative_hull = hull;
        negative_hull.contour_count = -1;
        s.fails("hull count -1", [&](orvo_contour_list* o) { return orvo_convexity_defects(&good.list, &negative_hull, o); });
        int32_t negative_points[1] = {-4};
        orvo_contour_list negative_points_hull = hull;
        negative_points_hull.point_counts = negative_points;
        s.survives("hull point count -4", [&](orvo_contour_list* o) {
            return orvo_convexity_defects(&good.list, &negative_points_hull, o);
        });
        // The contour has 4 points and indices start at 1, so 0 and 5 are the nearest values
        // outside the range. The remaining ones cannot be converted to an integer at all and must
        // be tested as doubles before a cast.
        const std::vector<double> bad_indices = {nan_value, inf_value, -inf_value, 0, 5, 1e300, -1e300};
        for (double v : bad_indices) {
            // The bad value replaces the third index and the others stay valid. coords lives for
            // one pass of the loop, which is enough because the call is made within that pass.
            double coords[4] = {1, 2, v, 4};
            orvo_contour_list odd = hull;
            odd.coords = coords;
            s.survives("hull index " + std::to_string(v), [&](orvo_contour_list* o) {
                return orvo_convexity_defects(&good.list, &odd, o);
            });
        }
    };
    t["orvo_bounding_rect"] = [&](Sweep& s) {
        double rect[4];
        s.null_result([&] { return orvo_bounding_rect(in.gray8.get(), nullptr, nullptr, 0); });
        s.buffer_fails("NULL image", [&](char* b, int c) { return orvo_bounding_rect(nullptr, rect, b, c); },
                       "missing bounding rectangle image input");
        for (const BadImage& bad : gray.all()) {
            // The NULL image has its own case with a fixed text above. Records marked may_succeed
            // are skipped because this check demands a failure.
            if (bad.label == "NULL image" || bad.may_succeed) continue;
            s.buffer_fails(bad.label, [&](char* b, int c) {
                // Fills the rectangle with a pattern that is not zero before each call, so the
                // zeros checked below must have been written by the failing function.
                std::memset(rect, 0x5a, sizeof rect);
                const int status = orvo_bounding_rect(&bad.record, rect, b, c);
                for (double v : rect) EXPECT_EQ(v, 0.0) << "rectangle after a failure";
                return status;
            });
        }
        s.buffer_fails("three planes", [&](char* b, int c) { return orvo_bounding_rect(in.rgb8.get(), rect, b, c); });
        // Four points in a two-channel float matrix, a form OpenCV's boundingRect also accepts.
        // Each point is NaN, infinity, so no true rectangle exists. The check below therefore
        // allows success, or -1 together with a text.
        InputImage nan_points = planar_from_mat(cv::Mat(1, 4, CV_32FC2, cv::Scalar(nan_value, inf_value)));
        s.counted();
        char text[64] = "";
        const int status = orvo_bounding_rect(nan_points.get(), rect, text, sizeof text);
        EXPECT_TRUE(status == 0 || (status == -1 && text[0] != '\0')) << text;
    };

    // ---- Registration, template matching, stitching, geometry ---------------------------------
    t["orvo_phase_register_image"] = [&](Sweep& s) {
        double shift[2], angle, scale;
        // The function has four outputs, and each is left out once while the others are valid. The
        // image o in the later cases is not released here, so a refused call must not leave pixels
        // in it.
        s.null_result([&] { return orvo_phase_register_image(in.gray8.get(), in.gray8.get(), nullptr, shift, &angle, &scale); });
        s.null_result([&] {
            orvo_image o;
            return orvo_phase_register_image(in.gray8.get(), in.gray8.get(), &o, nullptr, &angle, &scale);
        });
        s.null_result([&] {
            orvo_image o;
            return orvo_phase_register_image(in.gray8.get(), in.gray8.get(), &o, shift, nullptr, &scale);
        });
        s.null_result([&] {
            orvo_image o;
            return orvo_phase_register_image(in.gray8.get(), in.gray8.get(), &o, shift, &angle, nullptr);
        });
        s.bad_images("reference", gray, [&](const orvo_image* i, orvo_image* o) {
            return orvo_phase_register_image(i, in.gray8.get(), o, shift, &angle, &scale);
        });
        s.bad_images("moving", gray, [&](const orvo_image* i, orvo_image* o) {
            return orvo_phase_register_image(in.gray8.get(), i, o, shift, &angle, &scale);
        });
        InputImage nan_image = planar_from_mat(cv::Mat(32, 32, CV_64F, cv::Scalar(nan_value)));
        // A single pixel leaves the frequency and rotation estimates without data to work on, and
        // sizes derived from half the image become 0.
        InputImage tiny = planar_from_mat(cv::Mat(1, 1, CV_8U, cv::Scalar(3)));
        s.survives("NaN moving image", [&](orvo_image* o) {
            return orvo_phase_register_image(in.gray_f64.get(), nan_image.get(), o, shift, &angle, &scale);
        });
        s.survives("1 x 1 images", [&](orvo_image* o) {
            return orvo_phase_register_image(tiny.get(), tiny.get(), o, shift, &angle, &scale);
        });
    };
    t["orvo_template_match_image"] = [&](Sweep& s) {
        InputImage templ = planar_from_mat(cv::Mat(4, 4, CV_8U, cv::Scalar(9)));
        s.null_result([&] { return orvo_template_match_image(in.gray8.get(), templ.get(), -1, nullptr); });
        s.bad_images("source", gray, [&](const orvo_image* i, orvo_image* o) {
            return orvo_template_match_image(i, templ.get(), 0, o);
        });
        s.bad_images("template", gray, [&](const orvo_image* i, orvo_image* o) {
            return orvo_template_match_image(in.gray8.get(), i, 0, o);
        });
        for (int m : {-1, 4, INT_MAX})
            s.fails("method " + std::to_string(m), [&](orvo_image* o) {
                return orvo_template_match_image(in.gray8.get(), templ.get(), m, o);
            }, "unsupported template matching method");
        // Swaps the two images: the 32 x 32 picture becomes the template and the 4 x 4 one the
        // source, so the template cannot fit.
        s.fails("template larger", [&](orvo_image* o) { return orvo_template_match_image(templ.get(), in.gray8.get(), 0, o); },
                "template must fit inside the source image");
    };
    t["orvo_stitch_images"] = [&](Sweep& s) {
        s.null_result([] { return orvo_stitch_images(nullptr, 0, 0, 0, 0, 0, 0, nullptr); });
        // Fixes the numeric parameters to one good set, so the cases below differ in the list
        // alone.
        auto stitch = [](const orvo_image_list* list, orvo_image* o) {
            return orvo_stitch_images(list, 0.6, 0.1, -1, 1, 0, 5, o);
        };
        s.fails("NULL list", [&](orvo_image* o) { return stitch(nullptr, o); }, "missing stitching image list");
        // The records are copied but their pixels still belong to the shared input. The pair has
        // two valid entries, which leaves the count as the fault in the loop below; null_images is
        // the reverse, a good count without an array.
        orvo_image pair[2] = {in.rgb8.record, in.rgb8.record};
        for (int count : {-1, 0, INT_MIN}) {
            orvo_image_list list{count, pair};
            s.fails("count " + std::to_string(count), [&](orvo_image* o) { return stitch(&list, o); },
                    "missing stitching image list");
        }
        orvo_image_list null_images{2, nullptr};
        s.fails("NULL images", [&](orvo_image* o) { return stitch(&null_images, o); }, "missing stitching image list");
        for (const BadImage& bad : rgb.all()) {
            // A list holds records by value, so a missing record cannot be expressed in it. The
            // other bad records go in second place, behind a good image, so that the check has to
            // look beyond the first entry.
            if (bad.label == "NULL image") continue;
            orvo_image two[2] = {in.rgb8.record, bad.record};
            orvo_image_list list{2, two};
            if (bad.may_succeed)
                s.survives("second image: " + bad.label, [&](orvo_image* o) { return stitch(&list, o); });
            else
                s.fails("second image: " + bad.label, [&](orvo_image* o) { return stitch(&list, o); });
        }
        orvo_image_list one{1, pair};
        // One image is a well-formed list with nothing to join. The call must fail, but the reason
        // is not tied to a text.
        s.fails("one image", [&](orvo_image* o) { return stitch(&one, o); });
        orvo_image_list two{2, pair};
        for (double v : bad_doubles())
            s.survives("resolution " + std::to_string(v), [&](orvo_image* o) {
                // The same bad value goes into all four floating-point parameters at once, with
                // INT_MAX in the last integer.
                return orvo_stitch_images(&two, v, v, v, v, 1, INT_MAX, o);
            });
    };
    // Shared by the homography and affine rows. The two library functions differ in one argument,
    // so each is wrapped in a small lambda with the common signature and handed in here by value.
    auto estimator = [](auto estimate) {
        return [estimate](Sweep& s) {
            std::vector<double> p(16), n(16, std::numeric_limits<double>::quiet_NaN());
            // Gives 0, 4, 8, 9, 13, 17 and so on. The remainder term makes the steps uneven, so
            // the 8 points do not fall on an evenly spaced line. The 16 values fill exactly 8 rows
            // by 2 columns.
            for (int i = 0; i < 16; ++i) p[i] = i * 3.0 + (i % 3);
            orvo_matrix mask{};
            s.null_result([&] { return estimate(p.data(), 8, 2, p.data(), 8, 2, 1, 3.0, 100, 0.99, nullptr, &mask); });
            s.null_result([&] {
                orvo_matrix map{};
                return estimate(p.data(), 8, 2, p.data(), 8, 2, 1, 3.0, 100, 0.99, &map, nullptr);
            });
            // Uses the same array as source and target and returns a call that expects just the
            // main output. The closure holds a copy of the pointer, so the array must live until
            // the call is made. The second output, the inlier mask, is checked for leftovers on
            // each run.
            auto run = [&](const double* a, int rows, int cols, int method, double threshold, int it, double conf) {
                return [=](orvo_matrix* o) {
                    Result<orvo_matrix> inliers;
                    return also_owns_nothing(inliers, estimate(a, rows, cols, a, rows, cols, method, threshold, it, conf, o, inliers.get()),
                                             "inliers");
                };
            };
            s.fails("NULL points", run(nullptr, 8, 2, 1, 3, 100, 0.99));
            for (int rows : {0, 1, -8, INT_MIN}) s.fails("rows " + std::to_string(rows), run(p.data(), rows, 2, 1, 3, 100, 0.99));
            // 5 x 3 is 15 values and the array holds 16, so the column count is wrong without
            // making the test itself announce more data than exists.
            s.fails("3 columns", run(p.data(), 5, 3, 1, 3, 100, 0.99));
            for (int m : {-1, 3, INT_MAX}) s.fails("method " + std::to_string(m), run(p.data(), 8, 2, m, 3, 100, 0.99));
            for (double v : bad_doubles()) {
                // The threshold is tried with method 1 and the confidence with method 2, so the
                // bad values reach both of these methods.
                s.survives("threshold " + std::to_string(v), run(p.data(), 8, 2, 1, v, 100, 0.99));
                s.survives("confidence " + std::to_string(v), run(p.data(), 8, 2, 2, 3, 100, v));
            }
            for (int it : {0, -1, INT_MIN}) s.fails("iterations " + std::to_string(it), run(p.data(), 8, 2, 1, 3, it, 0.99));
            // The limit of 100000 stands in the expected text. It keeps a caller from starting a
            // search of two billion rounds that would look like a hang.
            s.fails("iterations 2147483647", run(p.data(), 8, 2, 2, 3, INT_MAX, 0.99),
                    "maximum iterations must be between 1 and 100000");
            for (int method : {0, 1, 2}) s.survives("NaN points", run(n.data(), 8, 2, method, 3, 100, 0.99));
            // The vector is a temporary, yet its data stays valid, because a temporary lives until
            // the end of the whole statement and survives() makes the call within it. Splitting
            // this line in two would leave a dangling pointer.
            s.survives("identical points", run(std::vector<double>(16, 4.0).data(), 8, 2, 0, 3, 100, 0.99));
        };
    };
    t["orvo_estimate_homography"] = estimator([](const double* a, int r1, int c1, const double* b, int r2, int c2, int m,
                                                 double threshold, int it, double conf, orvo_matrix* o, orvo_matrix* mask) {
        return orvo_estimate_homography(a, r1, c1, b, r2, c2, m, threshold, it, conf, o, mask);
    });
    t["orvo_estimate_affine"] = estimator([](const double* a, int r1, int c1, const double* b, int r2, int c2, int m,
                                             double threshold, int it, double conf, orvo_matrix* o, orvo_matrix* mask) {
        // The affine function has an extra integer before the method, filled here with the row
        // count modulo 2. It is 0 for the usual 8 rows and 1 for the cases with 1 or 5 rows, so
        // both values are passed without widening the shared signature.
        return orvo_estimate_affine(a, r1, c1, b, r2, c2, r1 % 2, m, threshold, it, conf, o, mask);
    });
    t["orvo_estimate_fundamental"] = [&](Sweep& s) {
        // Sixteen ones make eight identical points. That is enough for the shape tests, and it is
        // also the degenerate case below, from which no matrix can be determined.
        std::vector<double> p(16, 1.0);
        s.null_result([&] { return orvo_estimate_fundamental(p.data(), 8, 2, p.data(), 8, 2, nullptr); });
        const char* shape = "point inputs must be matching N-by-2 matrices with at least eight rows";
        s.fails("NULL points", [&](orvo_matrix* o) { return orvo_estimate_fundamental(nullptr, 8, 2, p.data(), 8, 2, o); }, shape);
        s.fails("7 rows", [&](orvo_matrix* o) { return orvo_estimate_fundamental(p.data(), 7, 2, p.data(), 7, 2, o); }, shape);
        // 9 rows by 2 columns would be 18 values and the vector holds 16, so the shapes must be
        // compared before the data is read. The same holds for 8 x 3, which announces 24.
        s.fails("rows differ", [&](orvo_matrix* o) { return orvo_estimate_fundamental(p.data(), 8, 2, p.data(), 9, 2, o); }, shape);
        s.fails("3 columns", [&](orvo_matrix* o) { return orvo_estimate_fundamental(p.data(), 8, 3, p.data(), 8, 3, o); }, shape);
        s.fails("rows -8", [&](orvo_matrix* o) { return orvo_estimate_fundamental(p.data(), -8, 2, p.data(), -8, 2, o); }, shape);
        s.fails("degenerate points", [&](orvo_matrix* o) { return orvo_estimate_fundamental(p.data(), 8, 2, p.data(), 8, 2, o); });
        std::vector<double> n(16, nan_value);
        s.survives("NaN points", [&](orvo_matrix* o) { return orvo_estimate_fundamental(n.data(), 8, 2, n.data(), 8, 2, o); });
    };
    t["orvo_solve_pnp"] = [&](Sweep& s) {
        // The camera matrix is stored column by column: focal length 500 in x and y, and the
        // centre at 16, 16, the middle of a 32 x 32 image. The 18 and 12 zeros make 6 object
        // points by 3 and 6 image points by 2, all lying on one spot.
        std::vector<double> obj(18, 0.0), img(12, 0.0), cam = {500, 0, 0, 0, 500, 0, 16, 16, 1};
        orvo_matrix tvec{};
        s.null_result([&] {
            return orvo_solve_pnp(obj.data(), 6, 3, img.data(), 6, 2, cam.data(), 3, 3, nullptr, 0, 0, nullptr, &tvec);
        });
        s.null_result([&] {
            orvo_matrix r;
            return orvo_solve_pnp(obj.data(), 6, 3, img.data(), 6, 2, cam.data(), 3, 3, nullptr, 0, 0, &r, nullptr);
        });
        // Turns a full argument list into a call that expects the rotation alone, and checks on
        // the side that a failure leaves nothing in the translation. The many parameters let each
        // case below spoil one of the three inputs or the distortion.
        auto pnp = [&](const double* o3, int orows, int ocols, const double* i2, int irows, int icols, const double* k,
                       int krows, int kcols, const double* d, int drows, int dcols) {
            return [=](orvo_matrix* r) {
                Result<orvo_matrix> translation;
                return also_owns_nothing(translation,
                                         orvo_solve_pnp(o3, orows, ocols, i2, irows, icols, k, krows, kcols, d, drows,
                                                        dcols, r, translation.get()),
                                         "tvec");
            };
        };
        s.fails("NULL object points", pnp(nullptr, 6, 3, img.data(), 6, 2, cam.data(), 3, 3, nullptr, 0, 0));
        s.fails("NULL camera", pnp(obj.data(), 6, 3, img.data(), 6, 2, nullptr, 3, 3, nullptr, 0, 0));
        s.fails("object 6 x 2", pnp(obj.data(), 6, 2, img.data(), 6, 2, cam.data(), 3, 3, nullptr, 0, 0));
        s.fails("camera 2 x 2", pnp(obj.data(), 6, 3, img.data(), 6, 2, cam.data(), 2, 2, nullptr, 0, 0));
        s.fails("rows -6", pnp(obj.data(), -6, 3, img.data(), -6, 2, cam.data(), 3, 3, nullptr, 0, 0));
        s.fails("3 points", pnp(obj.data(), 3, 3, img.data(), 3, 2, cam.data(), 3, 3, nullptr, 0, 0),
                "at least four point correspondences are required");
        // OpenCV accepts distortion vectors of 4, 5, 8, 12 or 14 values, so 3 is not a known
        // length. The camera array merely lends its first numbers as data.
        s.survives("distortion 3 values", pnp(obj.data(), 6, 3, img.data(), 6, 2, cam.data(), 3, 3, cam.data(), 3, 1));
        s.survives("distortion NULL with shape", pnp(obj.data(), 6, 3, img.data(), 6, 2, cam.data(), 3, 3, nullptr, 5, 1));
        // -1 times -5 is 5, a valid number of distortion values. A check on the product alone
        // would accept this shape, so each dimension has to be looked at separately.
        s.survives("distortion -1 x -5", pnp(obj.data(), 6, 3, img.data(), 6, 2, cam.data(), 3, 3, cam.data(), -1, -5));
        s.survives("degenerate points", pnp(obj.data(), 6, 3, img.data(), 6, 2, cam.data(), 3, 3, nullptr, 0, 0));
        std::vector<double> nans(18, nan_value);
        // The 18 NaN values serve both inputs: the object points use them all, the image points
        // the first 12.
        s.survives("NaN points", pnp(nans.data(), 6, 3, nans.data(), 6, 2, cam.data(), 3, 3, nullptr, 0, 0));
    };
    t["orvo_triangulate"] = [&](Sweep& s) {
        std::vector<double> p(8, 1.0), proj(12, 0.0);
        s.null_result([&] { return orvo_triangulate(p.data(), 4, 2, p.data(), 4, 2, proj.data(), 3, 4, proj.data(), 3, 4, nullptr); });
        const char* shape = "points must be matching N-by-2 matrices and projections must be 3-by-4";
        s.fails("NULL points", [&](orvo_matrix* o) {
            return orvo_triangulate(nullptr, 4, 2, p.data(), 4, 2, proj.data(), 3, 4, proj.data(), 3, 4, o);
        }, shape);
        s.fails("NULL projection", [&](orvo_matrix* o) {
            return orvo_triangulate(p.data(), 4, 2, p.data(), 4, 2, proj.data(), 3, 4, nullptr, 3, 4, o);
        }, shape);
        // 4 x 3 holds the same 12 values as the expected 3 x 4, so a check on the number of
        // elements would not notice the difference.
        s.fails("projection 4 x 3", [&](orvo_matrix* o) {
            return orvo_triangulate(p.data(), 4, 2, p.data(), 4, 2, proj.data(), 4, 3, proj.data(), 3, 4, o);
        }, shape);
        // Both point sets have the same negative row count and therefore match each other.
        // Comparing them is not enough; the count must also be checked by itself.
        s.fails("rows -4", [&](orvo_matrix* o) {
            return orvo_triangulate(p.data(), -4, 2, p.data(), -4, 2, proj.data(), 3, 4, proj.data(), 3, 4, o);
        }, shape);
        // No points at all is a matching shape as well, so an empty result and a refusal are both
        // accepted.
        s.survives("0 rows", [&](orvo_matrix* o) {
            return orvo_triangulate(p.data(), 0, 2, p.data(), 0, 2, proj.data(), 3, 4, proj.data(), 3, 4, o);
        });
        std::vector<double> nans(12, nan_value);
        s.survives("NaN projections", [&](orvo_matrix* o) {
            return orvo_triangulate(p.data(), 4, 2, p.data(), 4, 2, nans.data(), 3, 4, nans.data(), 3, 4, o);
        });
    };

    // ---- Trackers -----------------------------------------------------------------------------
    t["orvo_tracker_init"] = [&](Sweep& s) {
        const double box[4] = {4, 4, 10, 10};
        int handle = 0;
        s.buffer_fails("NULL image", [&](char* b, int c) { return orvo_tracker_init(nullptr, box, 1, &handle, b, c); },
                       "missing tracker initialization input");
        s.buffer_fails("NULL box", [&](char* b, int c) { return orvo_tracker_init(in.rgb8.get(), nullptr, 1, &handle, b, c); },
                       "missing tracker initialization input");
        s.buffer_fails("NULL handle", [&](char* b, int c) { return orvo_tracker_init(in.rgb8.get(), box, 1, nullptr, b, c); },
                       "missing tracker initialization input");
        for (const BadImage& bad : rgb.all()) {
            if (bad.label == "NULL image" || bad.may_succeed) continue;
            s.buffer_fails(bad.label, [&](char* b, int c) {
                // Set to 7 before each call, so the -1 checked below must come from the failing
                // function. A caller can then not mistake a leftover value for a loaded tracker.
                handle = 7;
                const int status = orvo_tracker_init(&bad.record, box, 1, &handle, b, c);
                EXPECT_EQ(handle, -1);
                return status;
            });
        }
        s.buffer_fails("two planes", [&](char* b, int c) {
            InputImage two = planar_from_mat(cv::Mat(16, 16, CV_8UC2, cv::Scalar(1, 2)));
            return orvo_tracker_init(two.get(), box, 1, &handle, b, c);
        }, "tracker requires a one-, three-, or four-channel image");
        // Types 1 to 7 are the accepted ones, as the last loop of this row uses them; 0 and 8 lie
        // directly beside them.
        for (int type : {0, 8, -1, INT_MAX})
            s.buffer_fails("type " + std::to_string(type), [&](char* b, int c) {
                return orvo_tracker_init(in.rgb8.get(), box, type, &handle, b, c);
            }, "unsupported tracker type");
        const double x = nan_value, i = inf_value;
        // A box is x, y, width and height. The NaN entries matter most: a test written as width <=
        // 0 is false for NaN and would let them through, whereas requiring width > 0 stops them.
        const std::vector<std::array<double, 4>> boxes = {{4, 4, x, 10}, {x, x, x, x}, {4, 4, 0, 10}, {4, 4, -i, 10}};
        for (const auto& b4 : boxes)
            s.buffer_fails("box without area", [&](char* b, int c) {
                return orvo_tracker_init(in.rgb8.get(), b4.data(), 1, &handle, b, c);
            }, "tracker bounding box must have positive width and height");
        // These have a positive size but share no pixel with the 32 x 32 image. The third starts
        // at 32, just behind the right edge, and the fourth ends at -10 + 10 = 0. Touching an edge
        // does not count as an overlap.
        const std::vector<std::array<double, 4>> outside = {{-i, -i, 10, 10}, {100, 100, 10, 10}, {32, 0, 10, 10},
                                                            {-10, 4, 10, 10}};
        for (const auto& b4 : outside)
            s.buffer_fails("box outside the image", [&](char* b, int c) {
                return orvo_tracker_init(in.rgb8.get(), b4.data(), 1, &handle, b, c);
            }, "tracker bounding box must overlap the image");
        // 30 + 2147483647 is 2147483677, just above the largest int, although the box starts
        // inside the image. The last entry does not overlap the image at all, yet the text about
        // the size is expected, so that check has to come before the overlap check.
        const std::vector<std::array<double, 4>> huge = {{4, 4, i, i}, {4, 4, 1e300, 1e300}, {30, 30, INT_MAX, 10},
                                                         {1e300, 1e300, 10, 10}};
        for (const auto& b4 : huge)
            s.buffer_fails("far corner beyond the int range", [&](char* b, int c) {
                return orvo_tracker_init(in.rgb8.get(), b4.data(), 5, &handle, b, c);
            }, "tracker bounding box is too large");
        // Boxes that stick out of the image: the first covers up to 5, the second up to 40 and the
        // third up to 1004. The seven trackers react differently, so the check accepts a loaded
        // tracker, or -1 with a text and a handle of -1.
        const std::vector<std::array<double, 4>> partly = {{-5, -5, 10, 10}, {20, 20, 20, 20}, {4, 4, 1000, 1000}};
        for (int type = 1; type <= 7; ++type)
            for (const auto& b4 : partly) {
                s.counted();
                char text[128] = "";
                handle = 0;
                const int status = orvo_tracker_init(in.rgb8.get(), b4.data(), type, &handle, text, sizeof text);
                EXPECT_TRUE(status == 0 || (status == -1 && text[0] != '\0' && handle == -1))
                    << "type " << type << " box " << b4[0] << " " << b4[2] << ": " << text;
                // Where the call succeeded, a tracker is now loaded. Unloading after each of the 7
                // x 3 = 21 combinations keeps them independent and leaves none behind for the
                // update row.
                orvo_tracker_unload_all();
            }
    };
    t["orvo_tracker_update"] = [&](Sweep& s) {
        s.null_result([&] { return orvo_tracker_update(1, in.rgb8.get(), nullptr); });
        for (int h : bad_handles())
            s.fails("handle " + std::to_string(h), [&](orvo_matrix* o) { return orvo_tracker_update(h, in.rgb8.get(), o); });
        // Handle 1 is a plausible number, so this case depends on the earlier rows having unloaded
        // their trackers. The table is sorted by name, which places the init and unload rows
        // before this one.
        s.fails("handle 1, none loaded", [&](orvo_matrix* o) { return orvo_tracker_update(1, in.rgb8.get(), o); });
        const double box[4] = {4, 4, 10, 10};
        int handle = 0;
        char text[64];
        // The bad images below need a working tracker, otherwise the handle would be refused first
        // and the image never examined. If loading fails, the row stops here with the library's
        // text.
        ASSERT_EQ(orvo_tracker_init(in.rgb8.get(), box, 4, &handle, text, sizeof text), 0) << text;
        s.bad_images("image", rgb, [&](const orvo_image* i, orvo_matrix* o) { return orvo_tracker_update(handle, i, o); });
        // Trackers live in the library beyond this lambda, so the row has to remove its own.
        orvo_tracker_unload_all();
    };
    t["orvo_tracker_unload_all"] = [](Sweep& s) {
        s.counted();
        orvo_tracker_unload_all();
        orvo_tracker_unload_all();  // with nothing loaded: harmless
    };

    // ---- Cascades -----------------------------------------------------------------------------
    t["orvo_detect_objects"] = [&](Sweep& s) {
        const double none[2] = {0, 0};
        s.null_result([&] { return orvo_detect_objects(in.gray8.get(), face_cascade.c_str(), 1.1, 3, none, none, nullptr); });
        s.bad_images("image", rgb, [&](const orvo_image* i, orvo_matrix* o) {
            return orvo_detect_objects(i, face_cascade.c_str(), 1.1, 3, none, none, o);
        });
        s.fails("NULL cascade", [&](orvo_matrix* o) { return orvo_detect_objects(in.gray8.get(), nullptr, 1.1, 3, none, none, o); });
        // An empty name, a missing file, and a file that exists but is no cascade; the reasons
        // differ, so no text is fixed.
        for (const char* file : {"", "/nonexistent.xml", ORVO_HEADER})
            s.fails(std::string("cascade ") + file, [&](orvo_matrix* o) {
                return orvo_detect_objects(in.gray8.get(), file, 1.1, 3, none, none, o);
            });
        for (double v : bad_doubles()) {
            const double sizes[2] = {v, v};
            s.survives("sizes " + std::to_string(v), [&](orvo_matrix* o) {
                return orvo_detect_objects(in.gray8.get(), face_cascade.c_str(), 1.1, 3, sizes, sizes, o);
            });
            // Two of the bad values are simply too large and must be refused with a fixed text.
            // NaN compares unequal to both and goes to the other branch with the remaining values,
            // where the outcome is open.
            if (v == inf_value || v == 1e300)
                s.fails("scale factor " + std::to_string(v), [&](orvo_matrix* o) {
                    return orvo_detect_objects(in.gray8.get(), face_cascade.c_str(), v, 3, none, none, o);
                }, "object detection scale factor is too large");
            else
                s.survives("scale factor " + std::to_string(v), [&](orvo_matrix* o) {
                    return orvo_detect_objects(in.gray8.get(), face_cascade.c_str(), v, 3, none, none, o);
                });
        }
        // These are finite and much smaller than 1e300, so the library's limit must lie at or
        // below 1e8. The case with 1e6 that follows is not required to fail.
        for (double v : {1e8, 1e10})
            s.fails("scale factor " + std::to_string(v), [&](orvo_matrix* o) {
                return orvo_detect_objects(in.gray8.get(), face_cascade.c_str(), v, 3, none, none, o);
            }, "object detection scale factor is too large");
        s.survives("scale factor 1e6", [&](orvo_matrix* o) {
            return orvo_detect_objects(in.gray8.get(), face_cascade.c_str(), 1e6, 3, none, none, o);
        });
        // A factor of 1 or less does not make the search window grow from step to step, so a loop
        // that waits for it to outgrow the image might not end. The neighbour count is INT_MIN at
        // the same time.
        for (double v : {1.0, 0.5, 0.0, -1.0})
            s.survives("scale factor " + std::to_string(v), [&](orvo_matrix* o) {
                return orvo_detect_objects(in.gray8.get(), face_cascade.c_str(), v, INT_MIN, none, none, o);
            });
    };

    // ---- Networks -----------------------------------------------------------------------------
    t["orvo_dnn_load"] = [&](Sweep& s) {
        int handle = 0;
        // The faults in the arguments are reported before a file is opened: the NULL handle and
        // the unknown types below use the name x.onnx, and the expected texts speak of the
        // argument and not of the file.
        s.buffer_fails("NULL file", [&](char* b, int c) { return orvo_dnn_load(nullptr, nullptr, 0, &handle, b, c); },
                       "missing DNN model file");
        s.buffer_fails("NULL handle", [&](char* b, int c) { return orvo_dnn_load("x.onnx", nullptr, 0, nullptr, b, c); },
                       "missing DNN handle output");
        for (int type : {-1, 7, INT_MAX})
            s.buffer_fails("type " + std::to_string(type), [&](char* b, int c) {
                return orvo_dnn_load("x.onnx", nullptr, type, &handle, b, c);
            }, "unsupported DNN model type");
        for (const char* file : {"", "/nonexistent.onnx", ORVO_HEADER, "/"})
            s.buffer_fails(std::string("file ") + file, [&](char* b, int c) {
                // As with the trackers, a handle that starts at 7 shows that a failed load writes
                // -1.
                handle = 7;
                const int status = orvo_dnn_load(file, nullptr, 4, &handle, b, c);
                EXPECT_EQ(handle, -1);
                return status;
            });
        // A genuine model file in the wrong format. It takes the ONNX reader, type 4, further than
        // a missing file does, and errors raised while parsing must still come back as a status.
        // The TensorFlow graph below does the same and passes an empty configuration name instead
        // of NULL.
        s.buffer_fails("TFLite file as ONNX", [&](char* b, int c) {
            return orvo_dnn_load(ORVO_SHARED_DIR "/models/simple_add_model.tflite", nullptr, 4, &handle, b, c);
        });
        s.buffer_fails("ONNX reader on a TensorFlow graph", [&](char* b, int c) {
            return orvo_dnn_load(ORVO_SHARED_DIR "/models/ESPCN_x2.pb", "", 4, &handle, b, c);
        });
    };
    t["orvo_dnn_forward"] = [&](Sweep& s) {
        s.null_result([&] { return orvo_dnn_forward(1, in.rgb8.get(), 8, 8, nullptr, 1, nullptr, nullptr, 0, 0, nullptr); });
        // bad_handles() also contains numbers within the valid range, which are bad just because
        // no network is loaded. This row gives them the same text as the rest.
        for (int h : bad_handles())
            s.fails("handle " + std::to_string(h), [&](orvo_tensor* o) {
                return orvo_dnn_forward(h, in.rgb8.get(), 8, 8, nullptr, 1, nullptr, nullptr, 0, 0, o);
            }, invalid_handle);
    };
    t["orvo_dnn_get_layer_count"] = [&](Sweep& s) {
        for (int h : bad_handles()) {
            int count = 7;
            s.buffer_fails("handle " + std::to_string(h), [&](char* b, int c) { return orvo_dnn_get_layer_count(h, &count, b, c); },
                           invalid_handle);
            EXPECT_EQ(count, 0);
            // Two faults at once: the handle and the missing output. The handle text is expected,
            // so the handle has to be checked first.
            s.buffer_fails("handle " + std::to_string(h) + ", NULL count",
                           [&](char* b, int c) { return orvo_dnn_get_layer_count(h, nullptr, b, c); }, invalid_handle);
        }
    };
    // One factory for the three functions that return a list of names. The inner lambda copies fn,
    // because the parameter is gone when the row runs.
    auto string_lists = [&](int (*fn)(int, orvo_string_list*)) {
        return [=](Sweep& s) {
            s.null_result([&] { return fn(1, nullptr); });
            for (int h : bad_handles())
                s.fails("handle " + std::to_string(h), [&](orvo_string_list* o) { return fn(h, o); }, invalid_handle);
        };
    };
    t["orvo_dnn_get_layer_names"] = string_lists(orvo_dnn_get_layer_names);
    t["orvo_dnn_get_layer_types"] = string_lists(orvo_dnn_get_layer_types);
    t["orvo_dnn_get_unconnected_output_names"] = string_lists(orvo_dnn_get_unconnected_output_names);
    t["orvo_dnn_get_flops"] = [&](Sweep& s) {
        for (int h : bad_handles()) {
            double flops = 7;
            s.buffer_fails("handle " + std::to_string(h), [&](char* b, int c) {
                return orvo_dnn_get_flops(h, 8, 8, 3, &flops, b, c);
            }, invalid_handle);
            EXPECT_EQ(flops, 0.0);
            // Bad handle, bad sizes and a missing output together. Which of them is reported first
            // is left open, so no text is given.
            s.buffer_fails("handle " + std::to_string(h) + ", size -1", [&](char* b, int c) {
                return orvo_dnn_get_flops(h, -1, INT_MAX, 0, nullptr, b, c);
            });
        }
    };
    t["orvo_dnn_get_param"] = [&](Sweep& s) {
        s.null_result([] { return orvo_dnn_get_param(1, "x", 0, nullptr); });
        // The layer name is NULL and the index -1 besides the bad handle, so the call has three
        // reasons to fail and its text is not fixed.
        for (int h : bad_handles())
            s.fails("handle " + std::to_string(h), [&](orvo_tensor* o) { return orvo_dnn_get_param(h, nullptr, -1, o); });
    };
    t["orvo_dnn_list"] = [](Sweep& s) {
        // With a NULL array, a capacity of 4 must not lead to a write, and the negative ones must
        // not be used as sizes. The count of 0 holds as long as no network is loaded, so rows that
        // load one have to unload it again.
        for (int capacity : {-1, 0, INT_MIN, 4}) {
            s.counted();
            int count = 7;
            EXPECT_EQ(orvo_dnn_list(nullptr, capacity, &count), 0);
            EXPECT_EQ(count, 0);
            s.counted();
            EXPECT_EQ(orvo_dnn_list(nullptr, capacity, nullptr), 0);
        }
    };
    t["orvo_dnn_set_preferable_backend_target"] = [&](Sweep& s) {
        for (int h : bad_handles())
            s.buffer_fails("handle " + std::to_string(h), [&](char* b, int c) {
                return orvo_dnn_set_preferable_backend_target(h, 0, 0, b, c);
            }, invalid_handle);
    };
    t["orvo_dnn_unload"] = [](Sweep& s) {
        for (int h : bad_handles()) {
            // The library keeps handles 1 to 3. A number in that range with nothing behind it gets
            // a different text from one outside it, and unlike the other network functions this
            // one tells the two apart.
            const bool in_range = h >= 1 && h <= 3;
            s.buffer_fails("handle " + std::to_string(h), [&](char* b, int c) { return orvo_dnn_unload(h, b, c); },
                           in_range ? "DNN model is not loaded" : "DNN handle out of range");
        }
        s.buffer_fails("handle 1, none loaded", [](char* b, int c) { return orvo_dnn_unload(1, b, c); },
                       "DNN model is not loaded");
    };
    t["orvo_dnn_unload_all"] = [](Sweep& s) {
        s.counted();
        orvo_dnn_unload_all();
        orvo_dnn_unload_all();
    };
    t["orvo_dnn_free_tensor"] = [](Sweep& s) { s.releases(orvo_dnn_free_tensor); };
    t["orvo_free_string_list"] = [](Sweep& s) {
        s.releases(orvo_free_string_list);
        // A list whose count is positive but whose array is NULL: nothing to free.
        orvo_string_list odd{};
        odd.count = 3;
        s.counted();
        orvo_free_string_list(&odd);
        // count was 3, so the 0 shows that the release function resets the record even though
        // there was no array to free.
        EXPECT_EQ(odd.count, 0);
    };
    t["orvo_dnn_superres_load"] = [&](Sweep& s) {
        int handle = 0;
        const std::string model = ORVO_SHARED_DIR "/models/ESPCN_x2.pb";
        s.buffer_fails("NULL file", [&](char* b, int c) { return orvo_dnn_superres_load(nullptr, 2, 2, &handle, b, c); },
                       "missing DNN superres model file");
        s.buffer_fails("NULL handle", [&](char* b, int c) { return orvo_dnn_superres_load(model.c_str(), 2, 2, nullptr, b, c); },
                       "missing DNN handle output");
        // Algorithm 2 is the good one for this model; 0 and 5 are refused near the accepted codes.
        // The model path is valid, so the code is the one thing wrong.
        for (int algorithm : {0, 5, -1, INT_MAX})
            s.buffer_fails("algorithm " + std::to_string(algorithm), [&](char* b, int c) {
                return orvo_dnn_superres_load(model.c_str(), 2, algorithm, &handle, b, c);
            }, "unsupported DNN superres algorithm");
        for (const char* file : {"", "/nonexistent.pb", ORVO_HEADER})
            s.buffer_fails(std::string("file ") + file, [&](char* b, int c) {
                return orvo_dnn_superres_load(file, 2, 2, &handle, b, c);
            });
        for (int scale : {0, -1, INT_MAX}) {
            s.counted();
            char text[128] = "";
            handle = 0;
            const int status = orvo_dnn_superres_load(model.c_str(), scale, 2, &handle, text, sizeof text);
            // The scale may be refused or accepted at load time. Either result must be consistent:
            // status 0 comes with a handle of at least 1, and -1 with a handle of -1 and a text.
            EXPECT_TRUE((status == 0 && handle >= 1) || (status == -1 && handle == -1 && text[0])) << text;
            // A network that did load takes up one of the shared handles. It is released through
            // orvo_dnn_unload, with no text buffer, so that the next scale and the rows that
            // expect unloaded handles find them free.
            if (status == 0) orvo_dnn_unload(handle, nullptr, 0);
        }
    };
    t["orvo_dnn_superres_upsample"] = [&](Sweep& s) {
        s.null_result([&] { return orvo_dnn_superres_upsample(1, in.rgb8.get(), nullptr); });
        for (int h : bad_handles())
            s.fails("handle " + std::to_string(h), [&](orvo_image* o) { return orvo_dnn_superres_upsample(h, in.rgb8.get(), o); },
                    "invalid DNN superres handle");
    };

    // Adds the rows defined in the other source file to the same map, after the ones above.
    // Assigning to a name that already has a row would replace it without a warning.
    add_later_rows(t);
    return t;
}

const std::map<std::string, Row>& table()
{
    // Built on first use and shared by both tests below, so the name check and the run look at the
    // same rows.
    static const std::map<std::string, Row> t = make_table();
    return t;
}

}  // namespace

TEST(Sweep, EveryDeclaredFunctionHasARowAndEveryRowIsDeclared)
{
    const std::set<std::string> declared = declared_functions(ORVO_HEADER);
    // Guards against a header parse that finds almost nothing. With an empty set the first loop
    // below would have no names to look at and would report no missing rows.
    ASSERT_GT(declared.size(), 50u) << "header parse found too few declarations";
    // The two loops together require the same names on both sides: a new export needs a row, and a
    // row for a removed function has to go. EXPECT is used rather than ASSERT so that one run
    // lists all the differences.
    for (const std::string& name : declared) EXPECT_TRUE(table().count(name)) << name << " has no row in the sweep";
    for (const auto& row : table()) EXPECT_TRUE(declared.count(row.first)) << row.first << " is not declared";
}

// All rows in one program run (a crash names its function in the line printed before it).
TEST(Sweep, EveryFunctionFollowsTheProtocolOnBadInput)
{
    size_t total = 0;
    for (const auto& row : table()) {
        std::printf("%s ...\n", row.first.c_str());
        // Pushes the name out before the row runs. Buffered output is lost when the process is
        // aborted, and the crash could then not be matched to its function.
        std::fflush(stdout);
        // A new object per row, so the count belongs to one function.
        Sweep s(row.first);
        row.second(s);
        // Catches a row that ran without testing anything, for example one whose setup ASSERT
        // ended it before its first case.
        EXPECT_GT(s.cases(), 0u) << row.first;
        std::printf("%s: %zu bad-input cases\n", row.first.c_str(), s.cases());
        total += s.cases();
    }
    std::printf("%zu functions, %zu (function x bad input) cases\n", table().size(), total);
    // Stores the total in the GoogleTest report, which makes a drop in the number of cases visible
    // between runs. The property takes an int, hence the cast.
    RecordProperty("cases", static_cast<int>(total));
}
