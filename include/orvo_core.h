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

/*
 * Combines two images pixel by pixel with saturating arithmetic. `operation`: 1 sum, 2 difference
 * A - B, 3 product, 4 quotient A / B, 5 absolute difference. The result has image_a's size,
 * planes and depth (integer depths saturate; products and quotients round to nearest; integer
 * division by 0 gives 0); float32 results arrive as float64. Release with orvo_free_decoded_image.
 * Three modes, tried in this order:
 *  - single value: image_b is 1 x 1 x 1 (any depth); its value is applied to every element of
 *    image_a, whatever image_a's size or planes;
 *  - binary mask: operation 3 or 4 and image_b is one-plane uint8 holding only 0 and 255 (of
 *    image_a's size); the mask is scaled to 0 and 1, copied into the colour planes of a 3- or
 *    4-plane image_a (the alpha plane gets 1, so alpha is kept), and multiplies (or divides)
 *    image_a, so pixels are kept or cleared in every depth;
 *  - image pair: same size, planes and depth.
 * Fails with "missing image input", "invalid image input", "unsupported arithmetic operation",
 * "The two input images do not have same image size.",
 * "The two input images do not have same channel number.",
 * "The two input images do not have same type.", "could not convert result image",
 * OpenCV's text (for example a mask against a 2-plane image), "unknown arithmetic failure".
 */
ORVO_API int orvo_binary_arithmetic(const orvo_image* image_a, const orvo_image* image_b, int operation,
                                    orvo_image* out);

/* (arithmetic: end of section) */

/* ======================================================================================== */
/* 2-D operations: geometric transforms                                                       */
/* ======================================================================================== */

/*
 * Matrices and point lists travel as one-plane orvo_image records of any depth (read as doubles).
 * Coordinates are OpenCV's 0-based pixel coordinates: x is the column, y the row. Warps are
 * bilinear; pixels from outside the source are 0. Result images keep the input's planes and
 * depth (float32 arrives as float64) and are released with orvo_free_decoded_image.
 */

/*
 * Warps `image` by an affine matrix into a target_rows x target_cols image. `matrix` is 2 x 3 in
 * OpenCV's orientation (x' = m00 x + m01 y + m02, y' = m10 x + m11 y + m12, source to
 * destination) or its 3 x 2 transpose.
 * Fails with "missing image or affine matrix input", "target image size must be positive",
 * "invalid image input", "affine matrix must be single-channel", "affine matrix must be 2x3",
 * "out of memory", "could not convert affine transform image", OpenCV's text,
 * "unknown affine transform failure".
 */
ORVO_API int orvo_affine_transform_image(const orvo_image* image, const orvo_image* matrix, int target_rows,
                                         int target_cols, orvo_image* out);

/*
 * Warps `image` by a perspective matrix into a target_rows x target_cols image. `matrix` is 3 x 3
 * and always taken as the transpose of OpenCV's matrix: it maps row vectors,
 * [x' y' w'] = [x y 1] * matrix, so its last row holds the translation. A matrix from
 * orvo_get_perspective_transform_matrix must be transposed before it is passed here.
 * Fails with "missing image or perspective matrix input", "target image size must be positive",
 * "invalid image input", "perspective matrix must be 3x3", "out of memory",
 * "could not convert perspective transform image", OpenCV's text,
 * "unknown perspective transform failure".
 */
ORVO_API int orvo_perspective_transform_image(const orvo_image* image, const orvo_image* matrix, int target_rows,
                                              int target_cols, orvo_image* out);

/*
 * The affine matrix that maps three source points onto three target points. Each list is 3 x 2,
 * one point per row (column 0 x, column 1 y; coordinates are rounded to single precision). The
 * result is a float64 one-plane 2 x 3 image in OpenCV's orientation (not transposed).
 * Fails with "missing source or target points", "invalid image input",
 * "affine transform points must be 3x2 matrices", "could not convert affine transform matrix",
 * OpenCV's text, "unknown affine matrix failure".
 */
