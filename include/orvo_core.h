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

/* (trackers: end of section) */

/* ======================================================================================== */
/* Cascade object detection                                                                   */
/* ======================================================================================== */

/* (cascade detection: end of section) */

/* ======================================================================================== */
/* Neural networks: registry and inference                                                    */
/* ======================================================================================== */

/*
 * Up to three models stay loaded between calls in one process-wide registry shared by the
 * networks below and the super-resolution models of the next section. Handles are 1-based
 * (1 to 3); every load takes the lowest free slot and an unloaded handle is reused. Calls that
 * touch the registry must come from one thread at a time. None of these functions changes
 * OpenCV's thread or optimisation settings.
 *
 * The functions with a result record report failures into its `message`; the others take
 * (error_text, message_capacity) with an int capacity: the buffer is written only with a failure
 * text and only when error_text is not NULL and message_capacity > 0 (at most capacity - 1
 * characters, then terminated); it is never cleared, so a successful call leaves it as it was.
 */

/* Model types of orvo_dnn_load. */
#define ORVO_DNN_MODEL_AUTO 0   /* reader chosen from the file name (.onnx; .tflite) */
#define ORVO_DNN_MODEL_ONNX 4
#define ORVO_DNN_MODEL_TFLITE 6

/* Most dimensions a tensor result carries. */
#define ORVO_TENSOR_MAX_DIMS 8

/*
 * A tensor result. The network's output blob d0 x d1 x ... x d(n-1) (row-major, last index
 * fastest) is copied in memory order as doubles, and `sizes` lists its extents reversed:
 * sizes[0] = d(n-1), ..., sizes[n-1] = d0. Read column-major with extents sizes[0..n-1], the data
 * is the blob with its axes reversed: a 1 x 1000 classifier output arrives as dim_count 2, sizes
 * 1000 and 1; an N x C x H x W blob as sizes W, H, C, N. Entries of `sizes` from dim_count on are
 * 0. `data` holds element_count doubles, released with orvo_dnn_free_tensor.
 */
typedef struct orvo_tensor {
    int32_t dim_count;
    int32_t sizes[ORVO_TENSOR_MAX_DIMS];
    int32_t element_count;
    double* data;
    char message[ORVO_MESSAGE_SIZE];
} orvo_tensor;

/*
 * A list of texts: `strings` is an array of `count` pointers to NUL-terminated strings (NULL when
 * count is 0). The array and each string are separate heap blocks, all released by
 * orvo_free_string_list.
 */
typedef struct orvo_string_list {
    int32_t count;
    char** strings;
    char message[ORVO_MESSAGE_SIZE];
} orvo_string_list;

/*
 * Loads a network into the lowest free registry slot and stores its handle (1 to 3) in *handle
 * (-1 on failure). model_type: 0 chooses the reader from the file name (".onnx" files are read as
 * ONNX; any other file fails with OpenCV's "Cannot determine an origin framework of files: ..."),
 * 4 reads ONNX, 6 reads TFLite (not available in this build: it fails with that same OpenCV
 * text). config_file may be NULL (none). A failed load leaves the slot free. The network keeps
 * OpenCV's default backend and target until orvo_dnn_set_preferable_backend_target.
 * Fails, in this order, with "missing DNN model file", "missing DNN handle output" (handle NULL),
 * "too many DNN models loaded", "unsupported DNN model type" (outside 0 to 6),
 * "unsupported DNN model type: OpenCV 5.1 only reads ONNX and TFLite models" (1, 2, 3, 5),
 * OpenCV's text for a file it cannot read, "OpenCV returned an empty DNN model".
 */
ORVO_API int orvo_dnn_load(const char* model_file, const char* config_file, int model_type, int* handle,
                           char* error_text, int message_capacity);

/*
 * Runs a forward pass of network `handle` on `image` and returns the output blob in `out`
 * (release with orvo_dnn_free_tensor). The image (any plane count OpenCV's blob maker takes: 1, 3
 * or 4; float64 is fed as float32, 8-bit is converted by OpenCV) becomes a 1 x C x height x width
 * float32 blob: resized to width x height (with crop != 0 scaled to cover it and centre-cropped),
 * `mean` subtracted, multiplied by `scale`, and with swap_rb != 0 handed to the network in R, G, B
 * order (B, G, R otherwise). `mean` and `std` point to three doubles each (per blob channel) or
 * are NULL (zero mean, no division). A `std` other than exactly (1, 1, 1) divides blob channels
 * 0, 1, 2 by its three values (a one-channel blob by std[0]). output_name NULL or "" takes the
 * network's default output; otherwise it must be one of the names that
 * orvo_dnn_get_unconnected_output_names lists.
 * Fails with "invalid DNN handle", "missing DNN input image", "invalid image input",
 * "DNN input standard deviation values must be nonzero",
 * "OpenCV 5.1 graph engine exposes final model outputs only; intermediate activations are
 * unavailable", "empty DNN tensor", "DNN tensor has too many dimensions", "DNN tensor is too
 * large", "out of memory", or OpenCV's text. `out` NULL returns -1.
 */
ORVO_API int orvo_dnn_forward(int handle, const orvo_image* image, int width, int height, const char* output_name,
                              double scale, const double* mean, const double* std, int swap_rb, int crop,
                              orvo_tensor* out);

