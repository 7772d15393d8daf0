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

/* (BTV super-resolution: end of section) */

/* ======================================================================================== */
/* Video files and cameras                                                                    */
/* ======================================================================================== */

/*
 * Two process-wide tables of 32 slots each hold open video files (readers and writers share one
 * table) and open cameras (the other table). Handles are 1-based (1 to 32); video handle 1 and
 * camera handle 1 are different objects. Every open takes the lowest free slot; a closed handle's
 * number is handed out again by the next open of the same table; a failed open leaves the slot
 * free. Whatever is still open when the library is unloaded is closed then. The tables are not
 * synchronised: calls that touch one table must come from one thread at a time.
 *
 * Functions that take (error_text, message_capacity) write the failure text there only when a
 * call fails, error_text is not NULL and message_capacity > 0 (at most message_capacity - 1
 * characters, then a 0); the buffer is not cleared on success. They return 0 or -1.
 * Every handle function fails first with "video handle is out of range" (or "camera handle is out
 * of range") for a handle outside 1 to 32. OpenCV's own error texts are reported as they stand.
 * property_id is an OpenCV capture property number passed unchanged (for example 1 position in
 * frames, 3 frame width, 4 frame height, 5 frames per second, 7 frame count).
 */

/* Result of orvo_avi_info. */
typedef struct orvo_video_info {
    double frame_count; /* as the back end reports it; may be 0 or an estimate */
    double width;       /* pixels */
    double height;      /* pixels */
    double fps;         /* frames per second */
    char message[ORVO_MESSAGE_SIZE];
} orvo_video_info;

/*
 * Result of orvo_avi_list_opened and orvo_cam_list_opened: handles[0 .. count - 1] are the
 * handles in use in increasing order (as doubles); the other entries are 0. Owns no block.
 */
typedef struct orvo_handle_list {
    int32_t count;
    double handles[32];
    char message[ORVO_MESSAGE_SIZE];
} orvo_handle_list;

/*
 * Opens a video file for reading (any format OpenCV's video back ends read). The name is handed
 * to the back ends as it is, so names they take for something else are opened as such: URLs,
 * image sequences such as "frame_%03d.png", GStreamer pipeline descriptions.
 * handle: receives the video handle, -1 on failure.
 * Texts: "missing video filename" (filename or handle NULL), "too many video files opened",
 * "cannot open video file".
 */
ORVO_API int orvo_avi_open(const char* filename, int* handle, char* error_text, int message_capacity);

/*
 * Creates a video file for writing colour frames of width x height pixels at fps frames per
 * second with the codec `fourcc` (as cv::VideoWriter::fourcc encodes four characters, for example
 * 'M','J','P','G' in an .avi); the name is handed to the back ends as it is.
 * handle: receives the video handle, -1 on failure.
 * Texts: "invalid video writer input" (NULL filename or handle, width, height or fps <= 0; no
 * slot is taken), "too many video files opened", "cannot create video file or codec is not
 * supported".
 */
ORVO_API int orvo_avi_create(const char* filename, int width, int height, int fps, int fourcc, int* handle,
                             char* error_text, int message_capacity);

/*
 * orvo_avi_create with the codec as text: the first four characters of fourcc_text are the code
 * (the rest is ignored). A NULL or shorter text fails with "fourcc must contain at least four
 * characters" and leaves *handle untouched; otherwise as orvo_avi_create.
 */
ORVO_API int orvo_avi_create_fourcc(const char* filename, int width, int height, int fps, const char* fourcc_text,
                                    int* handle, char* error_text, int message_capacity);

/*
 * Appends one frame to the writer `handle`. The frame must be uint8 with 1 (grey), 3 (R, G, B)
 * or 4 (R, G, B, A; alpha dropped) planes; it is written in colour and resized (bilinear) to the
 * writer's size when its own size differs. Texts: "the opened file is not for writing",
 * "missing video frame input", "invalid image input", "the input image must be UINT8",
 * "video frame must be one-, three-, or four-channel".
 */
