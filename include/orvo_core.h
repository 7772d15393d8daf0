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

/*
 * Each operation returns two images; both pointers must be non-NULL (else -1 at once, nothing
 * written). Failure texts go into the first result's message unless stated otherwise; after a
 * failure neither result holds a block. Release both with orvo_free_decoded_image. Results keep
 * the depth stated (float64 stays float64, uint8 stays uint8).
 */

/*
 * GrabCut foreground extraction initialised from a rectangle.
 * image: 8-bit, 3 planes (RGB) or 4 (RGBA; alpha is dropped).
 * rect: four doubles x (first column), y (first row), width, height, 0-based; each is rounded to
 *   the nearest integer (halves away from zero), then the rectangle is clipped to the image and
 *   must keep at least 2 pixels in each direction.
 * iterations: GrabCut iterations, > 0.
 * mask_out: rows x cols, 1 plane, uint8: 1 for foreground and probable foreground, 0 elsewhere.
 * segmented_out: rows x cols x 3, uint8 RGB: the image where the mask is 1, 0 elsewhere.
 * Draws from OpenCV's global random generator. Fails with
 * "grabcut requires an image, rectangle, and positive iteration count", "invalid image input",
 * "grabcut requires an 8-bit RGB image",
 * "grabcut rectangle must overlap the image with at least 2 pixels in each direction" (also for
 * a NaN value), "could not convert grabcut output", "out of memory", OpenCV's text.
 */
ORVO_API int orvo_grabcut_image(const orvo_image* image, const double* rect, int iterations, orvo_image* mask_out,
                                orvo_image* segmented_out);

/*
 * k-means clustering of the pixels' values (any depth, 1 to 4 planes, compared as float32):
 * k-means++ seeding from OpenCV's global random generator, best of 3 attempts, each stopping
 * after 100 iterations or a centre shift below 0.1.
 * labels_out: rows x cols, 1 plane, float64: the cluster number 1 ... clusters of every pixel.
 * centers_out: clusters rows x C columns (C = planes of the image), 1 plane, float64, one
 *   centre per row. Its columns are in OpenCV channel order: for 3 and 4 planes column 0 is
 *   blue, column 1 green, column 2 red, column 3 alpha; for 1
 *   and 2 planes they follow the planes.
 * Fails with "k-means requires an image and at least two clusters", "invalid image input",
 * "unsupported image channel count", "image too large for k-means" (more than 2^31 - 1
 * pixels), "could not convert k-means output", "out of memory", OpenCV's text (for example
 * more clusters than pixels).
 */
ORVO_API int orvo_kmeans_image(const orvo_image* image, int clusters, orvo_image* labels_out, orvo_image* centers_out);

/*
 * SLICO superpixels of an 8-bit image with 1 (grey) or 3 (RGB) planes.
 * region_size: average superpixel edge in pixels, >= 2; ruler: smoothness, > 0;
 * iterations: >= 1.
 * labels_out: rows x cols, 1 plane, float64: superpixel numbers starting at 0.
 * contour_out: rows x cols, 1 plane, uint8: thin boundary mask (non-zero on boundaries).
 * Fails with "superpixels require positive region size, ruler, and iteration count",
 * "invalid image input", "superpixels require an 8-bit grayscale or RGB image",
 * "could not convert superpixel output", "out of memory", OpenCV's text.
 */
ORVO_API int orvo_superpixels_image(const orvo_image* image, int region_size, double ruler, int iterations,
                                    orvo_image* labels_out, orvo_image* contour_out);

/*
 * Marker-based watershed of an 8-bit RGB image (exactly 3 planes).
 * markers: 1 plane of the image's size, any depth, converted to int32 with rounding and
 *   saturation; positive values are seeds, 0 is unknown.
 * object_count: >= 0; markers 1 ... object_count are coloured.
 * color_out: rows x cols x 3, uint8 RGB: every pixel flooded by marker m (1 <= m <=
 *   object_count) gets colour m of a fixed table (the same on every call; the first three are
 *   (58, 7, 223), (183, 45, 62), (76, 143, 80) as R, G, B); boundaries, 0 and larger markers
 *   stay black.
 * markers_out: rows x cols, 1 plane, int32: the markers after flooding, -1 on boundaries.
 * Sets OpenCV to one thread with optimised paths off. Fails with "missing watershed input",
 * "object count must be non-negative", "invalid image input",
 * "watershed requires an 8-bit RGB image",
 * "watershed markers must be a single-channel image with the same size as the source",
 * "could not convert watershed color output", "out of memory", OpenCV's text,
 * "unknown watershed failure"; except that "could not convert watershed marker output" goes
 * into markers_out's own message.
 */
