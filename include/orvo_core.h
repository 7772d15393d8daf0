/*
 * orvo_core.h - the C interface of liborvo_core.
 *
 * Image processing and computer vision for a column-major, 1-based numerical environment.
 *
 * Conventions that hold for every function below:
 *  - Status: 0 success, -1 failure (the few exceptions say so where they are declared).
 *  - Result records are caller-allocated and passed last. The library zeroes them on entry, so
 *    after a failure they own no block and `message` holds the failure text (at most 1023
 *    characters, NUL-terminated); after success `message` is empty. A NULL result pointer makes
 *    the call return -1 at once without writing anything.
 *  - Functions without a result record take (error_text, message_capacity): the failure text is
 *    copied there, cut to capacity - 1 characters and terminated. A NULL buffer or a capacity of 0
 *    drops the text; the status still reports the failure.
 *  - Every block a result holds was allocated with the C heap and must be released with the
 *    matching orvo_free_* function (all of them accept NULL and may be called twice).
 *  - Inputs are never modified or freed.
 *  - Images are planar and column-major with colour planes R, G, B(, A): element (r, c, p) is at
 *    index (p * cols + c) * rows + r. Pixel coordinates in parameters are 0-based unless a
 *    function says otherwise.
 */
#ifndef ORVO_CORE_H
#define ORVO_CORE_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#define ORVO_API __declspec(dllexport)
#elif defined(__GNUC__)
#define ORVO_API __attribute__((visibility("default")))
#else
#define ORVO_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ======================================================================================== */
/* Interface frame: records and their release functions                                       */
/* ======================================================================================== */

/* Size of the failure text field that ends every result record. */
#define ORVO_MESSAGE_SIZE 1024

/* Depth codes (element types), OpenCV's depth numbers. */
#define ORVO_DEPTH_UINT8 0
#define ORVO_DEPTH_INT8 1
#define ORVO_DEPTH_UINT16 2
#define ORVO_DEPTH_INT16 3
#define ORVO_DEPTH_INT32 4
#define ORVO_DEPTH_FLOAT32 5
#define ORVO_DEPTH_FLOAT64 6

/*
 * One 2-D image. `data` holds rows * cols * channels elements of the depth code's type, planar
 * and column-major: element (r, c, p) at index (p * cols + c) * rows + r; planes R, G, B(, A)
 * for 3 and 4 planes, any other count is carried in order. `byte_count` is always
 * rows * cols * channels * element size. As an input the record and its block are the caller's;
 * as a result `data` is a heap block released with orvo_free_decoded_image.
 */
typedef struct orvo_image {
    int32_t rows;
    int32_t cols;
    int32_t channels;
    int32_t depth;
    uint64_t byte_count;
    void* data;
    char message[ORVO_MESSAGE_SIZE];
} orvo_image;

/*
 * A numeric result: rows * cols doubles, column-major (element (r, c) at index c * rows + r).
 * Released with orvo_free_double_matrix (or its aliases).
 */
typedef struct orvo_matrix {
    int32_t rows;
    int32_t cols;
    double* data;
    char message[ORVO_MESSAGE_SIZE];
} orvo_matrix;

/* An input list of `count` consecutive image records, owned by the caller. */
typedef struct orvo_image_list {
    int32_t count;
    orvo_image* images;
} orvo_image_list;

/*
 * Releases the block of an image result: frees `data`, sets it to NULL and `byte_count` to 0.
 * rows, cols, channels, depth and message are left as they are. NULL does nothing.
 */
ORVO_API void orvo_free_decoded_image(orvo_image* image);

/*
 * Releases the block of a matrix result: frees `data`, sets it to NULL, rows and cols to 0;
 * message is left unchanged. NULL does nothing. orvo_free_keypoint_matrix and
 * orvo_free_match_matrix are the same function under the names of the records they release.
 */
ORVO_API void orvo_free_double_matrix(orvo_matrix* matrix);
ORVO_API void orvo_free_keypoint_matrix(orvo_matrix* matrix);
ORVO_API void orvo_free_match_matrix(orvo_matrix* matrix);

/* ======================================================================================== */
/* Image files                                                                                */
/* ======================================================================================== */

/* (image files: end of section) */

/* ======================================================================================== */
/* DICOM reader                                                                               */
/* ======================================================================================== */

/* (DICOM: end of section) */

/* ======================================================================================== */
/* 2-D operations: pixel arithmetic                                                           */
/* ======================================================================================== */

/* (arithmetic: end of section) */

/* ======================================================================================== */
/* 2-D operations: geometric transforms                                                       */
/* ======================================================================================== */

/* (geometry: end of section) */

