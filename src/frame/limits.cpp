// The shared bounds on caller-chosen sizes of work.
#include "frame/limits.hpp"

#include <cmath>

namespace orvo {

bool result_fits(Call& call, int64_t rows, int64_t cols, int64_t planes, uint64_t element_bytes, uint64_t input_bytes,
                 const char* text)
{
    uint64_t bytes = 0;
    // The signs are tested before the casts, since a negative size cast to uint64_t would turn
    // into a huge count.
    const bool counted = rows >= 0 && cols >= 0 && planes >= 0 &&
                         checked_product({static_cast<uint64_t>(rows), static_cast<uint64_t>(cols),
                                          static_cast<uint64_t>(planes), element_bytes},
                                         &bytes);
    // With a 1 MiB input the floor of 2^28 bytes applies, so 8192 x 4096 x 1 elements of 8 bytes
    // just fit.
    if (counted && bytes <= result_limit(input_bytes)) return true;
    call.report(text);
    return false;
}

bool all_finite(const cv::Mat& mat)
{
    if (mat.depth() != CV_32F && mat.depth() != CV_64F) return true;
    // Reshaping to one row needs continuous data, so a view with row gaps is cloned first;
    // channels become columns, and 2 x 3 pixels of 3 channels give 18 values.
    const cv::Mat flat = mat.isContinuous() ? mat.reshape(1, 1) : mat.clone().reshape(1, 1);
    if (mat.depth() == CV_32F) {
        const float* v = flat.ptr<float>();
        for (size_t i = 0, n = flat.total(); i < n; ++i)
            if (!std::isfinite(v[i])) return false;
    } else {
        const double* v = flat.ptr<double>();
        for (size_t i = 0, n = flat.total(); i < n; ++i)
            if (!std::isfinite(v[i])) return false;
    }
    return true;
}

}  // namespace orvo