ORVO_API int orvo_avi_add_frame(int handle, const orvo_image* frame, char* error_text, int message_capacity);

/*
 * Reads one frame of the reader `handle` into `out`. seek != 0: frame `frame_index` (1-based)
 * is sought first; seek 0: the next frame is read and frame_index is ignored. The frame keeps
 * the depth and plane count the back end decodes (usually uint8 R, G, B). Release with
 * orvo_free_decoded_image. Texts in out->message: "the opened file is for writing", "the video
 * file is not opened", "the frame index should be >= 1", "the frame index is greater than the
 * frame count" (only checked when the frame count is known), "cannot read frame",
 * "out of memory".
 */
ORVO_API int orvo_avi_read_frame(int handle, int frame_index, int seek, orvo_image* out);

/*
 * Seeks the reader `handle` to frame `frame_index` (1-based), reads it and writes it to the image
 * file `filename` (format from its extension) as decoded. Texts: "missing output filename",
 * "the frame index should be >= 1", "the video file is not opened for reading", "the frame index
 * is greater than the frame count", "cannot read frame", "cannot write decoded frame".
 */
ORVO_API int orvo_avi_export_frame(int handle, int frame_index, const char* filename, char* error_text,
                                   int message_capacity);

/*
 * *value = the capture property `property_id` of the reader `handle` (0 is written first, so a
 * failed call leaves 0; an unsupported property gives what OpenCV returns for it). Texts:
 * "missing property output", "the opened file is not a readable video capture".
 */
ORVO_API int orvo_avi_get_property(int handle, int property_id, double* value, char* error_text,
                                   int message_capacity);

/*
 * Sets the capture property `property_id` of the reader `handle` (for example 1: the 0-based
 * position of the next frame read). Texts: "the opened file is not a readable video capture",
 * "the video property is not supported by this backend".
 */
ORVO_API int orvo_avi_set_property(int handle, int property_id, double value, char* error_text,
                                   int message_capacity);

/*
 * Frame count, size and frame rate of a video file, opened only for this call (no slot is used).
 * Texts in out->message: "missing video filename", "cannot open video file".
 */
ORVO_API int orvo_avi_info(const char* filename, orvo_video_info* out);

/* Lists the video handles in use (readers and writers). NULL does nothing. */
ORVO_API void orvo_avi_list_opened(orvo_handle_list* out);

/*
 * Closes one video handle (a writer's file is completed). Text: "the video file is not opened".
 */
ORVO_API int orvo_avi_close(int handle, char* error_text, int message_capacity);

/* Closes every video handle. */
ORVO_API void orvo_avi_close_all(void);

/*
 * Opens camera number `device` (0-based device index of the platform's camera back ends).
 * size: 2 ints, requested width then height in pixels, applied only when set_size != 0 and size
 * is not NULL (the camera may choose another size). width, height (each may be NULL): the frame
 * size the camera reports after opening. handle: receives the camera handle, -1 on failure.
 * Texts: "missing camera handle output", "too many cameras opened", "cannot open camera".
 */
ORVO_API int orvo_cam_open(int device, const int* size, int set_size, int* handle, double* width, double* height,
                           char* error_text, int message_capacity);

/*
 * Grabs one frame of camera `handle` into `out` (depth and planes as decoded, colour as R, G, B).
 * Release with orvo_free_decoded_image. Texts in out->message: "camera is not opened",
 * "cannot read camera frame", "out of memory".
 */
ORVO_API int orvo_cam_read(int handle, orvo_image* out);

/*
 * *value = the capture property `property_id` of camera `handle` (0 written first). Texts:
 * "missing property output", "camera is not opened".
 */
ORVO_API int orvo_cam_get_property(int handle, int property_id, double* value, char* error_text,
                                   int message_capacity);

/*
 * Sets a capture property of camera `handle`. Texts: "camera is not opened", "the camera property
 * is not supported by this backend".
 */
ORVO_API int orvo_cam_set_property(int handle, int property_id, double value, char* error_text,
                                   int message_capacity);