ORVO_API int orvo_watershed_image(const orvo_image* image, const orvo_image* markers, int object_count,
                                  orvo_image* color_out, orvo_image* markers_out);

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

/*
 * A list of variable-length point sequences (contours, hull points, hull indices, convexity
 * defects). All coordinates and positions in it are 1-based.
 *  - contour_count: number of entries.
 *  - dims: values per point: 2 for contours and hull points (x = 1-based column, y = 1-based
 *    row), 1 for hull indices, 4 for convexity defects.
 *  - point_counts: contour_count values, the number of points of each entry.
 *  - coords: all values of all entries, entry after entry. Entry i starts at offset
 *    dims * (point_counts[0] + ... + point_counts[i - 1]); an entry of n points is an
 *    n-by-dims column-major block (the n values of the first column, then the n values of the
 *    second, ...). coords holds dims * (sum of point_counts) doubles, never fewer than one: an
 *    empty list still owns one zeroed double.
 * As a result, both arrays are heap blocks released with orvo_free_contour_list. As an input,
 * the list is the caller's and must keep these invariants (each count >= 0, coords long
 * enough); a list returned by the library always does.
 */
typedef struct orvo_contour_list {
    int32_t contour_count;
    int32_t dims;
    int32_t* point_counts;
    double* coords;
    char message[ORVO_MESSAGE_SIZE];
} orvo_contour_list;

/*
 * Releases a contour list: frees point_counts and coords, sets both to NULL and contour_count
 * and dims to 0; message is left unchanged. NULL does nothing; a second call is harmless.
 */
ORVO_API void orvo_free_contour_list(orvo_contour_list* list);

/*
 * Outlines of the non-zero pixels of a one-plane image of any depth (NaN counts as non-zero),
 * as a list with dims 2 of 1-based (x, y) points, in the order OpenCV finds them.
 * mode: retrieval mode passed to OpenCV unchecked: 0 external, 1 list, 2 two-level (ccomp),
 *   3 tree, 4 flood fill (flood fill needs a 32-bit integer image and fails on the binary mask
 *   this function builds, with OpenCV's text).
 * method: approximation passed unchecked: 1 none (every boundary pixel), 2 simple (segment
 *   ends), 3 and 4 Teh-Chin (L1, k-cos).
 * out: result list, released with orvo_free_contour_list.
 * Fails with "missing contour image input", "invalid image input",
 * "contour detection requires a single-channel image", "out of memory", OpenCV's text for a
 * mode or method it refuses, or "unknown contour detection failure".
 */
ORVO_API int orvo_find_contours(const orvo_image* image, int mode, int method, orvo_contour_list* out);

/* (contours: end of section) */

/* ======================================================================================== */
/* Shape measures                                                                             */
/* ======================================================================================== */

/*
 * Input lists are read as contours only when dims is 2, contour_count is positive and both
 * arrays are set; any other list reads as no contours. Point values are truncated toward zero
 * and shifted to OpenCV's 0-based pixel coordinates. None of these functions changes OpenCV's
 * thread or optimisation settings except orvo_bounding_rect.
 */

/*
 * Perimeter of each contour (closed != 0 adds the segment from the last point back to the
 * first), in pixels.
 * out: rows = number of contours read, cols = 1, value i for contour i; the block holds at least
 *   one double (no contours: rows 0 and one zeroed double). Release with orvo_free_double_matrix.
 * Fails with "missing contour list input", "out of memory", OpenCV's text, or
 * "unknown arc length failure".
 */
ORVO_API int orvo_arc_length(const orvo_contour_list* contours, int closed, orvo_matrix* out);

/*
 * Area enclosed by each contour, in square pixels; with oriented != 0 the area is signed by the
 * orientation of the point order (OpenCV's sign convention). Result as for orvo_arc_length.
 * Fails with "missing contour list input", "out of memory", OpenCV's text, or
 * "unknown contour area failure".
 */
ORVO_API int orvo_contour_area(const orvo_contour_list* contours, int oriented, orvo_matrix* out);

