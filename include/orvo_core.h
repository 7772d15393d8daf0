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

/*
 * Tracker type codes of orvo_tracker_init.
 */
#define ORVO_TRACKER_CSRT 1
#define ORVO_TRACKER_KCF 2
#define ORVO_TRACKER_BOOSTING 3
#define ORVO_TRACKER_MIL 4
#define ORVO_TRACKER_TLD 5
#define ORVO_TRACKER_MEDIANFLOW 6
#define ORVO_TRACKER_MOSSE 7

/*
 * Creates a tracker of `tracker_type` (1 to 7, above) on `image` and the box `bbox` and keeps it
 * in one of three process-wide slots.
 *  bbox:   4 doubles x (left column), y (top row), width, height, 0-based pixels; each is
 *          rounded half away from zero.
 *  handle: receives the tracker handle 1 to 3 on success, -1 on failure.
 * Images of any depth are saturated to 8 bits; RGBA is tracked as RGB.
 * Returns 0 or -1 with the text in error_text (written only on failure, only when
 * message_capacity > 0): "missing tracker initialization input", "invalid image input",
 * "tracker requires a one-, three-, or four-channel image", "too many trackers loaded",
 * "unsupported tracker type", "tracker bounding box must have positive width and height", or
 * OpenCV's own text. Slots are freed only by orvo_tracker_unload_all. One thread at a time.
 */
ORVO_API int orvo_tracker_init(const orvo_image* image, const double* bbox, int tracker_type, int* handle,
                               char* error_text, int message_capacity);

/*
 * Feeds the next image to the tracker of `handle` (1 to 3) and returns the box it reports as a
 * 4 x 1 matrix x, y, width, height (0-based pixels), also when the tracker has lost the target.
 * Release with orvo_free_double_matrix or orvo_free_rect_matrix.
 * Fails with "missing tracker update image input", "could not load tracker", the image texts of
 * orvo_tracker_init, "out of memory" or OpenCV's own text.
 */
ORVO_API int orvo_tracker_update(int handle, const orvo_image* image, orvo_matrix* out);

/* Discards every tracker; handles 1 to 3 become free again. */
ORVO_API void orvo_tracker_unload_all(void);

/* (trackers: end of section) */

/* ======================================================================================== */
/* Cascade object detection                                                                   */
/* ======================================================================================== */

/*
 * Runs the cascade classifier in `cascade_file` (loaded on every call) over the image, turned to
 * 8-bit grey, and returns one column per detected object in a 4 x n matrix: x, y, width, height
 * in 0-based pixels (data[4i] .. data[4i + 3]). With no detection: rows 4, cols 0, data NULL.
 *  min_size, max_size: 2 doubles each, width then height, rounded; a value <= 0 means no limit.
 *  scale_factor, min_neighbors: passed to the classifier unchecked.
 * Release with orvo_free_rect_matrix (or orvo_free_double_matrix).
 * Fails with "missing object detection input", "invalid image input",
 * "object detection requires a one-, three-, or four-channel image",
 * "could not load cascade classifier", "out of memory" or OpenCV's own text.
 */
ORVO_API int orvo_detect_objects(const orvo_image* image, const char* cascade_file, double scale_factor,
                                 int min_neighbors, const double* min_size, const double* max_size, orvo_matrix* out);

/*
 * Releases a rectangle matrix: frees data, sets it to NULL, rows and cols to 0 and empties the
 * message. NULL does nothing; a second call is harmless.
 */
ORVO_API void orvo_free_rect_matrix(orvo_matrix* m);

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