ORVO_API int orvo_get_affine_transform_matrix(const orvo_image* source_points, const orvo_image* target_points,
                                              orvo_image* out);

/*
 * The perspective matrix that maps four source points onto four target points (lists 4 x 2, as
 * above). The result is a float64 one-plane 3 x 3 image in OpenCV's orientation, i.e. the
 * transpose of what orvo_perspective_transform_image expects.
 * Fails with "missing source or target points", "invalid image input",
 * "perspective transform points must be 4x2 matrices",
 * "could not convert perspective transform matrix", OpenCV's text,
 * "unknown perspective matrix failure".
 */
ORVO_API int orvo_get_perspective_transform_matrix(const orvo_image* source_points, const orvo_image* target_points,
                                                   orvo_image* out);

/*
 * One Gaussian pyramid step with reflect-101 borders. direction 0 halves the image to
 * ((rows + 1) / 2) x ((cols + 1) / 2); direction 1 doubles it.
 * Fails with "missing image input", "invalid image input", "unsupported pyramid direction",
 * "could not convert pyramid image", OpenCV's text, "unknown pyramid failure".
 */
ORVO_API int orvo_pyramid_image(const orvo_image* image, int direction, orvo_image* out);

/*
 * Resizes to target_rows x target_cols. interpolation: 0 nearest, 1 bilinear, 2 bicubic,
 * 3 area, 4 Lanczos over 8 x 8.
 * Fails with "missing image input", "target image size must be positive",
 * "unsupported interpolation method", "invalid image input", "out of memory",
 * "could not convert resized image", OpenCV's text, "unknown resize failure".
 */
ORVO_API int orvo_resize_image(const orvo_image* image, int target_rows, int target_cols, int interpolation,
                               orvo_image* out);

/*
 * Rotates about the centre (cols / 2, rows / 2) by `angle` degrees, positive counter-clockwise
 * on the screen. crop 1 keeps the input size (corners leaving the frame are cut); any other
 * value enlarges the frame to the integer bounding rectangle of the rotated image and centres
 * the image in it (that rectangle counts both edge pixels: angle 0 gives (rows + 1) x
 * (cols + 1), shifted by half a pixel; 90 degrees on 100 x 200 gives 201 x 101).
 * Fails with "missing image input", "invalid image input", "could not convert rotated image",
 * OpenCV's text, "unknown rotate failure".
 */
ORVO_API int orvo_rotate_image(const orvo_image* image, double angle, int crop, orvo_image* out);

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

/*
 * Builds a one-plane uint8 structuring element of element_rows x element_cols holding 0 and 1,
 * anchored at its centre. shape: 0 rectangle, 1 cross, 2 ellipse, 3 diamond (with r = rows / 2
 * and c = cols / 2, row i holds columns c - d .. c + d with d = r - |i - r|, cut at the edges;
 * 1 x 1 is a single 1). Release with orvo_free_decoded_image.
 * Fails with "structuring element size must be positive", "unsupported structuring element shape",
 * "out of memory", "could not create structuring element", "unknown morphology element failure".
 */
ORVO_API int orvo_create_structuring_element(int shape, int element_rows, int element_cols, orvo_image* out);

/*
 * Grey-level morphology with a caller's structuring element (one plane, any depth; nonzero
 * elements belong to it). operation: 0 erosion, 1 dilation, any other value is OpenCV's
 * compound operation code (2 opening, 3 closing, 4 gradient, 5 top hat, 6 black hat,
 * 7 hit-or-miss on a one-plane uint8 image, whose element holds 1 for foreground, -1 for
 * background (a signed depth) and 0 for either), unknown codes fail with OpenCV's text. anchor_row / anchor_col are 0-based
 * element coordinates; -1, -1 is the centre. border_type is OpenCV's border mode (0 constant,
 * 1 replicate, 2 reflect, 4 reflect-101, ...), passed unchecked. default_border_value nonzero makes
 * the border neutral for erosion and dilation; 0 uses border_value for constant borders.
 * Multi-plane images are processed plane by plane; the result keeps the input's size, planes and
 * depth (float32 arrives as float64). Release with orvo_free_decoded_image.
 * Fails with "missing image or structuring element input", "iterations must be greater than zero",
 * "invalid image input", "structuring element must be a 2D matrix",
 * "could not convert morphology result", OpenCV's text, "unknown morphology failure".
 */
