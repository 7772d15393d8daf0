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

/*
 * Keypoint matrix: an orvo_matrix with rows 7 and cols N (one column per keypoint, column i at
 * data[7i] .. data[7i + 6]): x, y (0-based sub-pixel coordinates, the centre of the top-left
 * pixel is (0, 0)), size (diameter in pixels), angle (degrees, -1 when the detector gives none),
 * response, octave, class_id. A result without keypoints has cols 0 and a zeroed block of at
 * least one double. Release with orvo_free_keypoint_matrix.
 *
 * As an input (descriptor extractors, orvo_draw_matches) a matrix is read only when rows is 7,
 * cols > 0 and data is not NULL; any other matrix reads as no keypoints, without failure. The
 * values become float32 (octave and class_id int32, truncated toward zero).
 *
 * Descriptor image: an orvo_image with one descriptor per row (rows = descriptors, cols =
 * descriptor length, channels 1, column-major). Binary descriptors (ORB, BRISK, AKAZE) are
 * uint8 (depth 0); floating ones (SIFT, KAZE) are float64 (depth 6). No descriptors give rows 1,
 * cols 0, depth 0, byte_count 1 and a block of one zero byte. Release with
 * orvo_free_decoded_image.
 *
 * Every detector and extractor reduces the image to 8-bit grey first: 1 plane as it is, 3 (RGB)
 * and 4 (RGBA) planes by the grey weights; other depths are rounded and clipped to 0..255
 * without rescaling (a float image in [0, 1] becomes 0s and 1s). Detector parameters go to
 * OpenCV unchecked. They set OpenCV to one thread with its optimised paths off (process-wide).
 *
 * Detectors: `image` and `out` may not be NULL (a NULL `out` returns -1 writing nothing).
 * Fail with the member's missing-input text ("missing AKAZE image input", "missing BRISK image
 * input", ... "missing STAR image input", "missing SURF image input"), "invalid image input",
 * "feature detection requires a one-, three-, or four-channel image", "out of memory", OpenCV's
 * own text, or "unknown feature detection failure".
 */

/* AKAZE (MLDB descriptors, threshold 0.001, 4 octaves of 4 layers). */
ORVO_API int orvo_detect_akaze(const orvo_image* image, orvo_matrix* out);

/* BRISK with the AGAST `threshold`, `octaves` and the sampling `pattern_scale`. */
ORVO_API int orvo_detect_brisk(const orvo_image* image, int threshold, int octaves, double pattern_scale,
                               orvo_matrix* out);

/*
 * FAST corners; `threshold` is truncated toward zero (limited to the int range); `type` 0 (5/8),
 * 1 (7/12) or 2 (9/16).
 */
ORVO_API int orvo_detect_fast(const orvo_image* image, double threshold, int nonmax_suppression, int type,
                              orvo_matrix* out);

/* Shi-Tomasi corners (good features to track); `max_corners` <= 0 means no limit. */
ORVO_API int orvo_detect_gftt(const orvo_image* image, int max_corners, double quality_level, double min_distance,
                              int block_size, double k, orvo_matrix* out);

/* Harris corners with the same parameters as orvo_detect_gftt (k is the Harris constant). */
ORVO_API int orvo_detect_harris(const orvo_image* image, int max_corners, double quality_level,
                                double min_distance, int block_size, double k, orvo_matrix* out);

/* KAZE (threshold 0.001, 4 octaves of 4 layers). */
ORVO_API int orvo_detect_kaze(const orvo_image* image, orvo_matrix* out);

/*
 * MSER regions as keypoints: each region's bounding box gives x, y (box centre), size (its
 * longer side), angle -1, response 0, octave 0, class_id (0-based position). Works on 1- and
 * 3-plane images (4 planes drop alpha). When MSER finds nothing in a 1-plane image, the
 * non-zero 4-connected blobs with min_area <= area <= max_area are returned instead.
 * Fails as the other detectors, with "missing MSER image input", "MSER detection requires a
 * one-, three-, or four-channel image" and "unknown MSER detection failure".
 */
ORVO_API int orvo_detect_mser(const orvo_image* image, int delta, int min_area, int max_area, double max_variation,
                              double min_diversity, int max_evolution, double area_threshold, double min_margin,
                              int edge_blur_size, orvo_matrix* out);

/*
 * ORB (FAST threshold 20); `score_type` 0 Harris, 1 FAST. `n_levels` below 1 fails with
 * "ORB level count must be positive" (OpenCV would write outside its level table).
 */