/* ======================================================================================== */
/* 2-D operations: smoothing and convolution filters                                          */
/*                                                                                            */
/* Each returns a new image of the input's size and plane count in `out` (release with        */
/* orvo_free_decoded_image). The input may have any depth code; what the filter does not      */
/* support fails with OpenCV's own text. Results keep the input depth, except that float32     */
/* results arrive as float64. Borders are reflect-101 (the edge pixel is not repeated).        */
/* ======================================================================================== */

/*
 * Box (mean) blur with a kernel of kernel_rows x kernel_cols pixels centred on each pixel.
 * Fails with "missing image input", "kernel size must be positive".
 */
ORVO_API int orvo_blur_image(const orvo_image* image, int kernel_rows, int kernel_cols, orvo_image* out);

/*
 * Gaussian blur. Both sizes must be positive and odd; a sigma of 0 is derived from the size.
 * Fails with "missing image input", "Gaussian kernel size must be positive and odd",
 * "Gaussian sigma values must be non-negative".
 */
ORVO_API int orvo_gaussian_blur_image(const orvo_image* image, int kernel_rows, int kernel_cols, double sigma_x,
                                      double sigma_y, orvo_image* out);

/*
 * Edge-preserving bilateral filter over a neighbourhood of `diameter` pixels (uint8 and
 * float32 inputs; other depths fail with OpenCV's text).
 * Fails with "missing image input", "bilateral filter diameter must be positive",
 * "bilateral filter sigma values must be positive".
 */
ORVO_API int orvo_bilateral_filter_image(const orvo_image* image, int diameter, double sigma_color,
                                         double sigma_space, orvo_image* out);

/*
 * Correlates the image with a one-plane `kernel` (any depth; kernel element (r, c) is row r,
 * column c), anchored at the kernel centre, no offset. double_output 1 returns float64 with
 * unclipped sums; any other value keeps the input depth (with saturation).
 * Fails with "missing image or kernel input", "invalid image input",
 * "filter kernel must be a 2D matrix".
 */
ORVO_API int orvo_filter2d_image(const orvo_image* image, const orvo_image* kernel, int double_output,
                                 orvo_image* out);

/*
 * Median filter over a kernel_size x kernel_size square (kernel_size positive and odd).
 * Fails with "missing image input", "median filter size must be positive and odd".
 */
ORVO_API int orvo_median_image(const orvo_image* image, int kernel_size, orvo_image* out);

/* ======================================================================================== */
/* 2-D operations: morphology and thinning                                                    */
/* ======================================================================================== */

/* (morphology: end of section) */

/* ======================================================================================== */
/* 2-D operations: colour conversion and edges                                                */
/* ======================================================================================== */

/* (colour and edges: end of section) */

/* ======================================================================================== */
/* 2-D operations: binary analysis and thresholding                                           */
/* ======================================================================================== */

/* (binary analysis: end of section) */

/* ======================================================================================== */
/* 2-D operations: enhancement and restoration                                                */
/* ======================================================================================== */

/* (enhancement: end of section) */

/* ======================================================================================== */
/* 2-D operations: Radon and log-polar transforms                                             */
/* ======================================================================================== */

/* (Radon and log-polar: end of section) */

/* ======================================================================================== */
/* Segmentation                                                                               */
/* ======================================================================================== */

/* (segmentation: end of section) */

/* ======================================================================================== */
/* Volumes: record and release                                                                */
/* ======================================================================================== */

/*
 * A 3-D volume: rows * cols * slices voxels of the depth code's type, column-major: voxel
 * (i, j, k) is element i + rows * (j + cols * k). `owns_data` is 1 when `data` was allocated by
 * the library (release with orvo_free_volume) and 0 for a caller's own input volume.
 */
typedef struct orvo_volume {
    int32_t rows;
    int32_t cols;
    int32_t slices;
    int32_t depth;
    uint64_t byte_count;
    void* data;
    int32_t owns_data;
    char message[ORVO_MESSAGE_SIZE];
} orvo_volume;

/*
 * Releases a result volume: frees `data` when owns_data is non-zero, then zeroes the whole
 * record (message included). Never frees a block whose owns_data is 0. NULL does nothing.
 */
ORVO_API void orvo_free_volume(orvo_volume* volume);

/* (volume record: end of section) */

/* ======================================================================================== */
/* Volumes: labelling, filling, perimeter                                                     */
/* ======================================================================================== */

/* (volume labelling: end of section) */

/* ======================================================================================== */
/* Volumes: filters                                                                           */
/* ======================================================================================== */

/* (volume filters: end of section) */

/* ======================================================================================== */
/* Volumes: morphology, area opening, regional maxima                                         */
/* ======================================================================================== */

/* (volume morphology: end of section) */

