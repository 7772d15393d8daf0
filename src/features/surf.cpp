// SURF is patented and this build carries no non-free algorithms: creating it fails with a
// cv::Exception, the way OpenCV fails for such a build.
#include "features/features.hpp"

namespace orvo::features {

cv::Ptr<cv::Feature2D> create_surf(double, int, int, bool, bool)
{
    CV_Error(cv::Error::StsNotImplemented,
             "SURF is a patented algorithm and is excluded from this build (no non-free algorithms)");
}

}  // namespace orvo::features