/* Lists the camera handles in use. NULL does nothing. */
ORVO_API void orvo_cam_list_opened(orvo_handle_list* out);

/* Closes one camera handle. Text: "camera is not opened". */
ORVO_API int orvo_cam_close(int handle, char* error_text, int message_capacity);

/* Closes every camera handle. */
ORVO_API void orvo_cam_close_all(void);

/* (video and cameras: end of section) */

/* ======================================================================================== */
/* Display windows and text rendering                                                         */
/* ======================================================================================== */

/*
 * Windows are OpenCV's (a Qt back end); the library keeps no record of them. Before touching a
 * window every call checks that a window system is reachable (an X server for Qt's default
 * platform, as QT_QPA_PLATFORM selects): where none is, orvo_display_image and
 * orvo_inspect_image fail with "no window system is reachable for display windows" and
 * orvo_close_display_windows does nothing and returns 0, so no call can end the process for want
 * of a display. Window calls belong on one thread (the one that opened the first window).
 * The three window functions report into (error_text, message_capacity) only on failure and
 * only when message_capacity > 0; they return 0 or -1. OpenCV's own texts are reported as they
 * stand.
 */

/*
 * Result of orvo_image_to_utf: `count` bytes in `data` (not NUL-terminated), a heap block
 * released with orvo_free_byte_buffer.
 */
typedef struct orvo_byte_buffer {
    int32_t count;
    unsigned char* data;
    char message[ORVO_MESSAGE_SIZE];
} orvo_byte_buffer;

/*
 * Shows `image` (any depth OpenCV's window shows; 1, 3 (R, G, B) or 4 planes) in the window
 * `window_name` (NULL: "Display Window"), creating it when needed, and returns at once.
 * key_pressed (may be NULL): 0 is written first; when given, window events are processed for
 * 1 ms and it becomes -1.0 when a key was pressed then (any key), 0.0 otherwise. When NULL, no
 * events are processed. Texts: "missing display image input", "invalid image input",
 * "no window system is reachable for display windows".
 */
ORVO_API int orvo_display_image(const orvo_image* image, const char* window_name, double* key_pressed,
                                char* error_text, int message_capacity);

/*
 * Shows `image` in the resizable window `window_name` (NULL: "Inspect Window") and blocks until
 * a key is pressed in it (the window comes back if it is closed before), then closes it. Texts:
 * "missing inspect image input", "invalid image input",
 * "no window system is reachable for display windows".
 */
ORVO_API int orvo_inspect_image(const orvo_image* image, const char* window_name, char* error_text,
                                int message_capacity);

/*
 * Closes the window `window_name`, or every window when it is NULL. Returns 0, also when no
 * window system is reachable (no window can be open then), or -1 with the window back end's own
 * text when it refuses (this build refuses a named close before any window was ever shown).
 */
ORVO_API int orvo_close_display_windows(const char* window_name, char* error_text, int message_capacity);

/*
 * Renders a uint8 image as UTF-8 text: pixels row by row (row 0 first), each pixel's samples in
 * the order R, G, B for 3 planes, A, R, G, B for 4, the sample for 1 (for other plane counts the
 * last plane first). A sample v becomes the character of code point v: 0 becomes the byte 0x01,
 * 1 to 127 one byte, 128 to 255 two bytes. Example: a 1 x 2 grey image 65, 200 gives 3 bytes
 * 0x41 0xC3 0x88. Release with orvo_free_byte_buffer. Texts in out->message: "missing image
 * input", "invalid image input", "mat2utfimg requires a uint8 image", "image is too large for a
 * byte buffer" (more than 2^31 - 1 bytes), "out of memory".
 */
ORVO_API int orvo_image_to_utf(const orvo_image* image, orvo_byte_buffer* out);

/* Frees `data`, sets it to NULL, count to 0 and message to empty. NULL does nothing. */
ORVO_API void orvo_free_byte_buffer(orvo_byte_buffer* buffer);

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