/* ======================================================================================== */
/* Contours                                                                                   */
/* ======================================================================================== */

/* (contours: end of section) */

/* ======================================================================================== */
/* Shape measures                                                                             */
/* ======================================================================================== */

/* (shape measures: end of section) */

/* ======================================================================================== */
/* Features: keypoints and descriptors                                                        */
/* ======================================================================================== */

/* (keypoints: end of section) */

/* ======================================================================================== */
/* Features: matching                                                                         */
/* ======================================================================================== */

/* (matching: end of section) */

/* ======================================================================================== */
/* Features: Hough lines and circles                                                          */
/* ======================================================================================== */

/* (Hough: end of section) */

/* ======================================================================================== */
/* Registration                                                                               */
/* ======================================================================================== */

/*
 * Aligns `moving` onto `reference` and reports the similarity transform that maps the moving
 * image onto the reference: a reference point (x, y) = scale * R(angle) * (x_m, y_m) + shift,
 * with R(angle) = [cos -sin; sin cos] in OpenCV's pixel frame (0-based x = column, y = row,
 * y pointing down), so a positive angle turns from +x towards +y. A feature stage (SIFT matches,
 * RANSAC partial affine) is used when it finds a plausible transform; otherwise a phase
 * correlation fallback (scale and orientation pre-alignment for images of different sizes, phase
 * correlation, ECC refinement, phase correlation) gives it. Both report the same quantity.
 *  - reference: the fixed image; any plane count and depth code.
 *  - moving: the image to resample; its plane count need not match the reference's.
 *  - out: the moving image resampled into the reference's frame: rows and cols of the
 *    reference, channels and depth of the moving image (float32 stays float32), zero where no
 *    moving content lands. Release with orvo_free_decoded_image.
 *  - shift: two doubles, x then y translation in pixels; angle: degrees; scale: uniform factor.
 *    Shift components and the angle below 0.001 in magnitude are reported as exactly 0, a scale
 *    within 0.001 of 1 as exactly 1. After a failure their content has no meaning.
 * None of the pointers may be NULL. Sets OpenCV to one thread with optimised paths off.
 * Fails with "missing registration input", "invalid image input",
 * "could not convert registered image", "out of memory", OpenCV's text,
 * "unknown registration failure".
 */
ORVO_API int orvo_phase_register_image(const orvo_image* reference, const orvo_image* moving, orvo_image* out,
                                       double* shift, double* angle, double* scale);

/* (registration: end of section) */

/* ======================================================================================== */
/* Template matching                                                                          */
/* ======================================================================================== */

/*
 * Score map of `templ` slid over `source` (both converted to float32, any depth code, the same
 * plane count; multi-plane scores are summed over the planes). method: 0 cross-correlation,
 * 1 normalised cross-correlation, 2 correlation coefficient, 3 normalised correlation
 * coefficient. `out` is one float32 plane (depth 5, not widened) of (source rows - template
 * rows + 1) x (source cols - template cols + 1); element (r, c) scores the template's top-left
 * corner at 0-based source row r, column c. Release with orvo_free_decoded_image.
 * Does not change OpenCV's thread or optimisation settings.
 * Fails with "missing source image or template", "invalid image input",
 * "source image and template must have the same channel count",
 * "template must fit inside the source image", "unsupported template matching method"
 * (checked in that order), "could not convert template matching score", "out of memory",
 * OpenCV's text, "unknown template matching failure".
 */
ORVO_API int orvo_template_match_image(const orvo_image* source, const orvo_image* templ, int method,
                                       orvo_image* out);

/* (template matching: end of section) */

/* ======================================================================================== */
/* Panorama stitching                                                                         */
/* ======================================================================================== */

/*
 * Stitches the overlapping photographs of `images` (in any order; OpenCV's panorama mode,
 * spherical warping, gain exposure compensation, multi-band blending) into one panorama.
 *  - registration_resolution, seam_estimation_resolution, compositing_resolution: working
 *    resolutions in megapixels (a negative compositing resolution composes at full input size).
 *  - confidence_threshold: the least match confidence that keeps two images together (1 is
 *    OpenCV's usual value).
 *  - wave_correction: non-zero straightens the panorama horizontally.
 *  - blend_bands: number of bands of the multi-band blender.
 * `out` receives the panorama (rows, cols, planes as OpenCV makes them; 8-bit for 8-bit
 * inputs, planes R, G, B). Release with orvo_free_decoded_image. OpenCV may use several threads
 * inside this call; its settings are not changed.
 * Fails with "missing stitching image list" (NULL list, count <= 0 or NULL images),
 * "invalid image input", "stitching failed: need more images" (also when no two images overlap
 * enough), "stitching failed: homography estimation failed",
 * "stitching failed: camera parameter adjustment failed", "stitching failed",
 * "could not convert panorama", "out of memory", OpenCV's text, "unknown stitching failure".
 */