/*
 * Convex hull of each contour, one entry per input contour. clockwise != 0 orders the hull
 * clockwise, 0 counter-clockwise, both as seen with the y axis pointing up (OpenCV's
 * convention; on screen, with rows going down, the turn is the other way). return_indices 0: out has dims 2 and holds hull
 * points as 1-based (x, y); otherwise out has dims 1 and holds 1-based positions in the
 * contour's point sequence. Release with orvo_free_contour_list.
 * The input is refused with "invalid contour list" when it is NULL, its count is negative, or a
 * positive count does not read as that many contours (for example dims other than 2); a list of
 * count 0 gives an empty result. Also fails with "out of memory", OpenCV's text, or
 * "unknown convex hull failure".
 */
ORVO_API int orvo_convex_hull(const orvo_contour_list* contours, int clockwise, int return_indices,
                              orvo_contour_list* out);

/*
 * Convexity defects of each contour against its hull indices (a dims-1 list such as
 * orvo_convex_hull returns with return_indices set; values are 1-based positions, truncated).
 * out has dims 4 and one entry per contour; each defect row holds the 1-based positions of its
 * start point, end point and deepest point, then OpenCV's fixed-point depth (distance of the
 * deepest point from the hull times 256, an integer). Entries whose contour or hull has fewer
 * than 3 points have no defects. Release with orvo_free_contour_list.
 * Fails with "contour and hull-index lists must have the same number of entries" (also for a
 * NULL list or a hull list that does not have dims 1), "out of memory", OpenCV's text (for
 * example for indices outside the contour), or "unknown convexity defects failure".
 */
ORVO_API int orvo_convexity_defects(const orvo_contour_list* contours, const orvo_contour_list* hull_indices,
                                    orvo_contour_list* out);

/*
 * Up-right bounding rectangle: of the non-zero pixels of a one-plane uint8 image, or of the
 * points of a one-row or one-column two-plane int32 or float32 image (plane 0 x, plane 1 y).
 * rect: four doubles written as x, y (0-based column and row of the top-left corner), width,
 *   height; all 0 after a failure. NULL makes the call return -1 at once.
 * error_text, message_capacity: failure text, written only on failure when error_text is not
 *   NULL and message_capacity > 0 (cut to message_capacity - 1 characters); left untouched on
 *   success.
 * Fails with "missing bounding rectangle image input", "invalid image input", OpenCV's text for
 * other image types, or "unknown bounding rectangle failure".
 */
ORVO_API int orvo_bounding_rect(const orvo_image* image, double* rect, char* error_text, int message_capacity);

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

/*
 * Fuses several low-resolution frames of one scene into one image enlarged by `scale`:
 * bilateral-total-variation super-resolution with an L1 data term.
 *
 * Every frame is registered against the first one (the reference) by one tracked corner in the
 * middle 70 % of the frame; each frame's imaging model is its shift followed by the mean of
 * scale x scale blocks. The estimate starts as the bilinear enlargement of the reference and is
 * refined by `iterations` steepest-descent steps. Frames moved right or down against the
 * reference shift the result's content right or down by the largest such move.
 *
 *  frames      the frames (caller's, not modified), all of the reference's size: 1 (grey),
 *              3 (R, G, B) or 4 (R, G, B, A; alpha ignored) planes of any depth; values other
 *              than uint8 are rounded and saturated to 0..255, not rescaled. The first image
 *              is the reference. Must not be NULL.
 *  scale       enlargement factor, >= 1.
 *  iterations  number of descent steps, >= 0 (0 gives the bilinear enlargement of the
 *              reference, moved as said above).
 *  step        gradient step size (the usual choice is about 1.3).
 *  lambda      weight of the BTV term (about 0.03); <= 0 switches the term off.
 *  alpha       decay of the BTV weights over the 7 x 7 window: offset (m, l) is weighted
 *              alpha^(|m| + |l|) (about 0.7).
 *  out         result: rows = scale * H, cols = scale * W, 3 planes R, G, B, depth 0 (uint8);
 *              release with orvo_free_decoded_image.
 *
 * Returns 0, or -1 with out->message:
 *  "super-resolution scale factor must be positive and iterations must be non-negative",
 *  "missing super-resolution image list" (frames NULL, count <= 0 or images NULL),
 *  "invalid image input" (the first frame record that fails the record checks),
 *  "super-resolution requires one-, three-, or four-channel images",
 *  "invalid super-resolution image input" (the enlarged reference is empty),
 *  "out of memory", OpenCV's own text (for example a frame whose size differs from the
 *  reference's), or "unknown super-resolution failure".
 * Does not change OpenCV's thread or optimisation settings.
 */
ORVO_API int orvo_superres_btv(const orvo_image_list* frames, int scale, int iterations, float step, float lambda,
                               float alpha, orvo_image* out);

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
