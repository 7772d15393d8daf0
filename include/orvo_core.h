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

/*
 * Image files are read and written through OpenCV's codecs. `flags` are OpenCV's imread flags
 * (-1 unchanged, 0 greyscale, 1 colour, ...) passed on unchecked; `filename` is passed on as a
 * narrow string. All of these functions set OpenCV to one thread with optimised paths off.
 */

/*
 * Every page of a multipage file in one block: a rows x cols x channels x page_count array,
 * column-major, element (r, c, p, k) at index ((k * channels + p) * cols + c) * rows + r; planes
 * R, G, B for 3-channel pages. float32 pages are stored as float64 (depth 6).
 * Released with orvo_free_decoded_image_stack.
 */
typedef struct orvo_image_stack {
    int32_t rows;
    int32_t cols;
    int32_t channels;   /* 1 or 3 */
    int32_t page_count;
    int32_t depth;      /* depth code of the elements */
    uint64_t byte_count; /* element size * rows * cols * channels * page_count */
    void* data;
    char message[ORVO_MESSAGE_SIZE];
} orvo_image_stack;

/*
 * Properties of an image file as OpenCV decodes it with the given flags. Note the order: width
 * (columns) comes before height (rows). `depth` is OpenCV's depth code of the decoded image,
 * unchanged (float32 stays 5). `page_count` is OpenCV's page count, at most 2147483647.
 */
typedef struct orvo_image_file_info {
    int32_t width;
    int32_t height;
    int32_t depth;
    int32_t channels;
    int32_t page_count;
    char message[ORVO_MESSAGE_SIZE];
} orvo_image_file_info;

/*
 * Reads one image into `out`, in the interface layout (planes R, G, B(, A); float32 files
 * arrive as float64, depth 6). Release with orvo_free_decoded_image.
 * Returns 0, or -1 with "empty filename" (filename NULL or ""), "OpenCV could not read image",
 * "out of memory", OpenCV's own text or "unknown decoder failure" in out->message.
 */
ORVO_API int orvo_decode_image(const char* filename, int flags, orvo_image* out);

/*
 * Reads every page of a multipage file (for example TIFF) into one stack block. All pages must
 * share size, channel count (1 or 3) and depth. Release with orvo_free_decoded_image_stack.
 * Returns 0, or -1 with "empty filename", "OpenCV could not read multipage image",
 * "unsupported multipage image depth", "multipage image must be grayscale or RGB",
 * "out of memory", "all multipage image pages must have the same size, channels, and depth",
 * OpenCV's text or "unknown multipage decoder failure"; after a failure out->data is NULL.
 */
ORVO_API int orvo_decode_image_stack(const char* filename, int flags, orvo_image_stack* out);

/* Frees the block of a stack, sets data to NULL and byte_count to 0. NULL does nothing. */
ORVO_API void orvo_free_decoded_image_stack(orvo_image_stack* stack);

/*
 * Decodes the image (the whole of it) and reports its properties and page count; owns no block.
 * Returns 0, or -1 with "empty filename", "OpenCV could not read image", OpenCV's text or
 * "unknown image info failure".
 */
ORVO_API int orvo_image_info(const char* filename, int flags, orvo_image_file_info* out);

/*
 * Writes an image given in the interface layout: `data` holds rows * cols * channels elements
 * of the depth code's type (the caller guarantees the size; there is no byte count). The format
 * follows the file name's extension. For .jpg/.jpeg/.jpe (any case) `quality` is the JPEG
 * quality, passed on unchecked; for .png a `quality` of 0..9 is the compression level and any
 * other value means OpenCV's default; other formats ignore it.
 * Returns 1 when the file was written, 0 when OpenCV declined to write it (no text), -1 with
 * "empty filename", "empty image" (data NULL or rows, cols or channels <= 0),
 * "unsupported image depth", "unsupported image channel count" (more than 512 channels),
 * OpenCV's text or "unknown image write failure" in error_text (cut to message_capacity - 1
 * characters; the buffer is emptied on entry when it is usable; NULL drops the text).
 */
ORVO_API int orvo_write_image(const char* filename, const void* data, int rows, int cols, int channels, int depth,
                              int quality, char* error_text, size_t message_capacity);

/*
 * Sets *result to 1 when OpenCV can read the file (respectively write files with that name's
 * format), else 0. Returns 0, or -1 with "empty output pointer" (result NULL),
 * "empty filename" (*result is then 0), OpenCV's text, or "unknown image reader capability
 * failure" / "unknown image writer capability failure" in error_text (emptied on entry).
 */
ORVO_API int orvo_have_image_reader(const char* filename, int* result, char* error_text, size_t message_capacity);
ORVO_API int orvo_have_image_writer(const char* filename, int* result, char* error_text, size_t message_capacity);

