// orvo_superres_btv: several low-resolution frames of one scene fused into one image enlarged by
// an integer factor, by steepest descent on an L1 data term with a bilateral-total-variation prior.
#include "superres/btv.hpp"

#include "frame/frame.hpp"
#include "frame/limits.hpp"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <climits>

using orvo::Call;
namespace sr = orvo::superres;

namespace {

// Each step costs a pass over every frame at the enlarged size; a count past this (many times
// what the estimate needs to settle) is a typing slip that would hold the caller for hours.
constexpr int iteration_limit = 1000;

}  // namespace

extern "C" {

ORVO_API int orvo_superres_btv(const orvo_image_list* frames, int scale, int iterations, float step, float lambda,
                               float alpha, orvo_image* out)
{
    return orvo::record_call(out, "unknown super-resolution failure", [&](Call& call) {
        if (scale < 1 || iterations < 0)
            return call.fail("super-resolution scale factor must be positive and iterations must be non-negative");
        if (iterations > iteration_limit) return call.fail("super-resolution iterations must be at most 1000");
        std::vector<cv::Mat> list;
        char text[sr::frame_text_size];
        if (!sr::prepare_superres_frames(frames, list, text)) return call.fail(text);

        // The enlarged size must be a matrix size, and the working set (the estimate, its copy at
        // the start of a step, the back-projection and the BTV term in float) must be addressable.
        const cv::Mat& reference = list[0];
        const uint64_t hr_rows = static_cast<uint64_t>(reference.rows) * static_cast<uint64_t>(scale);
        const uint64_t hr_cols = static_cast<uint64_t>(reference.cols) * static_cast<uint64_t>(scale);
        uint64_t working = 0;
        if (hr_rows > INT_MAX || hr_cols > INT_MAX ||
            !orvo::checked_product({hr_rows, hr_cols, 3 * sizeof(float), 4}, &working))
            return call.fail("out of memory");
        if (!orvo::result_fits(call, static_cast<int64_t>(hr_rows), static_cast<int64_t>(hr_cols), reference.channels(),
                               sizeof(double), orvo::mat_bytes(reference) * list.size(),
                               "super-resolution result must not exceed 268435456 bytes or 64 times the frames"))
            return call.failed();

        cv::Mat enlarged;
        cv::resize(reference, enlarged, cv::Size(), static_cast<double>(scale), static_cast<double>(scale),
                   cv::INTER_LINEAR);
        if (enlarged.empty()) return call.fail("invalid super-resolution image input");
        const int sh = enlarged.rows, sw = enlarged.cols;

        // Shifts in HR pixels against the reference, then moved so that none is negative.
        std::vector<cv::Point2d> shifts(list.size(), cv::Point2d(0.0, 0.0));
        for (size_t k = 1; k < list.size(); ++k) {
            const cv::Point2f d = sr::estimate_frame_shift(list[k], reference);
            shifts[k] = cv::Point2d(scale * static_cast<double>(d.x), scale * static_cast<double>(d.y));
        }
        double mx = 0.0, my = 0.0;
        for (const cv::Point2d& s : shifts) {
            mx = std::min(mx, s.x);
            my = std::min(my, s.y);
        }

        // The reference moves right and down by the most negative displacement (in LR pixels):
        // it starts the estimate in the coordinates the operators use. The frame as it was
        // observed stays the reference's data term.
        const cv::Mat observed = list[0];
        const cv::Mat move = (cv::Mat_<double>(2, 3) << 1, 0, -mx / scale, 0, 1, -my / scale);
        cv::Mat warped;
        cv::warpAffine(observed, warped, move, observed.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                       cv::Scalar::all(0));
        list[0] = warped;

        std::vector<sr::WarpOperator> operators;
        operators.reserve(list.size());
        for (const cv::Point2d& s : shifts)
            operators.push_back(sr::build_warp_operator(sh, sw, scale, cv::Point2d(s.x - mx, s.y - my)));

        cv::Mat estimate(sh, sw, CV_8UC3);
        sr::btv_iterate(list, estimate, operators, iterations, step, lambda, alpha, observed);
        return call.output_keep_depth(estimate, out, "could not convert super-resolution result");
    });
}

}  // extern "C"