ORVO_API int orvo_detect_orb(const orvo_image* image, int n_features, double scale_factor, int n_levels,
                             int edge_threshold, int first_level, int wta_k, int score_type, int patch_size,
                             orvo_matrix* out);

/* SIFT (n_features 0 keeps all). */
ORVO_API int orvo_detect_sift(const orvo_image* image, int n_features, int n_octave_layers,
                              double contrast_threshold, double edge_threshold, double sigma, orvo_matrix* out);

/*
 * Star (centre-surround) keypoints: bi-level square and octagon filters at scales whose outer
 * shape spans at most `max_size` pixels (from 5; 45 gives seven scales); a keypoint is an
 * extreme response of magnitude >= `response_threshold` (grey levels of inner-minus-ring mean)
 * in a `suppress_nonmax_size` square that is not edge-like under the projected and binarised
 * line thresholds. size is the outer diameter, angle -1, octave 0, class_id -1. Typical values:
 * 45, 30, 10, 8, 5.
 */
ORVO_API int orvo_detect_star(const orvo_image* image, int max_size, int response_threshold,
                              int line_threshold_projected, int line_threshold_binarized, int suppress_nonmax_size,
                              orvo_matrix* out);

/*
 * SURF. This build has no patented (non-free) algorithms: the call always fails with the text
 * saying so (checked before the image), or "unknown SURF detector failure".
 */
ORVO_API int orvo_detect_surf(const orvo_image* image, double hessian_threshold, int n_octaves,
                              int n_octave_layers, int extended, int upright, orvo_matrix* out);

/*
 * Descriptor extractors: the descriptors of the keypoints in `keypoints` (a keypoint matrix as
 * above) as a descriptor image in `out` (release with orvo_free_decoded_image). OpenCV may drop
 * keypoints it cannot describe (near the border); the rows follow the keypoints it kept. Fixed
 * parameters (OpenCV's defaults). Fail with the member's missing-input text when `image` or
 * `keypoints` is NULL ("missing ORB descriptor input", ...), "invalid image input",
 * "feature detection requires a one-, three-, or four-channel image", "keypoint matrix values
 * must be finite" (a NaN or infinite x, y, size, angle or response), "descriptor matrix must be
 * single-channel", "out of memory", OpenCV's own text, or "unknown descriptor extraction
 * failure". Lengths: AKAZE 61, BRISK 64, ORB 32 (uint8); KAZE 64, SIFT 128 (float64).
 */
ORVO_API int orvo_compute_akaze_descriptors(const orvo_image* image, const orvo_matrix* keypoints, orvo_image* out);
ORVO_API int orvo_compute_brisk_descriptors(const orvo_image* image, const orvo_matrix* keypoints, orvo_image* out);
ORVO_API int orvo_compute_kaze_descriptors(const orvo_image* image, const orvo_matrix* keypoints, orvo_image* out);
ORVO_API int orvo_compute_orb_descriptors(const orvo_image* image, const orvo_matrix* keypoints, orvo_image* out);
ORVO_API int orvo_compute_sift_descriptors(const orvo_image* image, const orvo_matrix* keypoints, orvo_image* out);
/* SURF descriptors: not in this build; always fails (or "unknown SURF descriptor extraction failure"). */
ORVO_API int orvo_compute_surf_descriptors(const orvo_image* image, const orvo_matrix* keypoints, orvo_image* out);

/* (keypoints: end of section) */

/* ======================================================================================== */
/* Features: matching                                                                         */
/* ======================================================================================== */

/*
 * Match matrix: an orvo_matrix with rows 4 and cols N (column j at data[4j] .. data[4j + 3]):
 * query index, train index (0-based rows of the query and train descriptor images, as the
 * matchers write them), image index (0) and distance. A result without matches has cols 0 and a
 * zeroed block of at least one double. Release with orvo_free_match_matrix.
 *
 * Both matchers take two descriptor images (one descriptor per row, one plane, equal lengths)
 * and return, for every query row, its best train row. They set OpenCV to one thread with its
 * optimised paths off. `out` may not be NULL. Fail with "missing descriptor input",
 * "invalid image input" (also for the empty 1 x 0 descriptor image), "descriptor matrix must be
 * single-channel", "descriptor matrices must have the same number of columns", "out of
 * memory", OpenCV's own text, or the matcher's "unknown ... failure".
 */

