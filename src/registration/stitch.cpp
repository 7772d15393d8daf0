// Panorama stitching with OpenCV's stitcher in panorama mode and fixed components.
#include "frame/frame.hpp"

#include <opencv2/stitching.hpp>

#include <vector>

using orvo::Call;

namespace {

// Decodes a list of images, runs them through a newly configured OpenCV stitcher and returns the
// panorama. Every image is read before the stitcher is created, so one unreadable image ends the
// call early. A status other than OK becomes one of the fixed texts here, with a general one for
// codes that have no case.
const char* stitch_status_text(cv::Stitcher::Status status)
{
    switch (status) {
    case cv::Stitcher::ERR_NEED_MORE_IMGS:
        return "stitching failed: need more images";
    case cv::Stitcher::ERR_HOMOGRAPHY_EST_FAIL:
        return "stitching failed: homography estimation failed";
    case cv::Stitcher::ERR_CAMERA_PARAMS_ADJUST_FAIL:
        return "stitching failed: camera parameter adjustment failed";
    default:
        return "stitching failed";
    }
}

}  // namespace

extern "C" {

ORVO_API int orvo_stitch_images(const orvo_image_list* images, double registration_resolution,
                                double seam_estimation_resolution, double compositing_resolution,
                                double confidence_threshold, int wave_correction, int blend_bands, orvo_image* out)
{
    return orvo::record_call(out, "unknown stitching failure", [&](Call& call) {
        // The count must be checked before it is cast to size_t below, where a negative value
        // would turn into a huge allocation. A single image passes and is turned down by the
        // stitcher as needing more images.
        if (!images || images->count <= 0 || !images->images) return call.fail("missing stitching image list");
        // The blender keeps blend_bands + 1 pyramid levels (OpenCV itself lowers counts above what
        // the panorama's size allows); a negative count sizes that table from a negative number.
        if (blend_bands < 0) return call.fail("blend band count must not be negative");
        std::vector<cv::Mat> mats(static_cast<size_t>(images->count));
        for (size_t i = 0; i < mats.size(); ++i)
            if (!call.input(images->images[i], mats[i])) return call.failed();

        cv::Ptr<cv::Stitcher> stitcher = cv::Stitcher::create(cv::Stitcher::PANORAMA);
        // The three resolutions are in megapixels. All settings have to be in place before
        // stitch() runs, as it reads them while working.
        stitcher->setRegistrationResol(registration_resolution);
        stitcher->setSeamEstimationResol(seam_estimation_resolution);
        stitcher->setCompositingResol(compositing_resolution);
        stitcher->setPanoConfidenceThresh(confidence_threshold);
        stitcher->setWaveCorrection(wave_correction != 0);
        stitcher->setWaveCorrectKind(cv::detail::WAVE_CORRECT_HORIZ);
        stitcher->setExposureCompensator(cv::makePtr<cv::detail::GainCompensator>());
        // The first argument turns the GPU path off, and CV_32F keeps the blending weights in
        // floating point.
        stitcher->setBlender(cv::makePtr<cv::detail::MultiBandBlender>(false, blend_bands, CV_32F));

        cv::Mat panorama;
        const cv::Stitcher::Status status = stitcher->stitch(mats, panorama);
        if (status != cv::Stitcher::OK) return call.fail(stitch_status_text(status));
        return call.output_keep_depth(panorama, out, "could not convert panorama");
    });
}

}  // extern "C"
