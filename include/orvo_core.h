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

/*
 * Numbers the connected components of the set voxels (value != 0; NaN counts as set) under
 * the 6-, 18- or 26-neighbourhood `connectivity`. Result: float64 volume of the input's
 * extents, 0.0 for unset voxels and 1.0, 2.0, ... for the components, numbered by their lowest
 * linear position (i fastest, then j, then k). *label_count receives the number of components
 * (0 after any failure).
 * out == NULL or label_count == NULL: returns -1 and writes nothing.
 * The input may have any depth code 0..6 and is never modified; `out` is caller-allocated and is
 * zeroed first. On success it holds a new block owned by the caller (release with
 * orvo_free_volume). Returns 0, or -1 with the text in out->message and no block owned:
 * "invalid 3-D volume input" (NULL volume, NULL data, an extent <= 0, unsupported depth, or a
 * byte_count other than rows * cols * slices * element size), "connectivity must be 6, 18, or 26",
 * "out of memory".
 */
ORVO_API int orvo_label_volume(const orvo_volume* volume, int connectivity, orvo_volume* out, int* label_count);

/*
 * Fills the cavities of the set voxels: background regions that no background path under
 * `connectivity` (6, 18 or 26, the connectivity of the background) joins to a voxel on the
 * border of the volume. Result: uint8 volume, 1 for set voxels and filled cavities, 0
 * elsewhere. A volume of a single slice (or row, or column) has no cavity.
 * The input may have any depth code 0..6 and is never modified; `out` is caller-allocated and is
 * zeroed first. On success it holds a new block owned by the caller (release with
 * orvo_free_volume). Returns 0, or -1 with the text in out->message and no block owned:
 * "invalid 3-D volume input" (NULL volume, NULL data, an extent <= 0, unsupported depth, or a
 * byte_count other than rows * cols * slices * element size), "connectivity must be 6, 18, or 26",
 * "out of memory".
 */
ORVO_API int orvo_fill_volume(const orvo_volume* volume, int connectivity, orvo_volume* out);

/*
 * The perimeter of the set voxels: a set voxel is on it when one of its neighbours under
 * `connectivity` (6, 18 or 26) is unset or lies outside the volume. Result: uint8 0/1 volume.
 * The input may have any depth code 0..6 and is never modified; `out` is caller-allocated and is
 * zeroed first. On success it holds a new block owned by the caller (release with
 * orvo_free_volume). Returns 0, or -1 with the text in out->message and no block owned:
 * "invalid 3-D volume input" (NULL volume, NULL data, an extent <= 0, unsupported depth, or a
 * byte_count other than rows * cols * slices * element size), "connectivity must be 6, 18, or 26",
 * "out of memory".
 */
ORVO_API int orvo_perimeter_volume(const orvo_volume* volume, int connectivity, orvo_volume* out);

/* (volume labelling: end of section) */

/* ======================================================================================== */
/* Volumes: filters                                                                           */
/* ======================================================================================== */

/*
 * Mean over a box window. `window` points to three sizes along i (rows), j (cols) and k
 * (slices); each spans 2 * (size / 2) + 1 voxels centred on the voxel (an even size 2m acts as
 * 2m + 1), clipped to the volume: near the border the mean is over the voxels inside only.
 * Result: float64 volume of the input's extents.
 * The input may have any depth code 0..6 and is never modified; `out` is caller-allocated and is
 * zeroed first. On success it holds a new block owned by the caller (release with
 * orvo_free_volume). Returns 0, or -1 with the text in out->message and no block owned:
 * "invalid 3-D volume input" (NULL volume, NULL data, an extent <= 0, unsupported depth, or a
 * byte_count other than rows * cols * slices * element size); window NULL ->
 * "invalid 3-D volume input"; a size <= 0 -> "window dimensions must be positive";
 * "out of memory".
 */
ORVO_API int orvo_box_filter_volume(const orvo_volume* volume, const int* window, orvo_volume* out);

/*
 * Separable Gaussian of standard deviation `sigma` (voxels), the same along all three axes:
 * 2r + 1 normalised taps with r = ceil(3 * sigma) (at least 1), edge voxels repeated beyond the
 * border. Result: float64 volume of the input's extents.
 * The input may have any depth code 0..6 and is never modified; `out` is caller-allocated and is
 * zeroed first. On success it holds a new block owned by the caller (release with
 * orvo_free_volume). Returns 0, or -1 with the text in out->message and no block owned:
 * "invalid 3-D volume input" (NULL volume, NULL data, an extent <= 0, unsupported depth, or a
 * byte_count other than rows * cols * slices * element size); "sigma must be a
 * positive finite scalar" (sigma <= 0, NaN or infinite); "sigma is too large for a 3-D Gaussian
 * kernel" (r beyond 2147483647); "out of memory".
 */