/* (image files: end of section) */

/* ======================================================================================== */
/* DICOM reader                                                                               */
/* ======================================================================================== */

/*
 * Attributes of a DICOM file, filled by orvo_read_dicom as far as parsing got (also after a
 * failure). Absent attributes keep the defaults: frames 1, samples_per_pixel 1, rescale_slope
 * 1.0, NaN for the window, spacing and thickness values, 0 or "" for everything else. Texts are
 * NUL-terminated, cut to the field size - 1. The record holds no pointer and needs no release.
 */
typedef struct orvo_dicom_info {
    int32_t rows;                  /* (0028,0010) */
    int32_t columns;               /* (0028,0011) */
    int32_t frames;                /* (0028,0008) */
    int32_t samples_per_pixel;     /* (0028,0002) */
    int32_t bits_allocated;        /* (0028,0100) */
    int32_t bits_stored;           /* (0028,0101) */
    int32_t high_bit;              /* (0028,0102) */
    int32_t pixel_representation;  /* (0028,0103): 0 unsigned, other values signed */
    int32_t planar_configuration;  /* (0028,0006), reported only */
    double rescale_slope;          /* (0028,1053) */
    double rescale_intercept;      /* (0028,1052) */
    double window_center;          /* (0028,1050), first value; reported only */
    double window_width;           /* (0028,1051), first value; reported only */
    double pixel_spacing_row;      /* (0028,0030), first value */
    double pixel_spacing_column;   /* (0028,0030), second value */
    double slice_thickness;        /* (0018,0050) */
    double spacing_between_slices; /* (0018,0088) */
    double min_value;              /* smallest stored value, before rescaling */
    double max_value;              /* largest stored value, before rescaling */
    int32_t rescale_applied;       /* 1 when the volume holds rescaled values */
    char transfer_syntax_uid[128];
    char sop_class_uid[128];
    char modality[32];
    char photometric_interpretation[32];
    char patient_name[128];
    char patient_id[64];
    char study_date[32];
    char study_description[128];
    char series_description[128];
    char manufacturer[128];
    char study_instance_uid[128];
    char series_instance_uid[128];
} orvo_dicom_info;

/*
 * Reads an uncompressed DICOM file (with or without the 128-byte preamble and "DICM"; implicit
 * VR little endian, explicit VR little endian or explicit VR big endian) of single-sample
 * grayscale frames (MONOCHROME1 or MONOCHROME2, 8 or 16 bits allocated) into a float64 volume:
 * out->rows = Rows, out->cols = Columns, out->slices = frames, and voxel (r, c, k), element
 * r + rows * (c + cols * k), is the pixel in row r, column c of frame k (all 0-based).
 * MONOCHROME1 is not inverted. apply_rescale nonzero stores value * slope + intercept, 0 the
 * stored value. Only top-level attributes are read; nothing after the Pixel Data is read.
 * `out` and `info` must both be non-NULL, else -1 with nothing written. Release the volume with
 * orvo_free_volume. Returns 0, or -1 with the text in out->message (out->data NULL):
 * "a DICOM filename is required", "cannot open DICOM file: <name>", "invalid DICOM file size",
 * "could not read complete DICOM file", "invalid DICOM file-meta element",
 * "DICOM file meta does not contain Transfer Syntax UID",
 * "unsupported compressed or deflated DICOM transfer syntax: <uid>",
 * "invalid DICOM dataset element", "unterminated undefined-length DICOM sequence",
 * "DICOM file does not contain uncompressed Pixel Data",
 * "encapsulated DICOM Pixel Data is not supported",
 * "DICOM Rows, Columns, or Number of Frames is invalid",
 * "only single-sample grayscale DICOM images are supported",
 * "unsupported DICOM photometric interpretation: <text>",
 * "only 8-bit and 16-bit DICOM pixels are supported", "invalid DICOM stored-bit metadata",
 * "DICOM dimensions are too large", "DICOM Pixel Data is shorter than its declared dimensions",
 * "DICOM output volume is too large", "out of memory while decoding DICOM Pixel Data",
 * "out of memory while reading DICOM file", or "unknown DICOM reader failure".
 */
/* The volume record is declared with the volume section below. */
struct orvo_volume;
ORVO_API int orvo_read_dicom(const char* filename, int apply_rescale, struct orvo_volume* out,
                             orvo_dicom_info* info);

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

/* (networks: end of section) */

/* ======================================================================================== */
/* Neural networks: super-resolution                                                          */
/* ======================================================================================== */

/* (DNN super-resolution: end of section) */

#ifdef __cplusplus
}
#endif

#endif /* ORVO_CORE_H */
