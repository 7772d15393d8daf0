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

/*
 * Every operation here except thresholding first binarises its input: the image must have one
 * plane of any depth code, and every nonzero element (negative values and NaN included) is
 * foreground. Results are released with orvo_free_decoded_image (matrices with
 * orvo_free_double_matrix). A multi-plane input fails with
 * "binary analysis requires a single-channel image"; a malformed record with
 * "invalid image input".
 */

/*
 * Thresholds a one-plane uint8 image with OpenCV's threshold modes: 0 binary, 1 inverted binary,
 * 2 truncate, 3 to zero, 4 inverted to zero, 8 Otsu (binary, threshold chosen by Otsu's method),
 * 16 triangle (binary, threshold chosen by the triangle method); no other value or combination.
 * `max_value` (0 to 255) is the value written by the binary modes. The threshold actually used
 * (the computed one for modes 8 and 16, otherwise `threshold` rounded down to a whole number, as
 * uint8 thresholding applies it) is stored through `used_threshold`, which is set to 0 on entry
 * and keeps its value if only the final conversion of the result fails. Result: uint8 image of the input's size.
 * `out` or `used_threshold` NULL: -1 with nothing written.
 * Fails with "missing threshold image input", "unsupported threshold mode",
 * "maximum threshold value must be in the range 0 to 255", "invalid image input",
 * "thresholding requires a single-channel image", "thresholding requires a uint8 image".
 */
ORVO_API int orvo_threshold_image(const orvo_image* image, double threshold, double max_value, int mode,
                                  orvo_image* out, double* used_threshold);

/*
 * L1 (city-block) distance of every foreground pixel to the nearest background pixel, 0 on the
 * background. Result: float64 image of the input's size.
 * Fails with "missing image input" and the binarisation texts.
 */
ORVO_API int orvo_distance_l1_image(const orvo_image* image, orvo_image* out);

/*
 * Distance transform with `method` 1 (L1), 2 (Euclidean, 3 x 3 mask) or 3 (chessboard), then
 * scaled so that the smallest distance is 0 and the largest 1 (an image with a single distance
 * value gives all 0). Result: float64 image in [0, 1].
 * Fails with "missing image input", "distance method must be 1, 2, or 3" and the binarisation
 * texts.
 */
ORVO_API int orvo_distance_transform_image(const orvo_image* image, int method, orvo_image* out);

/*
 * Fills every hole of every region: the foreground with all enclosed background set to 255
 * (objects lying inside holes are covered too). Result: uint8 image, values 0 and 255.
 * Fails with "missing image input" and the binarisation texts.
 */
ORVO_API int orvo_fill_binary_image(const orvo_image* image, orvo_image* out);

/*
 * Labels the 4-connected foreground regions: background 0, regions 1, 2, ... in scanning order
 * (row by row from the top). Result: float64 image of the input's size.
 * Fails with "missing image input" and the binarisation texts.
 */
ORVO_API int orvo_label_binary_image(const orvo_image* image, orvo_image* out);

/*
 * Connected components with statistics, `connectivity` 4 or 8. Results:
 *  - labels: float64 label image (background 0, components 1 .. count);
 *  - component_count: the number of components, background excluded (0 for an empty image);
 *  - stats: count x 5 matrix, row i for label i + 1: leftmost column, topmost row (both
 *    1-based), width, height, area in pixels;
 *  - centroids: count x 2 matrix: centroid column and row, 1-based.
 * With no component both matrices have rows 0 and still hold a (one-element) block. Release
 * labels with orvo_free_decoded_image and both matrices with orvo_free_double_matrix. Any of the
 * four result pointers NULL: -1 with nothing written. Failure texts go to labels.message; after
 * a failure none of the three records holds a block.
 * Fails with "missing connected-components image input", "connectivity must be 4 or 8", the
 * binarisation texts, "out of memory".
 */
ORVO_API int orvo_connected_components(const orvo_image* image, int connectivity, orvo_image* labels,
                                       int* component_count, orvo_matrix* stats, orvo_matrix* centroids);

/* (binary analysis: end of section) */

/* ======================================================================================== */
/* 2-D operations: enhancement and restoration                                                */
/* ======================================================================================== */

/*
 * Contrast-limited adaptive histogram equalisation on an 8 x 8 grid of tiles; `clip_limit` is
 * OpenCV's (0 or less: no clipping). Grey uint8 and uint16 images are equalised as they are
 * and keep their depth; grey images of other depths are first converted to uint8 (saturating,
 * so negative values become 0). RGB images of any depth are converted to uint8 and only their
 * L* lightness (in L*a*b*) is equalised, so neutral greys stay neutral. Result: released with
 * orvo_free_decoded_image.
 * Fails with "missing image input", "invalid image input",
 * "adaptive histogram equalization requires a single-channel or RGB image".
 */
ORVO_API int orvo_clahe_image(const orvo_image* image, double clip_limit, orvo_image* out);