ORVO_API int orvo_morphology_image(const orvo_image* image, const orvo_image* element, int operation, int iterations,
                                   int anchor_row, int anchor_col, int border_type, int default_border_value,
                                   double border_value, orvo_image* out);

/*
 * Skeletonises a one-plane image: elements above 0 are foreground (0 and negative values are
 * background). method: 0 Zhang-Suen, 1 Guo-Hall. Returns one-plane uint8 holding 0 and 255.
 * Release with orvo_free_decoded_image.
 * Fails with "missing image input", "unsupported thinning method", "invalid image input",
 * "thinning expects a single channel image", "could not convert thinning result",
 * OpenCV's text, "unknown thinning failure".
 */
ORVO_API int orvo_thin_image(const orvo_image* image, int method, orvo_image* out);

/* (morphology: end of section) */

/* ======================================================================================== */
/* 2-D operations: colour conversion and edges                                                */
/* ======================================================================================== */

/*
 * Converts between colour spaces. code (input planes -> result planes):
 *   0 RGB -> grey           1 RGB -> L*a*b*          2 B, G, R planes -> L*a*b*
 *   3 RGB -> HSV            4 HSV -> RGB             5 RGB -> YCrCb        6 YCrCb -> RGB
 *   7 L*a*b* -> RGB         8 grey -> RGB            9 RGB -> HLS         10 HLS -> RGB
 *  11 RGB -> XYZ           12 XYZ -> RGB            13 RGB -> L*u*v*      14 L*u*v* -> RGB
 *  15 RGB -> YUV           16 YUV -> RGB
 * Planes of other colour spaces keep their order both ways (plane 0 is H, L, Y, ...). Code 8
 * takes one plane, every other code three. Depths are those OpenCV's conversion accepts
 * (uint8, uint16, float32; float64 is converted to float32 first), with OpenCV's value ranges
 * (for uint8 HSV, H is 0..180); float32 results arrive as float64. Release with
 * orvo_free_decoded_image.
 * Fails with "missing image input", "unsupported color conversion", "invalid image input",
 * "color conversion requires a single-channel image", "color conversion requires a 3-channel image",
 * "could not convert color result", OpenCV's text, "unknown color conversion failure".
 */
ORVO_API int orvo_convert_color_image(const orvo_image* image, int code, orvo_image* out);

/*
 * Canny edges of a one-plane image (any depth, converted to uint8 first with rounding and
 * saturation) with the L1 gradient norm. aperture: 3, 5 or 7 (1 passes the library's check and
 * is refused by OpenCV). Returns one-plane uint8 holding 0 and 255; release with
 * orvo_free_decoded_image.
 * Fails with "missing image input", "invalid image input", "canny requires a single-channel image",
 * "canny aperture must be 1, 3, 5, or 7", "could not convert canny result", OpenCV's text,
 * "unknown canny failure".
 */
ORVO_API int orvo_canny_image(const orvo_image* image, double low_threshold, double high_threshold, int aperture,
                              orvo_image* out);

/*
 * Sobel derivative (3 x 3, reflect-101 borders) of order order_x along columns and order_y along
 * rows, of a one-plane image, scaled to span exactly [0, 1] (all zeros when the derivative is
 * constant). Returns float64; release with orvo_free_decoded_image. Invalid orders fail with
 * OpenCV's text.
 * Fails with "missing image input", "invalid image input", "sobel requires a single-channel image",
 * "could not convert sobel result", OpenCV's text, "unknown sobel failure".
 */
ORVO_API int orvo_sobel_image(const orvo_image* image, int order_x, int order_y, orvo_image* out);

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