ORVO_API int orvo_stitch_images(const orvo_image_list* images, double registration_resolution,
                                double seam_estimation_resolution, double compositing_resolution,
                                double confidence_threshold, int wave_correction, int blend_bands, orvo_image* out);

/* (stitching: end of section) */

/* ======================================================================================== */
/* Multi-view geometry                                                                        */
/* ======================================================================================== */

/*
 * The functions below take matrices as column-major arrays of doubles with explicit row and
 * column counts (element (r, c) at index c * rows + r) and use coordinates exactly as given
 * (0-based pixel coordinates, no shift). Results are orvo_matrix records released with
 * orvo_free_double_matrix. They do not change OpenCV's thread or optimisation settings.
 */

/*
 * Fundamental matrix F of N >= 8 matching points by the normalised 8-point algorithm, so that
 * [x2 y2 1] F [x1 y1 1]' is close to 0 for every pair. points1, points2: N x 2 (x, y).
 * `out` receives F, 3 x 3.
 * Fails with "point inputs must be matching N-by-2 matrices with at least eight rows",
 * "OpenCV could not estimate a 3-by-3 fundamental matrix", "out of memory", OpenCV's text,
 * "unknown fundamental matrix failure".
 */
ORVO_API int orvo_estimate_fundamental(const double* points1, int rows1, int cols1, const double* points2, int rows2,
                                       int cols2, orvo_matrix* out);

/*
 * Camera pose from N >= 4 3-D to 2-D correspondences (iterative PnP; non-planar points need 6
 * or more). object_points: N x 3 (X, Y, Z); image_points: N x 2 (x, y) pixels; camera_matrix:
 * 3 x 3 intrinsics; dist_coeffs: distortion coefficients (4, 5, 8, 12 or 14 values in any
 * dist_rows x dist_cols shape), or NULL / an empty shape for none. `rvec` receives the 3 x 1
 * Rodrigues rotation vector and `tvec` the 3 x 1 translation, mapping object coordinates into
 * the camera frame. Both records are required; failure texts go into rvec's message (except an
 * "out of memory" of tvec's own block, which goes into tvec's).
 * Fails with "object points must be N-by-3, image points N-by-2, and camera matrix 3-by-3",
 * "at least four point correspondences are required", "OpenCV solvePnP could not estimate a
 * pose", "out of memory", OpenCV's text, "unknown pose estimation failure".
 */
ORVO_API int orvo_solve_pnp(const double* object_points, int object_rows, int object_cols, const double* image_points,
                            int image_rows, int image_cols, const double* camera_matrix, int camera_rows,
                            int camera_cols, const double* dist_coeffs, int dist_rows, int dist_cols,
                            orvo_matrix* rvec, orvo_matrix* tvec);

/*
 * Triangulates N matching points seen by two cameras. points1, points2: N x 2 pixels;
 * proj1, proj2: 3 x 4 projection matrices. `out` receives N x 3 Euclidean points, row i for
 * correspondence i (a point at infinity gives infinities or NaN).
 * Fails with "points must be matching N-by-2 matrices and projections must be 3-by-4",
 * "out of memory", OpenCV's text, "unknown triangulation failure".
 */
ORVO_API int orvo_triangulate(const double* points1, int rows1, int cols1, const double* points2, int rows2, int cols2,
                              const double* proj1, int proj1_rows, int proj1_cols, const double* proj2, int proj2_rows,
                              int proj2_cols, orvo_matrix* out);

/* (geometry of views: end of section) */

/* ======================================================================================== */
/* Multi-frame super-resolution                                                               */
/* ======================================================================================== */

/* (BTV super-resolution: end of section) */

/* ======================================================================================== */
/* Video files and cameras                                                                    */
/* ======================================================================================== */

/* (video and cameras: end of section) */

/* ======================================================================================== */
/* Display windows and text rendering                                                         */
/* ======================================================================================== */

/* (display: end of section) */

/* ======================================================================================== */
/* Object trackers                                                                            */
/* ======================================================================================== */

/* (trackers: end of section) */

/* ======================================================================================== */
/* Cascade object detection                                                                   */
/* ======================================================================================== */

/* (cascade detection: end of section) */

/* ======================================================================================== */
/* Neural networks: registry and inference                                                    */
/* ======================================================================================== */

/* (networks: end of section) */

/* ======================================================================================== */
/* Neural networks: super-resolution                                                          */
/* ======================================================================================== */

/* (DNN super-resolution: end of section) */

#ifdef __cplusplus
}
#endif

#endif /* ORVO_CORE_H */
