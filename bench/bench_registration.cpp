// Registration, template matching and stitching through the interface against the same OpenCV
// work called directly on interleaved matrices, timed side by side in one run. The ratio is the
// cost of the interface (layout conversions, checks, result blocks) on top of the work itself.
#include "frame/frame.hpp"

#include <opencv2/calib3d.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/stitching.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>
#include "bench_timing.hpp"


namespace {

using orvo_bench::best_ms;

// Only an unset variable falls back to the packaged samples; one set to an empty string gives a
// path that starts at the root.
std::string sample(const char* name)
{
    const char* dir = std::getenv("ORVO_OPENCV_SAMPLES");
    return std::string(dir ? dir : "/usr/share/doc/opencv-doc/examples/data") + "/" + name;
}

// An interface input record (planar, R, G, B) holding the matrix's pixels.
struct Planar {
    orvo_image record{};
    explicit Planar(const cv::Mat& mat) { orvo::image_from_mat_keep_depth(mat, &record); }
    ~Planar() { orvo_free_decoded_image(&record); }
    // The destructor frees the record's block, so a copy would free the same block a second time.
    Planar(const Planar&) = delete;
    Planar& operator=(const Planar&) = delete;
};

// The ratio is ours over direct: 12 ms against 10 ms prints 1.200, a cost of 20 % for the
// interface.
void report(const char* name, double ours, double direct)
{
    std::printf("%-52s ours %9.2f ms  OpenCV direct %9.2f ms  ratio %5.3f\n", name, ours, direct, ours / direct);
}

// The moving image is the photo turned by 8 degrees about its centre and scaled by 0.9, so both
// sides face a pure rotation, scale and shift. The direct side finds SIFT keypoints, matches them,
// fits the transform and warps.
void bench_registration(const cv::Mat& photo, int repeats)
{
    const cv::Mat reference = photo;
    cv::Mat moving;
    cv::warpAffine(photo, moving, cv::getRotationMatrix2D(cv::Point2f(photo.cols / 2.f, photo.rows / 2.f), 8, 0.9),
                   photo.size());
    // Built before either timing starts, so making these input records is not counted; what the
    // library converts inside its own call is.
    Planar r(reference), m(moving);
    const double ours = best_ms(
        [&] {
            orvo_image out;
            double shift[2], angle, scale;
            if (orvo_phase_register_image(&r.record, &m.record, &out, shift, &angle, &scale) != 0)
                std::printf("registration failed: %s\n", out.message);
            orvo_free_decoded_image(&out);
        },
        repeats);
    const double direct = best_ms(
        [&] {
            // These settings hold for the whole process, so each run sets them again before its
            // OpenCV work instead of relying on what an earlier call left.
            cv::setNumThreads(1);
            cv::setUseOptimized(false);
            cv::Mat a, b;
            cv::cvtColor(reference, a, cv::COLOR_BGR2GRAY);
            cv::cvtColor(moving, b, cv::COLOR_BGR2GRAY);
            cv::Ptr<cv::SIFT> sift = cv::SIFT::create(1200, 3, 0.04, 10.0, 1.6);
            std::vector<cv::KeyPoint> ka, kb;
            cv::Mat da, db;
            sift->detectAndCompute(a, cv::noArray(), ka, da);
            sift->detectAndCompute(b, cv::noArray(), kb, db);
            std::vector<std::vector<cv::DMatch>> knn;
            // The moving image's descriptors are the queries and the reference's the training set.
            // queryIdx therefore indexes kb and trainIdx indexes ka, and the fitted transform
            // leads from moving to reference.
            cv::BFMatcher(cv::NORM_L2).knnMatch(db, da, knn, 2);
            std::vector<cv::Point2f> src, dst;
            // A match is kept only when its nearest neighbour is clearly closer than the second:
            // with a second distance of 100, a best of 60 passes (below 75) and one of 80 is
            // dropped. The size check comes first because a query can return fewer than two
            // neighbours.
            for (const auto& k : knn)
                if (k.size() == 2 && k[0].distance < 0.75f * k[1].distance) {
                    src.push_back(kb[static_cast<size_t>(k[0].queryIdx)].pt);
                    dst.push_back(ka[static_cast<size_t>(k[0].trainIdx)].pt);
                }
            std::vector<unsigned char> inliers;
            // Four degrees of freedom (rotation, one scale, two shifts) are enough for the way the
            // moving image was made. RANSAC counts a pair as an inlier within 3 pixels.
            const cv::Mat t = cv::estimateAffinePartial2D(src, dst, inliers, cv::RANSAC, 3.0, 3000, 0.995, 20);
            cv::Mat registered;
            cv::warpAffine(moving, registered, t, reference.size());
        },
        repeats);
    const std::string name = "registration (feature stage) " + std::to_string(photo.cols) + "x" + std::to_string(photo.rows);
    report(name.c_str(), ours, direct);
}

// The template is cut from the photo itself, so an exact match exists at one third of its width
// and height. The direct side sets no thread count or optimisation flag here; it runs under the
// process-wide settings left by earlier calls.
void bench_template(const cv::Mat& photo, int repeats)
{
    const cv::Mat templ = photo(cv::Rect(photo.cols / 3, photo.rows / 3, 64, 48)).clone();
    Planar s(photo), t(templ);
    const double ours = best_ms(
        [&] {
            orvo_image out;
            orvo_template_match_image(&s.record, &t.record, 3, &out);
            orvo_free_decoded_image(&out);
        },
        repeats);
    const double direct = best_ms(
        [&] {
            cv::Mat s32, t32, scores;
            // The conversion to float is timed as part of the direct work.
            photo.convertTo(s32, CV_32FC3);
            templ.convertTo(t32, CV_32FC3);
            cv::matchTemplate(s32, t32, scores, cv::TM_CCOEFF_NORMED);
        },
        repeats);
    const std::string name = "template matching 64x48 in " + std::to_string(photo.cols) + "x" + std::to_string(photo.rows);
    report(name.c_str(), ours, direct);
}

void bench_stitching(const cv::Mat& photo, int repeats)
{
    const int w = photo.cols;
    // The left crop covers the first 60 % of the columns and the right one starts at 40 %, so they
    // share about a fifth of the width. Taking the right width as a remainder keeps the last
    // column despite integer division: for 1001 columns it starts at 400 and is 601 wide.
    const std::vector<cv::Mat> crops = {photo(cv::Rect(0, 0, w * 6 / 10, photo.rows)).clone(),
                                        photo(cv::Rect(w * 4 / 10, 0, w - w * 4 / 10, photo.rows)).clone()};
    Planar a(crops[0]), b(crops[1]);
    // These are plain copies of the structs that point at the blocks of a and b, which must
    // outlive the list and remain the only owners.
    orvo_image records[2] = {a.record, b.record};
    const orvo_image_list list{2, records};
    const double ours = best_ms(
        [&] {
            // Both sides reset OpenCV's random generator in every run, so that random sampling
            // during matching starts from the same state each time.
            cv::setRNGSeed(3);
            orvo_image out;
            if (orvo_stitch_images(&list, 0.6, 0.1, -1, 1, 1, 5, &out) != 0) std::printf("stitching failed: %s\n", out.message);
            orvo_free_decoded_image(&out);
        },
        repeats);
    const double direct = best_ms(
        [&] {
            cv::setRNGSeed(3);
            cv::Ptr<cv::Stitcher> st = cv::Stitcher::create(cv::Stitcher::PANORAMA);
            // The values up to the confidence threshold repeat the arguments of the library call
            // above, as does the blender's 5; a change on one side must be made on the other or
            // the ratio compares different work.
            st->setRegistrationResol(0.6);
            st->setSeamEstimationResol(0.1);
            st->setCompositingResol(-1);
            st->setPanoConfidenceThresh(1);
            st->setWaveCorrection(true);
            st->setWaveCorrectKind(cv::detail::WAVE_CORRECT_HORIZ);
            st->setExposureCompensator(cv::makePtr<cv::detail::GainCompensator>());
            st->setBlender(cv::makePtr<cv::detail::MultiBandBlender>(false, 5, CV_32F));
            cv::Mat pano;
            st->stitch(crops, pano);
        },
        repeats);
    report("stitching two crops of building.jpg", ours, direct);
}

}  // namespace

int main(int argc, char** argv)
{
    // A missing argument gives 5 runs; text that is not a number parses as 0 and is raised to 1.
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const cv::Mat graf = cv::imread(sample("graf1.png"));
    const cv::Mat building = cv::imread(sample("building.jpg"));
    if (graf.empty() || building.empty()) {
        std::printf("sample images missing (opencv-doc)\n");
        return 1;
    }
    cv::Mat big;
    // 2.5 times along each axis gives 6.25 times the pixels, hence the halved repeats for this
    // image. With 5 repeats it gets 2, and the lower bound keeps one run when repeats is 1.
    cv::resize(graf, big, cv::Size(), 2.5, 2.5, cv::INTER_CUBIC);
    bench_registration(graf, repeats);
    bench_registration(big, std::max(1, repeats / 2));
    bench_template(graf, repeats);
    bench_template(big, std::max(1, repeats / 2));
    bench_stitching(building, std::max(1, repeats / 2));
    return 0;
}