ORVO_API int orvo_gaussian_filter_volume(const orvo_volume* volume, double sigma, orvo_volume* out);

/*
 * Median over a box window of odd sizes window[0..2] along i, j, k, clipped to the volume. Where
 * the clipped window holds an even number of voxels the result is the mean of the two middle
 * values. A window holding NaN gives no fixed value. Result: float64 volume.
 * The input may have any depth code 0..6 and is never modified; `out` is caller-allocated and is
 * zeroed first. On success it holds a new block owned by the caller (release with
 * orvo_free_volume). Returns 0, or -1 with the text in out->message and no block owned:
 * "invalid 3-D volume input" (NULL volume, NULL data, an extent <= 0, unsupported depth, or a
 * byte_count other than rows * cols * slices * element size); window NULL ->
 * "invalid 3-D volume input"; a size < 1 or even -> "window dimensions must be positive odd
 * integers"; "out of memory".
 */
ORVO_API int orvo_median_filter_volume(const orvo_volume* volume, const int* window, orvo_volume* out);

/* (volume filters: end of section) */

/* ======================================================================================== */
/* Volumes: morphology, area opening, regional maxima                                         */
/* ======================================================================================== */

/*
 * Binary morphology of the set voxels (value != 0) with the 6-, 18- or 26-neighbourhood (plus
 * the voxel itself) as structuring element. `operation`: 0 erosion, 1 dilation, 2 opening
 * (`iterations` erosions, then as many dilations), 3 closing (dilations, then erosions);
 * `iterations` >= 1 passes each. Voxels outside the volume count as unset, so erosion removes
 * set voxels on the faces of the volume. Result: uint8 0/1 volume.
 * The input may have any depth code 0..6 and is never modified; `out` is caller-allocated and is
 * zeroed first. On success it holds a new block owned by the caller (release with
 * orvo_free_volume). Returns 0, or -1 with the text in out->message and no block owned:
 * "invalid 3-D volume input" (NULL volume, NULL data, an extent <= 0, unsupported depth, or a
 * byte_count other than rows * cols * slices * element size); then, in this order,
 * "connectivity must be 6, 18, or 26", "iterations must be positive", "unsupported 3-D
 * morphology operation" (operation outside 0..3); "out of memory".
 */
ORVO_API int orvo_binary_morphology_volume(const orvo_volume* volume, int operation, int iterations, int connectivity,
                                           orvo_volume* out);

/*
 * Area opening: keeps the connected components (under `connectivity`) of the set voxels that
 * have at least `min_size` voxels. Result: uint8 0/1 volume.
 * The input may have any depth code 0..6 and is never modified; `out` is caller-allocated and is
 * zeroed first. On success it holds a new block owned by the caller (release with
 * orvo_free_volume). Returns 0, or -1 with the text in out->message and no block owned:
 * "invalid 3-D volume input" (NULL volume, NULL data, an extent <= 0, unsupported depth, or a
 * byte_count other than rows * cols * slices * element size); then, in this order,
 * "minimum size must be positive" (min_size < 1), "connectivity must be 6, 18, or 26";
 * "out of memory".
 */
ORVO_API int orvo_area_open_volume(const orvo_volume* volume, int min_size, int connectivity, orvo_volume* out);

/*
 * Regional maxima: marks every plateau (a connected set under `connectivity` of voxels with
 * exactly equal values) that no neighbouring voxel exceeds. Voxels outside the volume are
 * ignored; NaN voxels are never marked and neither extend nor disqualify a plateau. A constant
 * volume is one plateau and comes back all 1. Result: uint8 0/1 volume.
 * The input may have any depth code 0..6 and is never modified; `out` is caller-allocated and is
 * zeroed first. On success it holds a new block owned by the caller (release with
 * orvo_free_volume). Returns 0, or -1 with the text in out->message and no block owned:
 * "invalid 3-D volume input" (NULL volume, NULL data, an extent <= 0, unsupported depth, or a
 * byte_count other than rows * cols * slices * element size), "connectivity must be 6, 18, or 26",
 * "out of memory".
 */
ORVO_API int orvo_regional_max_volume(const orvo_volume* volume, int connectivity, orvo_volume* out);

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