/*
 * Two-dimensional discrete cosine transform of a one-plane image (any depth, computed in
 * float64): `inverse` 1 gives the inverse transform, any other value the forward one. Sizes must
 * be even or 1 (OpenCV's rule; other sizes fail with OpenCV's text). Result: float64 image.
 * Fails with "missing image input", "invalid image input", "DCT requires a single-channel matrix".
 */
ORVO_API int orvo_dct_image(const orvo_image* image, int inverse, orvo_image* out);

/*
 * Non-local-means denoising of a uint8 grey or RGB image. `strength` is the filter strength for
 * lightness, `color_strength` for colour (RGB only, but it must be positive for grey images too);
 * `template_window` and `search_window` are odd window sizes in pixels. Result: uint8 image.
 * Fails with "missing image input", "denoise strength values must be positive",
 * "denoise window sizes must be positive and odd", "invalid image input",
 * "denoise currently supports uint8 images", "denoise supports single-channel or RGB images".
 */
ORVO_API int orvo_denoise_image(const orvo_image* image, double strength, double color_strength,
                                int template_window, int search_window, orvo_image* out);

/*
 * Reconstructs the pixels under `mask` (one plane, any depth, nonzero = damaged; same size as
 * the image) from a neighbourhood of `radius` pixels. `method` 0 Navier-Stokes, 1 Telea. The
 * image is converted to uint8 (saturating) unless it is uint8; grey and RGB images are supported
 * (other plane counts fail with OpenCV's text). Result: uint8 image with the image's planes.
 * Fails with "missing image or mask input", "inpaint method must be 0 or 1",
 * "invalid image input", "mask must be single-channel", "mask size must match source image size".
 */
ORVO_API int orvo_inpaint_image(const orvo_image* image, const orvo_image* mask, double radius, int method,
                                orvo_image* out);

/* (enhancement: end of section) */

/* ======================================================================================== */
/* 2-D operations: Radon and log-polar transforms                                             */
/* ======================================================================================== */

/*
 * Result of orvo_radon_transform: `rows` (n) bins for each of `cols` angles.
 *  - projections: n * cols doubles, column-major: element (b, i), at index i * n + b, is bin b
 *    of the projection at angle i;
 *  - offsets: offset_count (= n) doubles, the signed distance of each bin from the image centre
 *    in pixels: -L, -L + 1, ..., L (whole numbers).
 * Release with orvo_free_radon_result.
 */
typedef struct orvo_radon_result {
    int32_t rows;
    int32_t cols;
    double* projections;
    int32_t offset_count;
    double* offsets;
    char message[ORVO_MESSAGE_SIZE];
} orvo_radon_result;

/*
 * Radon transform (parallel-beam projections) of a rows x cols matrix of doubles, column-major
 * (element (r, c) at index c * rows + r), along `angle_count` angles in degrees (0 projects onto
 * the x axis, columns to the right; angles grow counter-clockwise, y grows upwards). The origin
 * is pixel ((rows - 1) / 2, (cols - 1) / 2) in integer division; with
 * dx = cols - 1 - (cols - 1) / 2, dy = rows - 1 - (rows - 1) / 2 and
 * L = ceil(sqrt(dx^2 + dy^2)) + 1 there are n = 2L + 1 bins. Each pixel is split into four
 * sub-pixels, each giving a quarter of the value to its two nearest bins by linear
 * interpolation, so every projection sums to the sum of the pixels. Zero pixels contribute
 * nothing; NaN pixels make their bins NaN; an angle that is not finite gives a projection of
 * zeros. Cost: angle_count x (number of nonzero pixels).
 * `out` NULL: -1 with nothing written. After a failure the record holds no block, all counts 0.
 * Fails with "missing Radon transform input", "Radon transform dimensions must be positive",
 * "out of memory".
 */
ORVO_API int orvo_radon_transform(const double* pixels, int rows, int cols, const double* angles, int angle_count,
                                  orvo_radon_result* out);

/*
 * Releases a Radon result: frees both blocks, sets them to NULL and rows, cols, offset_count to 0;
 * message is left unchanged. NULL does nothing; may be called twice.
 */
ORVO_API void orvo_free_radon_result(orvo_radon_result* result);

/*
 * Log-polar resampling around the image centre (cols / 2, rows / 2): result columns run along the
 * logarithm of the radius, up to exp(cols / magnitude_scale) pixels; result row i holds the angle
 * 360 * i / rows degrees (measured from the +x axis towards +row); bilinear interpolation. Result pixels whose source
 * lies outside the image are 0. Result: the input's size, planes and depth (float32 stays
 * float32), released with orvo_free_decoded_image.
 * Fails with "missing log-polar image input", "log-polar magnitude scale must be positive",
 * "invalid image input", "out of memory".
 */
ORVO_API int orvo_log_polar(const orvo_image* image, double magnitude_scale, orvo_image* out);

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