/*
 * Stores the network's layer count in *count (0 first; count may be NULL, in which case only the
 * handle is checked). Fails with "invalid DNN handle" or OpenCV's text.
 */
ORVO_API int orvo_dnn_get_layer_count(int handle, int* count, char* error_text, int message_capacity);

/*
 * The network's layer names, its layer types (each type listed once) and the names of its
 * unconnected outputs, as string lists in `out` (release with orvo_free_string_list).
 * Fail with "invalid DNN handle", "out of memory" or OpenCV's text. `out` NULL returns -1.
 */
ORVO_API int orvo_dnn_get_layer_names(int handle, orvo_string_list* out);
ORVO_API int orvo_dnn_get_layer_types(int handle, orvo_string_list* out);
ORVO_API int orvo_dnn_get_unconnected_output_names(int handle, orvo_string_list* out);

/*
 * Floating-point operations of one forward pass on a 1 x channels x height x width float32 input,
 * into *flops (0 first; flops may be NULL). Fails with "invalid DNN handle",
 * "DNN input width, height, and channels must be positive", or OpenCV's text (a shape the
 * network cannot take).
 */
ORVO_API int orvo_dnn_get_flops(int handle, int width, int height, int channels, double* flops, char* error_text,
                                int message_capacity);

/*
 * Learned layer parameters are not exposed: this always returns -1, with "invalid DNN handle",
 * "missing DNN layer name" (NULL or "") or "OpenCV 5.1 graph engine does not expose learned layer
 * parameters" in out->message. `index` is not read. `out` is zeroed when not NULL.
 */
ORVO_API int orvo_dnn_get_param(int handle, const char* layer_name, int index, orvo_tensor* out);

/*
 * Lists the handles of the loaded networks (super-resolution models are not listed) in slot
 * order: up to `capacity` of them are stored as doubles in `handles` (which may be NULL), and
 * *count (when not NULL) receives how many networks are loaded, which may exceed capacity.
 * Always returns 0.
 */
ORVO_API int orvo_dnn_list(double* handles, int capacity, int* count);

/*
 * Sets OpenCV's computation backend and target (cv::dnn::Backend and cv::dnn::Target numbers,
 * passed unchanged). A pair the build cannot run fails at the next forward pass with OpenCV's
 * text. Fails with "invalid DNN handle" or OpenCV's text.
 */
ORVO_API int orvo_dnn_set_preferable_backend_target(int handle, int backend, int target, char* error_text,
                                                    int message_capacity);

/*
 * Frees a registry slot: a network or a super-resolution model. Fails with
 * "DNN handle out of range" (outside 1 to 3) or "DNN model is not loaded".
 */
ORVO_API int orvo_dnn_unload(int handle, char* error_text, int message_capacity);

/* Frees every registry slot, networks and super-resolution models alike. */
ORVO_API void orvo_dnn_unload_all(void);

/*
 * Releases a tensor result: frees `data`, sets it to NULL, element_count and dim_count to 0 and
 * message to the empty text; `sizes` is left as it is. NULL does nothing; may be called twice.
 */
ORVO_API void orvo_dnn_free_tensor(orvo_tensor* t);

/*
 * Releases a string list: frees each of the `count` strings and the array, sets strings to NULL,
 * count to 0 and message to the empty text. NULL does nothing; may be called twice.
 */
ORVO_API void orvo_free_string_list(orvo_string_list* list);

/* (networks: end of section) */

/* ======================================================================================== */
/* Neural networks: super-resolution                                                          */
/* ======================================================================================== */

/*
 * Super-resolution networks share the three registry slots and handles of the section above;
 * orvo_dnn_unload and orvo_dnn_unload_all free them, and the network functions there refuse
 * their handles with "invalid DNN handle". Algorithm codes: 1 edsr, 2 espcn, 3 fsrcnn, 4 lapsrn.
 */

/*
 * Loads a super-resolution model (a TensorFlow graph file) of family `algorithm` with
 * enlargement `scale` (passed to OpenCV unchecked; it must be the model's own) into the lowest
 * free registry slot and stores its handle (1 to 3) in *handle (-1 on failure). Reports through
 * the failure-only caller buffer. Fails, in this order, with "missing DNN superres model file",
 * "missing DNN handle output" (handle NULL), "unsupported DNN superres algorithm",
 * "too many DNN superres models loaded", or OpenCV's text for a file it cannot read (the slot
 * stays free).
 */
ORVO_API int orvo_dnn_superres_load(const char* model_file, int scale, int algorithm, int* handle, char* error_text,
                                    int message_capacity);

/*
 * Enlarges `image` with super-resolution model `handle`. espcn, fsrcnn and lapsrn take uint8 or
 * float32 images with 1 or 3 planes (R, G, B). The result in `out` keeps the element type the
 * network produces (uint8 for these families) and has `scale` times the input's rows and
 * columns; release it with orvo_free_decoded_image. Fails with "invalid DNN superres handle",
 * "missing DNN superres input image", "invalid image input", "empty or unsupported image output",
 * "unsupported image depth", "out of memory", or OpenCV's text (an image type the model does not
 * take). `out` NULL returns -1.
 */
ORVO_API int orvo_dnn_superres_upsample(int handle, const orvo_image* image, orvo_image* out);

/* (DNN super-resolution: end of section) */

#ifdef __cplusplus
}
#endif

#endif /* ORVO_CORE_H */
