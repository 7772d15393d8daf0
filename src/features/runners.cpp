// The feature runners: grey-image preparation, keypoint matrices, descriptor images and the
// detection, MSER and descriptor-extraction protocols.
#include "features/features.hpp"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <climits>
#include <cmath>

namespace orvo::features {

namespace {

constexpr const char* feature_channel_text = "feature detection requires a one-, three-, or four-channel image";
constexpr const char* mser_channel_text = "MSER detection requires a one-, three-, or four-channel image";

// The feature object of a call. A cv::Exception or std::exception passes on to the call's
// guard (which reports its what()); anything else is reported with `creation_failure`.
template <class Object, class Make>
bool create_object(Call& call, const Make& make, const char* creation_failure, cv::Ptr<Object>& object)
{
    // The two rethrowing handlers must stand before the catch-all, which would otherwise replace
    // their specific messages with creation_failure. A null creation_failure, as run_mser passes,
    // lets every exception through.
    try {
        object = make();
    } catch (const cv::Exception&) {
        throw;
    } catch (const std::exception&) {
        throw;
    } catch (...) {
        if (!creation_failure) throw;
        call.report(creation_failure);
        return false;
    }
    // A factory that returns an empty pointer without throwing is turned into a cv::Exception, so
    // callers never dereference a null object after success.
    if (object.empty()) throw cv::Exception(cv::Error::StsNullPtr, "feature object was not created", "create", "", 0);
    return true;
}

// Converts by value without rescaling: 300 in a 16-bit image becomes 255, and 0.6 in a float image
// becomes 1. A float image in [0, 1] therefore comes out holding just 0 and 1.
void saturate_to_8bit(cv::Mat& mat)
{
    if (mat.depth() != CV_8U) {
        cv::Mat converted;
        mat.convertTo(converted, CV_8U, 1.0, 0.0);
        mat = converted;
    }
}

}  // namespace

// Colour is reduced at the input's own depth and narrowed to 8 bits last, so rounding and
// saturation apply to the grey value and not to each channel. Colour input is read in BGR or BGRA
// order.
bool prepare_grey_image(Call& call, const orvo_image& image, cv::Mat& grey, const char* channel_text)
{
    cv::Mat mat;
    if (!call.input(image, mat)) return false;
    switch (mat.channels()) {
    case 1:
        grey = mat;
        break;
    case 3:
        cv::cvtColor(mat, grey, cv::COLOR_BGR2GRAY);
        break;
    case 4:
        cv::cvtColor(mat, grey, cv::COLOR_BGRA2GRAY);
        break;
    default:
        call.report(channel_text);
        return false;
    }
    saturate_to_8bit(grey);
    return true;
}

bool prepare_feature_image(Call& call, const orvo_image& image, cv::Mat& grey)
{
    return prepare_grey_image(call, image, grey, feature_channel_text);
}

// Casting a double outside the int range is undefined, so such values are pinned first. Truncation
// is toward zero: 2.9 gives 2, -2.9 gives -2, 1e12 gives INT_MAX and NaN gives INT_MIN.
int truncated_int(double value)
{
    if (std::isnan(value) || value <= static_cast<double>(INT_MIN)) return INT_MIN;
    if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
    return static_cast<int>(value);
}

// Looks at the five float fields; octave and class_id are integers and cannot be non-finite. An
// empty list passes.
bool keypoints_are_finite(const std::vector<cv::KeyPoint>& keypoints)
{
    return std::all_of(keypoints.begin(), keypoints.end(), [](const cv::KeyPoint& k) {
        return std::isfinite(k.pt.x) && std::isfinite(k.pt.y) && std::isfinite(k.size) && std::isfinite(k.angle) &&
               std::isfinite(k.response);
    });
}

// Each column holds x, y, size, angle, response, octave and class_id, the layout
// write_keypoint_matrix produces. A null or misshapen matrix gives an empty list, not an error, so
// the caller cannot tell it from a matrix without keypoints.
std::vector<cv::KeyPoint> read_keypoint_matrix(const orvo_matrix* keypoints)
{
    std::vector<cv::KeyPoint> list;
    if (!keypoints || keypoints->rows != 7 || keypoints->cols <= 0 || !keypoints->data) return list;
    list.reserve(static_cast<size_t>(keypoints->cols));
    for (int i = 0; i < keypoints->cols; ++i) {
        const double* v = keypoints->data + static_cast<size_t>(i) * 7;
        list.emplace_back(cv::Point2f(static_cast<float>(v[0]), static_cast<float>(v[1])), static_cast<float>(v[2]),
                          static_cast<float>(v[3]), static_cast<float>(v[4]), truncated_int(v[5]), truncated_int(v[6]));
    }
    return list;
}

// Returns the storage of a rows x cols matrix, stored column by column, for the caller to fill;
// null means failure, already reported. For zero columns it allocates one and then sets out->cols
// to 0, so an empty result still has a non-null data pointer.
double* new_column_matrix(Call& call, orvo_matrix* out, int rows, size_t cols)
{
    // orvo_matrix counts columns in an int, so a larger count must stop here, before the cast
    // below.
    if (cols > static_cast<size_t>(INT_MAX)) {
        call.report("out of memory");
        return nullptr;
    }
    const int n = static_cast<int>(cols);
    double* data = call.new_matrix(out, rows, n > 0 ? n : 1);
    if (!data) return nullptr;
    // When n is 0 no caller writes to the spare column, so the zeroing is what gives it defined
    // contents.
    std::memset(data, 0, static_cast<size_t>(rows) * static_cast<size_t>(n > 0 ? n : 1) * sizeof(double));
    out->cols = n;
    return data;
}

bool write_keypoint_matrix(Call& call, const std::vector<cv::KeyPoint>& keypoints, orvo_matrix* out)
{
    double* data = new_column_matrix(call, out, 7, keypoints.size());
    if (!data) return false;
    for (const cv::KeyPoint& k : keypoints) {
        data[0] = k.pt.x;
        data[1] = k.pt.y;
        data[2] = k.size;
        data[3] = k.angle;
        data[4] = k.response;
        data[5] = k.octave;
        data[6] = k.class_id;
        data += 7;
    }
    return true;
}

// Byte and float32 descriptors keep their depth and any other depth becomes float32, so consumers
// meet two element types.
bool descriptors_to_image(Call& call, const cv::Mat& descriptors, orvo_image* out)
{
    if (descriptors.empty()) {
        // No descriptors is a valid result: a 1 x 0 image whose data points to one zero byte.
        // byte_count is 1 to match that allocation, although the image has no elements.
        void* block = call.allocate(1);
        if (!block) return false;
        static_cast<unsigned char*>(block)[0] = 0;
        call.release_on_failure(out);
        out->rows = 1;
        out->cols = 0;
        out->channels = 1;
        out->depth = 0;
        out->byte_count = 1;
        out->data = block;
        return true;
    }
    if (descriptors.channels() != 1) {
        call.report("descriptor matrix must be single-channel");
        return false;
    }
    cv::Mat values = descriptors;
    // The conversion allocates a new buffer for `values`, so the caller's descriptors keep their
    // contents.
    if (values.depth() != CV_8U && values.depth() != CV_32F) values.convertTo(values, CV_32F, 1.0, 0.0);
    return call.to_image(values, out, "out of memory");
}

// Runs a detector from creation to a 7 x N keypoint matrix. The detector is made before the image
// is looked at, so bad parameters are reported ahead of a missing image.
int run_detector(const orvo_image* image, orvo_matrix* out, const char* missing_text, const Factory& make,
                 const char* creation_failure, const ImageCheck& check)
{
    return record_call(out, "unknown feature detection failure", [&](Call& call) {
        cv::Ptr<cv::Feature2D> detector;
        if (!create_object(call, make, creation_failure, detector)) return call.failed();
        if (!image) return call.fail(missing_text);
        call.single_threaded();
        cv::Mat grey;
        if (!prepare_feature_image(call, *image, grey)) return call.failed();
        // The check is optional. It sees the prepared 8-bit grey image and the detector, and
        // returns the error text, or null to go on.
        if (check) {
            if (const char* text = check(grey, *detector)) return call.fail(text);
        }
        std::vector<cv::KeyPoint> keypoints;
        detector->detect(grey, keypoints, cv::noArray());
        return write_keypoint_matrix(call, keypoints, out) ? 0 : -1;
    });
}

// Writes MSER regions as a keypoint matrix, one column per bounding box. Unlike run_detector it
// keeps three-channel images in colour, because MSER has its own method for them; a fourth channel
// is dropped.
int run_mser(const orvo_image* image, orvo_matrix* out, const MserFactory& make, const ImageCheck& check)
{
    return record_call(out, "unknown MSER detection failure", [&](Call& call) {
        cv::Ptr<cv::MSER> mser;
        if (!create_object(call, make, nullptr, mser)) return call.failed();
        if (!image) return call.fail("missing MSER image input");
        call.single_threaded();
        cv::Mat mat;
        if (!call.input(*image, mat)) return call.failed();
        if (mat.channels() == 4) {
            cv::Mat bgr;
            cv::cvtColor(mat, bgr, cv::COLOR_BGRA2BGR);
            mat = bgr;
        } else if (mat.channels() != 1 && mat.channels() != 3) {
            return call.fail(mser_channel_text);
        }
        saturate_to_8bit(mat);
        if (check) {
            if (const char* text = check(mat, *mser)) return call.fail(text);
        }

        std::vector<std::vector<cv::Point>> regions;
        std::vector<cv::Rect> boxes;
        mser->detectRegions(mat, regions, boxes);
        // Just the boxes are used from here on, so the pixel lists, which can be large, are
        // released early.
        regions.clear();

        // A single-channel image in which MSER finds nothing: the non-zero 4-connected blobs
        // whose areas lie within the detector's area limits.
        if (boxes.empty() && mat.channels() == 1) {
            cv::Mat mask, labels, stats, centroids;
            cv::compare(mat, cv::Scalar(0), mask, cv::CMP_NE);
            const int count = cv::connectedComponentsWithStats(mask, labels, stats, centroids, 4, CV_32S);
            // Label 0 is the background of zero pixels, so blobs start at 1. With 4-connectivity,
            // pixels that touch only at a corner belong to different blobs.
            for (int label = 1; label < count; ++label) {
                const int area = stats.at<int>(label, cv::CC_STAT_AREA);
                // Both limits are inclusive, and the area is the blob's pixel count, not that of
                // its box.
                if (area < mser->getMinArea() || area > mser->getMaxArea()) continue;
                boxes.emplace_back(stats.at<int>(label, cv::CC_STAT_LEFT), stats.at<int>(label, cv::CC_STAT_TOP),
                                   stats.at<int>(label, cv::CC_STAT_WIDTH), stats.at<int>(label, cv::CC_STAT_HEIGHT));
            }
        }

        double* data = new_column_matrix(call, out, 7, boxes.size());
        if (!data) return call.failed();
        for (size_t j = 0; j < boxes.size(); ++j, data += 7) {
            const cv::Rect& b = boxes[j];
            // The box as a keypoint: its centre, then the longer side as size. A box at x = 10
            // with width 4 has centre 12. Angle -1 is OpenCV's mark for no orientation, and
            // class_id is the 0-based box number.
            data[0] = b.x + 0.5 * b.width;
            data[1] = b.y + 0.5 * b.height;
            data[2] = std::max(b.width, b.height);
            data[3] = -1.0;
            data[4] = 0.0;
            data[5] = 0.0;
            data[6] = static_cast<double>(j);
        }
        return 0;
    });
}

namespace {

// The extraction itself, inside the call of either form; `kept` may be NULL.
int describe(Call& call, const Extractor& extractor, const orvo_image* image, const orvo_matrix* keypoints,
             orvo_image* out, orvo_matrix* kept)
{
    cv::Ptr<cv::Feature2D> object;
    if (!create_object(call, extractor.make, extractor.creation_failure, object)) return call.failed();
    if (!image || !keypoints) return call.fail(extractor.missing_text);
    call.single_threaded();
    cv::Mat grey;
    if (!prepare_feature_image(call, *image, grey)) return call.failed();
    // The list is a private copy because compute takes it by reference and may remove or change
    // entries; the caller's matrix stays as it was.
    std::vector<cv::KeyPoint> list = read_keypoint_matrix(keypoints);
    // This runs before the extractor's own check and before compute, so neither meets a NaN or
    // infinite coordinate.
    if (!keypoints_are_finite(list)) return call.fail("keypoint matrix values must be finite");
    if (extractor.check) {
        if (const char* text = extractor.check(grey, list)) return call.fail(text);
    }
    cv::Mat descriptors;
    object->compute(grey, list, descriptors);
    if (!descriptors_to_image(call, descriptors, out)) return call.failed();
    // Without `kept` there is nowhere to report dropped keypoints, so the pairing test is skipped
    // and the number of descriptor rows may be below the number of input columns.
    if (!kept) return 0;
    // OpenCV drops the keypoints it cannot describe from `list`; what is left pairs with the rows.
    if (static_cast<size_t>(descriptors.rows) != list.size())
        return call.fail("descriptor rows do not match the kept keypoints");
    return write_keypoint_matrix(call, list, kept) ? 0 : -1;
}

constexpr const char* extraction_failure_text = "unknown descriptor extraction failure";

}  // namespace

// Returns descriptors alone. Where the extractor may drop keypoints, the form with `kept` is the
// one that shows which keypoint each row belongs to.
int run_descriptor_extractor(const Extractor& extractor, const orvo_image* image, const orvo_matrix* keypoints,
                             orvo_image* out)
{
    return record_call(out, extraction_failure_text,
                       [&](Call& call) { return describe(call, extractor, image, keypoints, out, nullptr); });
}

// Column j of `kept` describes the keypoint of descriptor row j, with any changes compute made to
// it. Both outputs are handed to one records_call, since describe can fail on the second after
// filling the first.
int run_descriptor_extractor(const Extractor& extractor, const orvo_image* image, const orvo_matrix* keypoints,
                             orvo_image* out, orvo_matrix* kept)
{
    return records_call(
        extraction_failure_text,
        [&](Call& call) { return describe(call, extractor, image, keypoints, out, kept); }, out, kept);
}

}  // namespace orvo::features