/*
 * Brute-force matching under `norm_type` 1 (L1), 2 (L2), 3 (Hamming) or 4 (Hamming on bit
 * pairs). For L1 and L2, uint8 descriptors are scaled to [0, 1] and float ones used as they
 * are; for the Hamming norms, float descriptors are scaled by 255 and clipped to 0..255.
 * Also fails with "unsupported brute-force norm type", "unsupported descriptor depth for
 * requested brute-force norm" (any depth but uint8, float32 and float64), "unknown brute-force
 * matching failure".
 */
ORVO_API int orvo_match_bruteforce(const orvo_image* query, const orvo_image* train, int norm_type,
                                   orvo_matrix* out);

/*
 * Approximate nearest neighbours through a FLANN index of four k-d trees (32 checks). Every
 * depth is taken at its values (uint8 descriptors are not rescaled). The index draws from
 * OpenCV's global random generator. Also fails with "unknown FLANN matching failure".
 */
ORVO_API int orvo_match_flann(const orvo_image* query, const orvo_image* train, orvo_matrix* out);

/*
 * Draws image1 and image2 side by side (8-bit images only) with all their keypoints and a line
 * for every match, in random colours; `out` receives the 8-bit canvas (RGB planes for colour
 * inputs; release with orvo_free_decoded_image). The match indices are read 1-BASED here (a
 * matrix straight from a matcher must have 1 added to rows 0 and 1); a matrix whose rows are
 * not 4 reads as no matches, a keypoint matrix of the wrong shape as no keypoints. Indices out
 * of range fail with OpenCV's text. Sets OpenCV to one thread with its optimised paths off.
 * Fails with "missing draw-matches input" (any input NULL),
 * "invalid image input", "output image must be non-empty uint8 data", "out of memory",
 * OpenCV's own text, "unknown draw-matches failure".
 */
ORVO_API int orvo_draw_matches(const orvo_image* image1, const orvo_image* image2, const orvo_matrix* keypoints1,
                               const orvo_matrix* keypoints2, const orvo_matrix* matches, orvo_image* out);

/* (matching: end of section) */

/* ======================================================================================== */
/* Features: Hough lines and circles                                                          */
/* ======================================================================================== */

/*
 * Both operations reduce the image to 8-bit grey (1 plane as it is, 3 and 4 planes by the grey
 * weights, other depths rounded and clipped to 0..255 without rescaling) and use parameters
 * fixed in the library. They leave OpenCV's thread and optimisation settings as they are.
 */

/*
 * Circles found by the gradient Hough transform after a 9 x 9 Gaussian blur (sigma 2):
 * accumulator resolution 1/1.2, centres at least 100 pixels apart, Canny threshold 100,
 * accumulator threshold 100, any radius. `out` gets a 3 x N matrix, column i = (x, y, radius)
 * of circle i in 0-based pixels; no circle gives cols 0 and a zeroed block of at least one
 * double. Release with orvo_free_circle_matrix.
 * Fails with "missing Hough circle image input", "invalid image input", "Hough transform
 * requires a one-, three-, or four-channel image", "out of memory", OpenCV's own text,
 * "unknown Hough circle failure".
 */
ORVO_API int orvo_hough_circles(const orvo_image* image, orvo_matrix* out);

/* Frees a circle matrix's block and zeroes the whole record, message included. NULL does nothing. */
ORVO_API void orvo_free_circle_matrix(orvo_matrix* circles);

/*
 * The grey image as RGB (uint8, 3 planes, the input's size) with every straight line of the
 * standard Hough transform drawn over it in red (3 pixels wide, anti-aliased, 1 pixel and 1
 * degree resolution, 10 votes). No edge detection comes first: every non-zero pixel votes, so
 * the call suits sparse images (thin lines on black); a full photograph turns red. Release with
 * orvo_free_decoded_image. Fails with "missing Hough image input", "invalid image input",
 * "Hough transform requires a one-, three-, or four-channel image", "out of memory",
 * OpenCV's own text, "unknown Hough line failure".
 */
ORVO_API int orvo_hough_lines_overlay(const orvo_image* image, orvo_image* out);

/* (Hough: end of section) */

/* ======================================================================================== */
/* Registration                                                                               */
/* ======================================================================================== */

/* (registration: end of section) */

/* ======================================================================================== */
/* Template matching                                                                          */
/* ======================================================================================== */

/* (template matching: end of section) */

/* ======================================================================================== */
/* Panorama stitching                                                                         */
/* ======================================================================================== */

/* (stitching: end of section) */

/* ======================================================================================== */
/* Multi-view geometry                                                                        */
/* ======================================================================================== */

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
