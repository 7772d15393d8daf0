/*
 * orvo_core.h - the C interface of liborvo_core.
 *
 * Image processing and computer vision for a column-major, 1-based numerical environment.
 *
 * Conventions that hold for every function below (a function's own comment names any exception):
 *  - Status: 0 success, -1 failure. orvo_write_image also returns 1 (written); functions
 *    declared void cannot fail.
 *  - Result records are caller-allocated, uninitialised records passed (as a rule) last. The
 *    library zeroes them in full on entry, so after a failure they own no block and `message`
 *    holds the failure text (at most 1023 characters, NUL-terminated); after success `message`
 *    is empty. A NULL result pointer makes the call return -1 at once without writing anything;
 *    functions with several result records or pointers require all of them.
 *  - Failure texts are the fixed text of the check that failed ("missing image input"; each
 *    function's comment lists its own), OpenCV's error text passed on unchanged, or the
 *    operation's catch-all "unknown ... failure". No exception leaves the library.
 *  - Functions without a result record take (error_text, message_capacity) last and copy a
 *    failure text there, cut to capacity - 1 characters and terminated; a NULL buffer or a
 *    capacity below 1 drops the text and the status alone tells. Two variants:
 *      cleared (size_t capacity: the image-file functions): the buffer's first byte is set to
 *        0 on entry, so a successful call leaves an empty text;
 *      failure-only (int capacity: bounding rectangle, video, cameras, windows, trackers,
 *        networks): the buffer is written only with a failure text, so a successful call leaves
 *        it as the caller left it.
 *  - Ownership: every block a result holds was allocated with the C heap and belongs to the
 *    caller until it passes the record to the release function its comment names (orvo_free_*;
 *    all accept NULL and may be called twice). Release a result before reusing its record, or
 *    the block is lost. Inputs are never modified or freed.
 *  - Images are planar and column-major with colour planes R, G, B(, A): element (r, c, p) is at
 *    index (p * cols + c) * rows + r, exactly as the environment stores a rows x cols x planes
 *    array. Depth codes: 0 uint8, 1 int8, 2 uint16, 3 int16, 4 int32, 5 float32, 6 float64.
 *    float32 results of image operations arrive as float64 unless a function says otherwise.
 *  - Index bases, point order and value codes: the table below gathers them (each function's
 *    comment repeats what applies to it).
 *
 *    what                                   base  order and values
 *    -------------------------------------  ----  -----------------------------------------------
 *    pixel coordinates in parameters and     0    (x, y) = (column, row); the centre of the
 *      results: keypoints, circles, warp            top-left pixel is (0, 0). Rectangles are
 *      and point matrices, multi-view               x, y, width, height (bounding rectangle,
 *      points, registration shift, template         GrabCut, trackers, cascade detections)
 *      score positions, rectangles
 *    two sizes given together                     rows first: kernel_rows, kernel_cols;
 *                                                   target_rows, target_cols; anchor_row,
 *                                                   anchor_col; volume windows i, j, k. Width
 *                                                   first only where named: the cascade's
 *                                                   min_size and max_size, rectangles
 *    image element (r, c, p); volume voxel   0    index (p * cols + c) * rows + r;
 *      (i, j, k); DICOM frames                      i + rows * (j + cols * k)
 *    colour planes                                R, G, B(, A), in and out. Exceptions:
 *                                                   orvo_convert_color_image code 2 takes B, G, R
 *                                                   planes; the columns of the k-means centres
 *                                                   are B, G, R(, A)
 *    contour lists (in and out): points,     1    points (x, y) = (column, row), dims 2; hull
 *      hull indices, defect positions               indices dims 1; defects dims 4 (start, end,
 *                                                   deepest, depth * 256)
 *    connected-component statistics and      1    stats: left column, top row, width, height,
 *      centroids                                    area; centroids: column, row
 *    labels: orvo_label_binary_image,        1    1 .. count, with 0 for the background
 *      orvo_connected_components,                   (k-means has none: every pixel gets
 *      orvo_label_volume; k-means clusters          1 .. clusters)
 *    superpixel labels; MSER class_id        0    0 .. count - 1
 *    match matrices: query, train indices    0    as orvo_match_bruteforce and orvo_match_flann
 *                                                   write them; orvo_draw_matches reads them
 *                                                   1-based (add 1 to rows 0 and 1)
 *    match matrices of orvo_match_knn        1    ready for orvo_draw_matches
 *    nearest set voxel of                    1    linear position + 1, 0 where no voxel is set
 *      orvo_distance_transform_volume
 *    resampled positions: volume resize,     0    voxel centres at 0, 1, ...; inverse Radon pixels
 *      inverse Radon                                sit where orvo_radon_transform puts them
 *    video frame indices                     1    (capture property 1, the position, is
 *                                                   OpenCV's 0-based frame number)
 *    camera device numbers                   0
 *    handles: video files, cameras,          1
 *      trackers, networks
 *    tensors                                      axes reversed: sizes[0] is the blob's last
 *                                                   extent, so N x C x H x W arrives as W, H, C, N
 *
 *    binary results   0 and 255: orvo_canny_image, orvo_thin_image, orvo_fill_binary_image,
 *                       orvo_fill_holes_image, orvo_perimeter_image;
 *                       orvo_threshold_image's binary modes write 0 and max_value.
 *                     0 and 1: orvo_create_structuring_element, the GrabCut mask, every volume
 *                       mask (fill, perimeter, binary morphology, area opening, regional
 *                       maxima).
 *                     non-zero on boundaries: the superpixel contour image.
 *    binary inputs    every non-zero element is foreground (binary analysis, volumes;
 *                       thinning takes elements above 0); the pixel arithmetic's binary mask
 *                       holds 0 and 255.
 *    empty results    keypoint matrix 7 x 0, match matrix 4 x 0 and circle matrix 3 x 0, each
 *                       with a zeroed block of one double; descriptor image 1 x 0, uint8, with
 *                       a block of one zero byte; per-contour measures 0 x 1 with one zeroed
 *                       double; contour list of count 0 with a coords block of one zeroed
 *                       double; connected-component matrices with rows 0 and a one-element
 *                       block; cascade detections 4 x 0 with data NULL; string lists of
 *                       count 0 with strings NULL.
 *  - OpenCV settings: the image-file functions, the 2-D operations (bar the two point-matrix
 *    functions, orvo_create_structuring_element and the Radon and log-polar transforms),
 *    orvo_find_contours, orvo_bounding_rect, the feature detectors, extractors, matchers and
 *    match drawing, the registration and the watershed set OpenCV's process-wide thread count
 *    to 1 and turn its optimised code paths off before their work, and never restore them.
 *    Everything else leaves both settings as they are.
 *  - Threads: the library starts no thread and takes no lock. Functions without state may run
 *    on several threads at once as far as OpenCV allows; the functions of the handle tables
 *    (video files, cameras, trackers, networks and super-resolution models) must be called from
 *    one thread at a time. Two threads must not pass the same result record at once.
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
/* Releases a keypoint matrix (a detector's or extractor's keypoints) as orvo_free_double_matrix. */
ORVO_API void orvo_free_keypoint_matrix(orvo_matrix* matrix);
/* Releases a match matrix (a matcher's result) as orvo_free_double_matrix. */
ORVO_API void orvo_free_match_matrix(orvo_matrix* matrix);

/* The version this header describes; orvo_version gives the one of the library loaded. */
#define ORVO_VERSION_MAJOR 0
#define ORVO_VERSION_MINOR 1
#define ORVO_VERSION_PATCH 0

/*
 * The version of the loaded library: returns its text ("major.minor.patch", a static string
 * the caller must not free) and stores the three numbers through the pointers that are not
 * NULL. A gateway built against this header can check that major equals ORVO_VERSION_MAJOR
 * (the interface keeps its records and behaviour within a major version) and that minor is at
 * least ORVO_VERSION_MINOR (the functions it calls exist). Cannot fail.
 */
ORVO_API const char* orvo_version(int* major, int* minor, int* patch);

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
 * Sets *result to 1 when OpenCV can read the file (its first bytes name a format OpenCV
 * decodes), else 0. Returns 0, or -1 with "empty output pointer" (result NULL),
 * "empty filename" (*result is then 0), OpenCV's text, or "unknown image reader capability
 * failure" in error_text (emptied on entry).
 */
ORVO_API int orvo_have_image_reader(const char* filename, int* result, char* error_text, size_t message_capacity);

/*
 * Sets *result to 1 when OpenCV can write files with that name's format (chosen by the file
 * name's extension; the file itself is not touched), else 0. Returns 0, or -1 with "empty
 * output pointer" (result NULL), "empty filename" (*result is then 0), OpenCV's text, or
 * "unknown image writer capability failure" in error_text (emptied on entry).
 */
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

/* The volume record is declared with the volume section below. */
struct orvo_volume;

/*
 * Reads a DICOM file (with or without the 128-byte preamble and "DICM") of single-sample
 * grayscale frames (MONOCHROME1 or MONOCHROME2, 8 or 16 bits allocated) into a float64 volume:
 * out->rows = Rows, out->cols = Columns, out->slices = frames, and voxel (r, c, k), element
 * r + rows * (c + cols * k), is the pixel in row r, column c of frame k (all 0-based).
 * Transfer syntaxes: implicit VR little endian, explicit VR little endian, explicit VR big
 * endian, deflated explicit VR little endian (1.2.840.10008.1.2.1.99), and encapsulated
 * (compressed) Pixel Data in RLE Lossless (1.2.840.10008.1.2.5), JPEG Baseline and Extended
 * (.4.50, .4.51), JPEG Lossless (.4.57, .4.70), JPEG-LS (.4.80, .4.81) and JPEG 2000 (.4.90,
 * .4.91). Encapsulated frames are found from the Basic Offset Table, else one fragment per frame,
 * else by the codestream start of each fragment; decoded samples hold the stored value in their
 * low Bits Stored bits (High Bit is not applied to them), and values of irreversible JPEG 2000
 * beyond the range of Bits Stored are held to it.
 * MONOCHROME1 is not inverted. apply_rescale nonzero stores value * slope + intercept, 0 the
 * stored value. Only top-level attributes are read; nothing after the Pixel Data is read.
 * `out` and `info` must both be non-NULL, else -1 with nothing written. Release the volume with
 * orvo_free_volume. Returns 0, or -1 with the text in out->message (out->data NULL):
 * "a DICOM filename is required", "cannot open DICOM file: <name>", "invalid DICOM file size",
 * "could not read complete DICOM file", "invalid DICOM file-meta element",
 * "DICOM file meta does not contain Transfer Syntax UID",
 * "unsupported compressed or deflated DICOM transfer syntax: <uid>" (any other syntax),
 * "could not inflate deflated DICOM dataset", "deflated DICOM dataset is too large",
 * "invalid DICOM dataset element", "unterminated undefined-length DICOM sequence",
 * "DICOM file does not contain uncompressed Pixel Data" (no Pixel Data element at all),
 * "encapsulated DICOM Pixel Data is not supported" (in an uncompressed syntax),
 * "compressed DICOM Pixel Data is not encapsulated",
 * "DICOM Rows, Columns, or Number of Frames is invalid",
 * "only single-sample grayscale DICOM images are supported",
 * "unsupported DICOM photometric interpretation: <text>",
 * "only 8-bit and 16-bit DICOM pixels are supported", "invalid DICOM stored-bit metadata",
 * "DICOM dimensions are too large", "DICOM Pixel Data is shorter than its declared dimensions",
 * "DICOM output volume is too large", "invalid encapsulated DICOM Pixel Data",
 * "encapsulated DICOM Pixel Data has no Basic Offset Table",
 * "encapsulated DICOM Pixel Data has fewer fragments than frames",
 * "DICOM Basic Offset Table does not match the fragments",
 * "encapsulated DICOM Pixel Data fragments do not divide into its frames",
 * "DICOM RLE frame header does not match the image attributes",
 * "DICOM RLE segment offsets lie outside the frame",
 * "DICOM RLE segment decodes to more bytes than the frame holds",
 * "DICOM RLE segment decodes to fewer bytes than the frame holds",
 * "DICOM JPEG frame has no readable frame header", "DICOM JPEG frame is too large",
 * "DICOM JPEG 2000 frame is neither a codestream nor a JP2 file",
 * "DICOM JPEG frame does not match the image attributes" (and the same for "JPEG-LS" and
 * "JPEG 2000": the codestream's size, component count or precision differ from the attributes),
 * "could not decode DICOM JPEG frame: <codec text>", "could not decode DICOM JPEG-LS frame:
 * <codec text>", "could not decode DICOM JPEG 2000 frame[: <codec text>]",
 * "out of memory while decoding DICOM Pixel Data", "out of memory while reading DICOM file",
 * or "unknown DICOM reader failure".
 */
ORVO_API int orvo_read_dicom(const char* filename, int apply_rescale, struct orvo_volume* out,
                             orvo_dicom_info* info);

/*
 * Reads a three-sample colour DICOM file (ultrasound, secondary capture, endoscopy, ...) into an
 * image stack of R, G, B planes: out->rows = Rows, out->cols = Columns, out->channels 3,
 * out->page_count = frames, out->depth 0 (uint8) for 8 bits allocated or 2 (uint16) for 16;
 * element (r, c, p, k) at ((k * 3 + p) * cols + c) * rows + r holds plane p (0 R, 1 G, 2 B) of
 * the pixel in row r, column c of frame k (0-based). Photometric interpretations RGB, YBR_FULL,
 * YBR_FULL_422 (converted with the standard's equations R = Y + 1.402 (Cr - h),
 * G = Y - 0.344136 (Cb - h) - 0.714136 (Cr - h), B = Y + 1.772 (Cb - h), h = 2^(Bits Stored - 1),
 * rounded and held to the stored range), YBR_ICT and YBR_RCT (JPEG 2000, whose decoder undoes the
 * transform); Planar Configuration 0 and 1 for native data; the transfer syntaxes of
 * orvo_read_dicom. `info` is filled as orvo_read_dicom fills it; min_value and max_value are
 * the smallest and largest stored samples before any YBR conversion. Grayscale files are refused
 * (orvo_read_dicom reads them, and refuses colour files).
 * `out` and `info` must both be non-NULL, else -1 with nothing written. Release with
 * orvo_free_decoded_image_stack. Returns 0, or -1 with the text in out->message (out->data
 * NULL): the texts of orvo_read_dicom up to its stored-bit check (but
 * "the DICOM colour reader needs three samples per pixel" for Samples per Pixel other than 3 and
 * "unsupported DICOM colour photometric interpretation: <text>"), then
 * "signed DICOM colour samples are not supported", "invalid DICOM Planar Configuration",
 * "DICOM YBR_FULL_422 image has an odd number of columns", orvo_read_dicom's texts from
 * "DICOM dimensions are too large" on, or "unknown DICOM colour reader failure".
 */
ORVO_API int orvo_read_dicom_color(const char* filename, orvo_image_stack* out, orvo_dicom_info* info);

/* Flags of orvo_read_dicom_series. */
#define ORVO_DICOM_SERIES_RESCALE 1      /* store value * slope + intercept of each slice */
#define ORVO_DICOM_SERIES_ALLOW_UNEVEN 2 /* read a series whose slice spacing varies */

/*
 * What orvo_read_dicom_series learnt about the series besides the voxels. Positions and
 * distances are in mm in the patient coordinate system of Image Position (Patient). The record
 * holds no pointer and needs no release.
 */
typedef struct orvo_dicom_series_info {
    int32_t slice_count;
    int32_t sorted_by;              /* 1 position along the slice normal, 2 Instance Number, 0 one slice */
    int32_t uneven_spacing;         /* 1 when the gaps differ (read only with ..._ALLOW_UNEVEN) */
    double spacing_between_slices;  /* mean gap along the normal; without positions Spacing Between
                                       Slices, else Slice Thickness, else NaN */
    double pixel_spacing_row;       /* (0028,0030) of the first slice: between rows */
    double pixel_spacing_column;    /* between columns */
    double orientation[6];          /* (0020,0037): row direction cosines, then column ones; NaN if absent */
    double slice_normal[3];         /* row x column direction, the direction of increasing k; NaN if absent */
    double first_position[3];       /* (0020,0032) of slice k = 0 (its first transmitted pixel); NaN if absent */
    orvo_dicom_info first;          /* the attributes of slice k = 0; min_value and max_value over all slices */
} orvo_dicom_series_info;

/*
 * Reads every slice of one series (one grayscale frame a file, any transfer syntax of
 * orvo_read_dicom) into one float64 volume, voxel (r, c, k) at r + rows * (c + cols * k), k
 * following the slices in order along the slice normal (row direction x column direction of
 * Image Orientation (Patient)) by the projection of Image Position (Patient) onto it; when no
 * slice has a position and orientation, in order of Instance Number.
 * Give either `folder` (every regular file in it; files without the "DICM" marker and files
 * without Pixel Data, such as a DICOMDIR, are passed over) or `filenames` with `file_count` > 0
 * (every file must be a DICOM image); the other NULL / 0. `series_instance_uid` NULL or "" reads
 * the only series present; otherwise only the files of that Series Instance UID are read.
 * Slices must share Rows, Columns, Samples per Pixel, Bits Allocated, Bits Stored, High Bit,
 * Pixel Representation, Photometric Interpretation and orientation (within 1e-4); positions
 * must be distinct (1e-3 mm), and the gaps between neighbours equal within 1 % (and 1e-3 mm)
 * unless flags has ORVO_DICOM_SERIES_ALLOW_UNEVEN. With ORVO_DICOM_SERIES_RESCALE each slice is
 * stored with its own Rescale Slope and Intercept (first.rescale_applied 1).
 * `out` and `info` must both be non-NULL, else -1 with nothing written. Release the volume with
 * orvo_free_volume. Returns 0, or -1 with the text in out->message (out->data NULL; texts
 * longer than 1023 characters are cut):
 * "give either a DICOM folder or a list of DICOM files", "cannot open DICOM folder: <path>",
 * "no DICOM image files in the input", "no DICOM image of series <uid> in the input",
 * "the input holds <n> DICOM series; choose one by Series Instance UID: <uid> (<m> files), ...",
 * "DICOM series file <path>: <text of orvo_read_dicom>",
 * "DICOM series file <path> holds <n> frames; the series reader takes one frame a file",
 * "DICOM series slices differ in size: <path> is <r> x <c>, <path> is <r> x <c>",
 * "DICOM series slices differ in pixel format: <path> and <path>",
 * "DICOM series slices differ in orientation: <path> and <path>",
 * "DICOM series file has no Image Position (Patient) or Image Orientation (Patient): <path>",
 * "DICOM series file has an invalid Image Orientation (Patient): <path>" (parallel directions),
 * "DICOM series file has no Instance Number: <path>",
 * "DICOM series has two slices at the same position: <path> and <path>",
 * "DICOM series has two slices with Instance Number <n>: <path> and <path>",
 * "DICOM series slice spacing is uneven: <g> mm between <path> and <path>, <m> mm usual (is a
 * slice missing?)", "DICOM series file <path>: the file changed while it was read",
 * "DICOM series volume is too large", "out of memory while decoding DICOM Pixel Data",
 * or "unknown DICOM series reader failure".
 */
ORVO_API int orvo_read_dicom_series(const char* folder, const char* const* filenames, int32_t file_count,
                                    const char* series_instance_uid, int32_t flags, struct orvo_volume* out,
                                    orvo_dicom_series_info* info);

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
 * Sets OpenCV to one thread with optimised paths off (process-wide).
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
 * The warps, the pyramid, resize and rotate set OpenCV to one thread with optimised paths off
 * (process-wide); the two point-matrix functions leave the settings as they are.
 * Target sizes: a result of the caller's chosen size (the warps' and resize's
 * target_rows x target_cols x planes, at the result's element size, float32 counted as
 * float64) may hold at most 268435456 bytes (2^28) or 64 times the input image's bytes,
 * whichever is more; a larger one fails with "target image must not exceed 268435456 bytes or
 * 64 times the input image" after the conversion of the input.
 * NaN and infinite pixels are passed on: each reaches only the outputs whose interpolation
 * window holds it.
 */

/*
 * Warps `image` by an affine matrix into a target_rows x target_cols image. `matrix` is 2 x 3 in
 * OpenCV's orientation (x' = m00 x + m01 y + m02, y' = m10 x + m11 y + m12, source to
 * destination) or its 3 x 2 transpose.
 * Fails with "missing image or affine matrix input", "target image size must be positive",
 * "invalid image input", "affine matrix must be single-channel", "affine matrix must be 2x3",
 * "target image must not exceed 268435456 bytes or 64 times the input image",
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
 * "invalid image input", "perspective matrix must be 3x3",
 * "target image must not exceed 268435456 bytes or 64 times the input image", "out of memory",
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
 * "affine transform points must be 3x2 matrices", "transform points must be finite" (a NaN or
 * infinite coordinate in either list), "affine transform points must not be collinear" (three
 * source points on one line or coincident: no affine map exists, where OpenCV would return an
 * all-zero matrix), "could not convert affine transform matrix", OpenCV's text,
 * "unknown affine matrix failure".
 */
ORVO_API int orvo_get_affine_transform_matrix(const orvo_image* source_points, const orvo_image* target_points,
                                              orvo_image* out);

/*
 * The perspective matrix that maps four source points onto four target points (lists 4 x 2, as
 * above). The result is a float64 one-plane 3 x 3 image in OpenCV's orientation, i.e. the
 * transpose of what orvo_perspective_transform_image expects.
 * Fails with "missing source or target points", "invalid image input",
 * "perspective transform points must be 4x2 matrices", "transform points must be finite",
 * "perspective transform points must not include three collinear points" (the linear system
 * of the eight unknowns is singular: three collinear or coincident source points, or targets
 * that leave it so; OpenCV would return a zero matrix with a 1 in the corner),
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
 * "unsupported interpolation method", "invalid image input",
 * "target image must not exceed 268435456 bytes or 64 times the input image", "out of memory",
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
 * Fails with "missing image input", "rotation angle must be finite" (a NaN or infinite angle,
 * checked before the conversion), "invalid image input", "could not convert rotated image",
 * OpenCV's text, "unknown rotate failure".
 */
ORVO_API int orvo_rotate_image(const orvo_image* image, double angle, int crop, orvo_image* out);

/* (geometry: end of section) */

/* ======================================================================================== */
/* 2-D operations: smoothing and convolution filters                                          */
/* ======================================================================================== */

/*
 * Each returns a new image of the input's size and plane count in `out` (release with
 * orvo_free_decoded_image); planes are filtered one by one. The input may have any depth code;
 * what the OpenCV filter does not support fails with OpenCV's own text. Results keep the input
 * depth, except that float32 results arrive as float64. Beyond the image the box, Gaussian,
 * bilateral and caller-kernel filters see a reflect-101 border (mirrored without repeating the
 * edge pixel: ... c b | a b c ...); the median filter sees a replicated border (the edge pixel
 * repeated: ... a a | a b c ...). Kernel sizes are rows x cols in pixels, anchored at the
 * centre. All five set OpenCV to one thread with optimised paths off (process-wide).
 * Besides the texts listed with each, they fail with "invalid image input" (a malformed
 * record), "out of memory", the could-not-convert text of the operation ("could not convert
 * blur result", "could not convert Gaussian blur result", "could not convert bilateral filter
 * result", "could not convert filtered image", "could not convert median result"), OpenCV's
 * text, or the catch-all ("unknown blur failure", "unknown Gaussian blur failure", "unknown
 * bilateral filter failure", "unknown filtering failure", "unknown median filter failure").
 * Windows: a kernel side (a diameter, a median size) may be at most twice the image's extent
 * along that axis plus one, or 255 when that is more (the smaller image side for the square
 * windows of the bilateral and median filters); a window from every pixel of which the image
 * is already covered past both edges changes nothing that matters and its cost grows with its
 * square. A larger one fails with the operation's window text below, after the conversion.
 * NaN and infinite pixels are passed on and reach only the outputs whose window holds them
 * (the box blur then averages each window directly instead of with running sums, and a caller
 * kernel of 50 or more elements is applied row by row instead of through the DFT); the
 * bilateral filter refuses them.
 */

/*
 * Box (mean) blur with a kernel of kernel_rows x kernel_cols pixels centred on each pixel
 * (reflect-101 border).
 * Fails with "missing image input", "kernel size must be positive" (either size <= 0),
 * "kernel size must be at most twice the image size plus one, or 255" (kernel_rows past
 * max(2 rows + 1, 255) or kernel_cols past max(2 cols + 1, 255)).
 */
ORVO_API int orvo_blur_image(const orvo_image* image, int kernel_rows, int kernel_cols, orvo_image* out);

/*
 * Gaussian blur with a kernel_rows x kernel_cols kernel (both sizes positive and odd).
 * sigma_x is the standard deviation in pixels across a row (along the columns), sigma_y down a
 * column; sigma_y 0 takes sigma_x, and both 0 derive each from its kernel size.
 * Fails with "missing image input", "Gaussian kernel size must be positive and odd",
 * "Gaussian sigma values must be non-negative", "Gaussian kernel size must be at most twice the
 * image size plus one, or 255" (as for the box blur).
 */
ORVO_API int orvo_gaussian_blur_image(const orvo_image* image, int kernel_rows, int kernel_cols, double sigma_x,
                                      double sigma_y, orvo_image* out);

/*
 * Edge-preserving bilateral filter over a neighbourhood of `diameter` pixels; sigma_color is in
 * grey levels, sigma_space in pixels (uint8 and float32 inputs of 1 or 3 planes; other depths
 * fail with OpenCV's text).
 * Fails with "missing image input", "bilateral filter diameter must be positive",
 * "bilateral filter sigma values must be positive" (checked in that order), then after the
 * conversion "bilateral filter diameter must be at most twice the smaller image side plus one,
 * or 255" and, for float32 images, "bilateral filter pixel values must be finite and span less
 * than the float32 range" (a NaN or infinite pixel, or (largest - smallest) x planes beyond
 * 3.4e38: OpenCV indexes its weight table with that span and would read outside it).
 */
ORVO_API int orvo_bilateral_filter_image(const orvo_image* image, int diameter, double sigma_color,
                                         double sigma_space, orvo_image* out);

/*
 * Correlates the image with a one-plane `kernel` (any depth; kernel element (r, c) is row r,
 * column c; the kernel is not mirrored), anchored at the kernel centre, no offset.
 * double_output 1 returns float64 with unclipped sums; any other value keeps the input depth
 * (with saturation).
 * Fails with "missing image or kernel input" (either NULL), "invalid image input" (the image,
 * then the kernel), "filter kernel must be a 2D matrix" (a kernel of more than one plane).
 * A NaN or infinite kernel element reaches every output (it is in every window).
 */
ORVO_API int orvo_filter2d_image(const orvo_image* image, const orvo_image* kernel, int double_output,
                                 orvo_image* out);

/*
 * Median filter over a kernel_size x kernel_size square (kernel_size positive and odd; 1 copies
 * the input), with the edge pixels replicated beyond the border (not reflect-101 as the other
 * filters here). OpenCV takes uint8, uint16 and float32 for sizes 3 and 5 and only uint8 above;
 * other depths fail with its text.
 * Fails with "missing image input", "median filter size must be positive and odd",
 * "median filter size must be at most twice the smaller image side plus one, or 255".
 */
ORVO_API int orvo_median_image(const orvo_image* image, int kernel_size, orvo_image* out);

/* (filters: end of section) */

/* ======================================================================================== */
/* 2-D operations: morphology and thinning                                                    */
/* ======================================================================================== */

/*
 * Builds a one-plane uint8 structuring element of element_rows x element_cols holding 0 and 1
 * (leaves OpenCV's thread and optimisation settings as they are),
 * anchored at its centre. shape: 0 rectangle, 1 cross, 2 ellipse, 3 diamond (with r = rows / 2
 * and c = cols / 2, row i holds columns c - d .. c + d with d = r - |i - r|, cut at the edges;
 * 1 x 1 is a single 1). Release with orvo_free_decoded_image.
 * Fails with "structuring element size must be positive", "unsupported structuring element shape",
 * "structuring element must not exceed 268435456 elements" (element_rows x element_cols past
 * 2^28), "out of memory", "could not create structuring element",
 * "unknown morphology element failure".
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
 * depth (float32 arrives as float64). Release with orvo_free_decoded_image. Sets OpenCV to one
 * thread with optimised paths off (process-wide), as orvo_thin_image does.
 * iterations: any positive count. Repeating an erosion or dilation past the point where the
 * image stops changing (or, for an element without its anchor, starts repeating a short cycle)
 * changes nothing, so the count handed to OpenCV is cut to the smallest one with the same result
 * (an element that fills its whole box: once the merged box reaches three times the image side
 * past every pixel); 2147483647 iterations cost no more than the image needs. A NaN pixel may
 * decide the result of every window it reaches, which such counts make the whole image.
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

/* All three set OpenCV to one thread with optimised paths off (process-wide). */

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
 * OpenCV's text. The span is that of the finite derivatives: where a NaN or infinite pixel (or
 * a derivative past the double range) reaches, the non-finite derivative is passed on (NaN as
 * NaN, infinities as infinities) and the rest of the image still spans [0, 1].
 * Fails with "missing image input", "invalid image input", "sobel requires a single-channel image",
 * "could not convert sobel result", OpenCV's text, "unknown sobel failure".
 */
ORVO_API int orvo_sobel_image(const orvo_image* image, int order_x, int order_y, orvo_image* out);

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
 * "invalid image input". All of them set OpenCV to one thread with optimised paths off
 * (process-wide). Besides the texts listed with each, they fail with "out of memory", their
 * could-not-convert text ("could not convert threshold result", "could not convert distance
 * result", "could not convert distance transform result", "could not convert filled binary
 * image", "could not convert label image", "could not convert connected-components labels"),
 * OpenCV's text, or the catch-all ("unknown threshold failure", "unknown distance transform
 * failure" for both distance transforms, "unknown binary fill failure", "unknown binary label
 * failure", "unknown connected-components failure").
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
 * Fills the holes of the foreground: background regions that no background path under
 * `connectivity` (4 or 8, the connectivity of the background) joins to the border of the image
 * become foreground. With 4 a hole whose only way out is a diagonal step between two foreground
 * pixels is filled; with 8 it drains. Objects inside holes are covered; an image of one row or
 * column has no hole. Result: uint8 image, values 0 and 255.
 * Fails with "missing image input", "connectivity must be 4 or 8", the binarisation texts,
 * "out of memory", "could not convert filled holes image", OpenCV's text, or
 * "unknown hole fill failure".
 */
ORVO_API int orvo_fill_holes_image(const orvo_image* image, int connectivity, orvo_image* out);

/*
 * The perimeter of the foreground: a foreground pixel is on it when one of its neighbours under
 * `connectivity` (4: the four edge neighbours; 8: all eight) is background or lies outside the
 * image, so foreground on the image border is always on it and 8 gives the thicker perimeter.
 * Result: uint8 image, values 0 and 255.
 * Fails with "missing image input", "connectivity must be 4 or 8", the binarisation texts,
 * "out of memory", "could not convert perimeter image", OpenCV's text, or
 * "unknown binary perimeter failure".
 */
ORVO_API int orvo_perimeter_image(const orvo_image* image, int connectivity, orvo_image* out);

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
 * All four set OpenCV to one thread with optimised paths off (process-wide). Besides the texts
 * listed with each, they fail with "out of memory", their could-not-convert text ("could not
 * convert CLAHE result", "could not convert DCT result", "could not convert denoise result",
 * "could not convert inpaint result"), OpenCV's text, or the catch-all ("unknown CLAHE
 * failure", "unknown DCT failure", "unknown denoise failure", "unknown inpaint failure").
 */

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
 * "denoise currently supports uint8 images", "denoise window sizes must be at most twice the
 * smaller image side plus one, or 255" (either window), "denoise supports single-channel or RGB
 * images".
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
 * Leaves OpenCV's thread and optimisation settings as they are.
 * Fails with "missing Radon transform input" (pixels or angles NULL),
 * "Radon transform dimensions must be positive" (rows, cols or angle_count <= 0),
 * "out of memory", or "unknown Radon transform failure".
 */
ORVO_API int orvo_radon_transform(const double* pixels, int rows, int cols, const double* angles, int angle_count,
                                  orvo_radon_result* out);

/*
 * Releases a Radon result: frees both blocks, sets them to NULL and rows, cols, offset_count to 0;
 * message is left unchanged. NULL does nothing; may be called twice.
 */
ORVO_API void orvo_free_radon_result(orvo_radon_result* result);

/*
 * Inverse Radon transform by filtered back-projection, the inverse of orvo_radon_transform's
 * geometry. `projections` holds `bins` x `angle_count` doubles, column-major (column i the
 * projection at angles[i] degrees, exactly as orvo_radon_result.projections); bin b lies at
 * offset b - bins / 2 (integer division) from the image centre, so the forward transform's
 * bins -L .. L are taken as they come. Result pixel (r, c) sits where the forward transform
 * puts it (x = c - (cols - 1) / 2, y = (rows - 1) / 2 - r, integer division).
 *  - filter: 0 none (plain back-projection), 1 Ram-Lak (ramp), 2 Shepp-Logan, 3 cosine,
 *    4 Hamming, 5 Hann. The ramp is the band-limited one (impulse response 1/4 at 0,
 *    -1 / (pi j)^2 at odd j), applied through a real DFT of each projection zero-padded to
 *    max(64, the power of two >= 2 * bins) samples; the windows are taken at w / d for the
 *    frequency w in radians per sample (0 .. pi): Shepp-Logan sin(w / 2d) / (w / 2d), cosine
 *    cos(w / 2d), Hamming 0.54 + 0.46 cos(w / d), Hann (1 + cos(w / d)) / 2.
 *  - frequency_scaling d, 0 < d <= 1: frequencies above d * pi are removed and the window is
 *    stretched to end there (1 keeps the whole band; ignored for filter 0).
 *  - interpolation: 0 nearest bin (halves go up), 1 linear between the two bins around the
 *    projected position; positions outside the bins add nothing.
 *  - output_rows, output_cols: the result's size, or both 0 for the size the projections
 *    imply: the largest side N whose forward transform gives at most `bins` bins, rounded down
 *    to an even number (N = 2m and 2m + 1 give the same bins; 512 for 729 bins), at least 1.
 * The sum over the angles is scaled by pi / (2 * angle_count): the angles are taken to cover
 * 180 degrees evenly. Result: rows x cols matrix of doubles, column-major, released with
 * orvo_free_double_matrix. `out` NULL: -1 with nothing written.
 * Leaves OpenCV's thread and optimisation settings as they are.
 * Fails with "missing inverse Radon transform input" (projections or angles NULL),
 * "inverse Radon transform dimensions must be positive" (bins or angle_count <= 0),
 * "unsupported inverse Radon filter", "frequency scaling must be greater than 0 and at most 1",
 * "unsupported inverse Radon interpolation",
 * "output size must be positive, or 0 by 0 for the size the projections imply",
 * "projection angles must be finite", "inverse Radon output is too large" (a result of more than
 * 2^28 bytes that is also more than 64 times the projections' bytes), "out of memory", OpenCV's
 * text, or
 * "unknown inverse Radon transform failure".
 */
ORVO_API int orvo_inverse_radon_transform(const double* projections, int bins, int angle_count,
                                          const double* angles, int filter, double frequency_scaling,
                                          int interpolation, int output_rows, int output_cols, orvo_matrix* out);

/*
 * Log-polar resampling around the image centre (cols / 2, rows / 2): result columns run along the
 * logarithm of the radius, up to exp(cols / magnitude_scale) pixels; result row i holds the angle
 * 360 * i / rows degrees (measured from the +x axis towards +row); bilinear interpolation. Result pixels whose source
 * lies outside the image are 0. Result: the input's size, planes and depth (float32 stays
 * float32), released with orvo_free_decoded_image.
 * Leaves OpenCV's thread and optimisation settings as they are.
 * Fails with "missing log-polar image input", "log-polar magnitude scale must be positive",
 * "invalid image input", "out of memory", OpenCV's text, "unknown log-polar transform failure".
 */
ORVO_API int orvo_log_polar(const orvo_image* image, double magnitude_scale, orvo_image* out);

/* (Radon and log-polar: end of section) */

/* ======================================================================================== */
/* Segmentation                                                                               */
/* ======================================================================================== */

/*
 * Each operation returns two images; both pointers must be non-NULL (else -1 at once, nothing
 * written). Failure texts go into the first result's message unless stated otherwise; after a
 * failure neither result holds a block. Release both with orvo_free_decoded_image. Results keep
 * the depth stated (float64 stays float64, uint8 stays uint8). Only the watershed changes
 * OpenCV's thread and optimisation settings.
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
 * a NaN value), "could not convert grabcut output", "out of memory", OpenCV's text,
 * "unknown grabcut failure".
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
 * more clusters than pixels), "unknown k-means failure".
 */
ORVO_API int orvo_kmeans_image(const orvo_image* image, int clusters, orvo_image* labels_out, orvo_image* centers_out);

/*
 * SLICO superpixels of an 8-bit image with 1 (grey) or 3 (RGB) planes.
 * region_size: average superpixel edge in pixels, >= 2; ruler: smoothness, > 0;
 * iterations: 1 to 1000 (each walks the whole image).
 * labels_out: rows x cols, 1 plane, float64: superpixel numbers starting at 0.
 * contour_out: rows x cols, 1 plane, uint8: thin boundary mask (non-zero on boundaries).
 * Fails with "superpixels require positive region size, ruler, and iteration count" (a NaN ruler
 * included), "superpixel iterations must be at most 1000", "invalid image input",
 * "superpixels require an 8-bit grayscale or RGB image",
 * "superpixel region size must be less than twice the smaller image side",
 * "could not convert superpixel output", "out of memory", OpenCV's text,
 * "unknown superpixel failure".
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

/*
 * The volume operations of this and the next two sections are the library's own code: no
 * OpenCV call, its settings left alone. Working storage that cannot be had ends a call with
 * "out of memory"; any other unexpected failure reports the operation's catch-all:
 * "unknown 3-D labelling failure", "unknown 3-D fill failure", "unknown 3-D perimeter failure",
 * "unknown 3-D box filter failure", "unknown 3-D Gaussian filter failure",
 * "unknown 3-D median filter failure", "unknown 3-D morphology failure",
 * "unknown 3-D area opening failure", "unknown 3-D regional maximum failure".
 */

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
 * kernel" (r beyond 2147483647); "sigma must be at most a third of the largest volume side, or
 * 42" (the kernel's 2 r + 1 taps past max(2 x largest extent + 1, 255)); "out of memory".
 */
ORVO_API int orvo_gaussian_filter_volume(const orvo_volume* volume, double sigma, orvo_volume* out);

/*
 * Separable Gaussian with a standard deviation per axis: sigmas[0] along i (rows), sigmas[1]
 * along j (cols), sigmas[2] along k (slices), each in voxels (a sigma of s mm on a scan with a
 * voxel spacing of h mm along that axis is s / h voxels). Each axis has its own kernel by the
 * rule of orvo_gaussian_filter_volume (2r + 1 normalised taps, r = ceil(3 * sigma), at least
 * 1) and edge voxels are repeated beyond the border; three equal sigmas give exactly
 * orvo_gaussian_filter_volume's result. Result: float64 volume of the input's extents.
 * The input may have any depth code 0..6 and is never modified; `out` is caller-allocated and is
 * zeroed first. On success it holds a new block owned by the caller (release with
 * orvo_free_volume). Returns 0, or -1 with the text in out->message and no block owned:
 * "invalid 3-D volume input" (NULL volume, NULL data, an extent <= 0, unsupported depth, or a
 * byte_count other than rows * cols * slices * element size); sigmas NULL ->
 * "invalid 3-D volume input"; the first of sigmas[0..2] that is <= 0, NaN or infinite ->
 * "sigma must be a positive finite scalar", whose radius is beyond 2147483647 -> "sigma is too
 * large for a 3-D Gaussian kernel", whose kernel is longer than the isotropic filter allows ->
 * "sigma must be at most a third of the largest volume side, or 42"; "out of memory".
 */
ORVO_API int orvo_anisotropic_gaussian_filter_volume(const orvo_volume* volume, const double* sigmas, orvo_volume* out);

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
/* Volumes: distance transform and resizing                                                   */
/* ======================================================================================== */

/*
 * Exact Euclidean distance transform: for every voxel the distance to the nearest set voxel
 * (value != 0; NaN counts as set), 0 on set voxels, +inf everywhere when no voxel is set.
 * `spacing` points to the voxel size along i (rows), j (cols) and k (slices), in any unit the
 * distances then come in (mm for a scan of 0.5 x 0.7 x 1.25 mm voxels); NULL means 1, 1, 1.
 * Separable and linear in the number of voxels (lower envelopes of parabolas, one pass per
 * axis). Result: float64 volume of the input's extents.
 * `nearest` may be NULL (unlike other functions with two result records): when given it is
 * zeroed and receives a float64 volume of the same extents holding, for every voxel, the
 * 1-based linear position (i + rows * (j + cols * k) + 1, as the numerical environment indexes
 * an array) of a nearest set voxel (one of them where several lie at the same distance), 0
 * when no voxel is set. `out` NULL: -1 with nothing written.
 * The input may have any depth code 0..6 and is never modified. On success the result records
 * hold new blocks owned by the caller (release each with orvo_free_volume). Returns 0, or -1
 * with the text in out->message and neither record owning a block:
 * "invalid 3-D volume input" (NULL volume, NULL data, an extent <= 0, unsupported depth, or a
 * byte_count other than rows * cols * slices * element size); "voxel spacing must be positive
 * and finite" (the first of spacing[0..2] that is <= 0, NaN or infinite); "out of memory";
 * "unknown 3-D distance transform failure".
 */
ORVO_API int orvo_distance_transform_volume(const orvo_volume* volume, const double* spacing, orvo_volume* out,
                                            orvo_volume* nearest);

/*
 * Resizes a volume by interpolation, to a target size or by scale factors: exactly one of
 * `size` (three voxel counts along i, j, k) and `factors` (three positive scales; the result
 * has ceil(extent * factor) voxels along each axis) is given, the other is NULL.
 * Voxel centres are aligned (the convention of OpenCV's resize): along an axis of n input and m
 * result voxels with scale s (the factor given, or m / n for a target size), result voxel o
 * (0-based) samples the input at x = (o + 0.5) / s - 0.5; sample positions beyond the volume
 * take the edge voxels. `method`: 0 nearest (voxel floor(x + 0.5)), 1 linear (the two voxels
 * around x along each axis), 2 cubic (the four around x, Keys' kernel with a = -0.5, which can
 * overshoot at edges). No smoothing is applied before shrinking. Result: float64 volume of the
 * new extents.
 * The input may have any depth code 0..6 and is never modified; `out` is caller-allocated and is
 * zeroed first. On success it holds a new block owned by the caller (release with
 * orvo_free_volume). Returns 0, or -1 with the text in out->message and no block owned:
 * "invalid 3-D volume input" (NULL volume, NULL data, an extent <= 0, unsupported depth, or a
 * byte_count other than rows * cols * slices * element size); then, in this order,
 * "give either a target size or scale factors, not both" (both or neither given), per axis
 * "target size must be positive" (a size < 1) or "scale factors must be positive and finite"
 * (<= 0, NaN or infinite) or "resized volume is too large" (more than 2147483647 voxels along
 * an axis), "unsupported interpolation method", "resized volume is too large" (a result of more
 * than 2^28 bytes that is also more than 64 times the input's bytes), "out of memory",
 * "unknown 3-D resize failure".
 */
ORVO_API int orvo_resize_volume(const orvo_volume* volume, const int* size, const double* factors, int method,
                                orvo_volume* out);

/* (volume distance and resizing: end of section) */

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
 * Sets OpenCV to one thread with optimised paths off (process-wide).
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
 * and shifted to OpenCV's 0-based pixel coordinates. An entry with no points is measured as
 * OpenCV measures an empty point set (length 0, area 0, an empty hull, no defects), so it never
 * fails the other entries. None of these functions changes OpenCV's thread or optimisation
 * settings except orvo_bounding_rect.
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
 * without rescaling (a float image in [0, 1] becomes 0s and 1s; NaN becomes 0, infinities 0 or
 * 255). Detector parameters go to OpenCV unchecked, except the bounds given with each detector
 * (the sizes of the work they ask for). They set OpenCV to one thread with its optimised paths
 * off (process-wide).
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

/*
 * Shi-Tomasi corners (good features to track); `max_corners` <= 0 means no limit.
 * `block_size` is a square window: past twice the smaller image side plus one (or 255) it fails
 * with "corner block size must be at most twice the smaller image side plus one, or 255".
 * A `min_distance` beyond rows + cols exceeds every distance between two pixels and keeps the
 * strongest corner alone; it is handed to OpenCV as rows + cols + 1 (same corners), since from
 * about 2^31 on OpenCV's grid of distance-sized cells would wrap its int arithmetic.
 */
ORVO_API int orvo_detect_gftt(const orvo_image* image, int max_corners, double quality_level, double min_distance,
                              int block_size, double k, orvo_matrix* out);

/* Harris corners with the same parameters (and bounds) as orvo_detect_gftt (k is the Harris constant). */
ORVO_API int orvo_detect_harris(const orvo_image* image, int max_corners, double quality_level,
                                double min_distance, int block_size, double k, orvo_matrix* out);

/* KAZE (threshold 0.001, 4 octaves of 4 layers). */
ORVO_API int orvo_detect_kaze(const orvo_image* image, orvo_matrix* out);

/*
 * MSER regions as keypoints: each region's bounding box gives x, y (box centre), size (its
 * longer side), angle -1, response 0, octave 0, class_id (0-based position). Works on 1- and
 * 3-plane images (4 planes drop alpha). When MSER finds nothing in a 1-plane image, the
 * non-zero 4-connected blobs with min_area <= area <= max_area are returned instead.
 * max_evolution at most 100000 (each step of the colour algorithm walks its edge list);
 * edge_blur_size (a square blur of colour images) at most twice the smaller image side plus
 * one, or 255.
 * Fails as the other detectors, with "missing MSER image input", "MSER detection requires a
 * one-, three-, or four-channel image", "MSER evolution steps must be at most 100000",
 * "MSER edge blur size must be at most twice the smaller image side plus one, or 255" and
 * "unknown MSER detection failure".
 */
ORVO_API int orvo_detect_mser(const orvo_image* image, int delta, int min_area, int max_area, double max_variation,
                              double min_diversity, int max_evolution, double area_threshold, double min_margin,
                              int edge_blur_size, orvo_matrix* out);

/*
 * ORB (FAST threshold 20); `score_type` 0 Harris, 1 FAST. `n_levels` below 1 fails with
 * "ORB level count must be positive" (OpenCV would write outside its level table), above 255
 * with "ORB level count must be at most 255" (a scale factor of 1.02 reaches one pixel in fewer
 * levels); `n_features` beyond the image's pixel count (or 100000, when that is more) fails
 * with "ORB feature count must be at most the image's pixel count, or 100000" (OpenCV reserves
 * room for twice each level's share).
 */
ORVO_API int orvo_detect_orb(const orvo_image* image, int n_features, double scale_factor, int n_levels,
                             int edge_threshold, int first_level, int wta_k, int score_type, int patch_size,
                             orvo_matrix* out);

/*
 * SIFT (n_features 0 keeps all). n_octave_layers above 255 fails with "SIFT octave layers must
 * be at most 255" (OpenCV keeps layers + 3 blurred images per octave); a sigma whose blur
 * kernel (about 8 sigma + 1) passes the window rule of the filters along the smaller image side
 * fails with "SIFT sigma must be at most a quarter of the smaller image side, or 31.75".
 */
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
 * SURF. This build has no patented (non-free) algorithms: the call always fails (checked
 * before the image) with OpenCV's error text carrying "SURF is a patented algorithm and is
 * excluded from this build (no non-free algorithms)", or "unknown SURF detector failure".
 */
ORVO_API int orvo_detect_surf(const orvo_image* image, double hessian_threshold, int n_octaves,
                              int n_octave_layers, int extended, int upright, orvo_matrix* out);

/*
 * Descriptor extractors, each in two forms with fixed parameters (OpenCV's defaults):
 *   orvo_compute_<name>_descriptors(image, keypoints, out): the descriptors of the keypoints in
 *     `keypoints` (a keypoint matrix as above) as a descriptor image in `out` (release with
 *     orvo_free_decoded_image). OpenCV drops the keypoints it cannot describe (ORB and BRISK
 *     those near the border) and may set some of their values (BRISK and KAZE the angle they
 *     measure); the rows follow the keypoints it kept, in their order.
 *   orvo_compute_<name>_descriptors_with_keypoints(image, keypoints, descriptors_out,
 *     keypoints_out): the same descriptor image in `descriptors_out`, and in `keypoints_out` the
 *     kept keypoints as OpenCV left them, as a keypoint matrix whose column i is the keypoint of
 *     descriptor row i (cols 0 when none was kept; release with orvo_free_keypoint_matrix).
 *     Both result records are required (either NULL returns -1 writing nothing); failure texts
 *     go into descriptors_out.message and a failure leaves neither record owning a block.
 *     Passing keypoints_out back as `keypoints` describes the same keypoints again: the same
 *     rows, in the same order.
 * Both forms fail with the member's missing-input text when `image` or `keypoints` is NULL
 * ("missing ORB descriptor input", ...), "invalid image input", "feature detection requires a
 * one-, three-, or four-channel image", "keypoint matrix values must be finite" (a NaN or
 * infinite x, y, size, angle or response), "descriptor matrix must be single-channel",
 * "out of memory", OpenCV's own text, or "unknown descriptor extraction failure"; the second
 * form also with "descriptor rows do not match the kept keypoints" (OpenCV kept a different
 * number of keypoints than it described; not seen with these extractors).
 */

/*
 * AKAZE descriptors (MLDB): 61 uint8 values per keypoint; class_id must name one of AKAZE's
 * scale levels for this image (0-based, as orvo_detect_akaze writes it; at most 16 levels, fewer
 * for small images), or OpenCV refuses the list with its own text; "missing AKAZE descriptor
 * input".
 */
ORVO_API int orvo_compute_akaze_descriptors(const orvo_image* image, const orvo_matrix* keypoints, orvo_image* out);
/* AKAZE descriptors with the keypoints they describe (see the extractor rules above). */
ORVO_API int orvo_compute_akaze_descriptors_with_keypoints(const orvo_image* image, const orvo_matrix* keypoints,
                                                           orvo_image* descriptors_out, orvo_matrix* keypoints_out);

/*
 * BRISK descriptors (threshold 30, 3 octaves, pattern scale 1): 64 uint8 values per keypoint;
 * keypoints whose sampling pattern leaves the image are dropped, the kept ones get BRISK's own
 * orientation as their angle; "missing BRISK descriptor input".
 */
ORVO_API int orvo_compute_brisk_descriptors(const orvo_image* image, const orvo_matrix* keypoints, orvo_image* out);
/* BRISK descriptors with the keypoints they describe (see the extractor rules above). */
ORVO_API int orvo_compute_brisk_descriptors_with_keypoints(const orvo_image* image, const orvo_matrix* keypoints,
                                                           orvo_image* descriptors_out, orvo_matrix* keypoints_out);

/*
 * KAZE descriptors: 64 values per keypoint, float64; class_id must name one of KAZE's scale
 * levels for this image (0-based, as orvo_detect_kaze writes it; at most 16 levels), or OpenCV
 * refuses the list with its own text; "missing KAZE descriptor input".
 */
ORVO_API int orvo_compute_kaze_descriptors(const orvo_image* image, const orvo_matrix* keypoints, orvo_image* out);
/* KAZE descriptors with the keypoints they describe (see the extractor rules above). */
ORVO_API int orvo_compute_kaze_descriptors_with_keypoints(const orvo_image* image, const orvo_matrix* keypoints,
                                                          orvo_image* descriptors_out, orvo_matrix* keypoints_out);

/*
 * ORB descriptors (Harris score, patch 31, edge threshold 31): 32 uint8 values per keypoint;
 * keypoints near the border (within about the edge threshold at their pyramid level) are
 * dropped; octaves beyond the 8 levels extend the pyramid, octaves above 127 (past where any
 * image has shrunk away) fail with "ORB keypoint octaves must not exceed 127"; "missing ORB
 * descriptor input".
 */
ORVO_API int orvo_compute_orb_descriptors(const orvo_image* image, const orvo_matrix* keypoints, orvo_image* out);
/* ORB descriptors with the keypoints they describe (see the extractor rules above). */
ORVO_API int orvo_compute_orb_descriptors_with_keypoints(const orvo_image* image, const orvo_matrix* keypoints,
                                                         orvo_image* descriptors_out, orvo_matrix* keypoints_out);

/*
 * SIFT descriptors: 128 values per keypoint, float64; "missing SIFT descriptor input". Also
 * refuses keypoints that OpenCV would describe past its buffers: "keypoint is too small for a
 * SIFT descriptor" (a descriptor window under 5 pixels of the keypoint's octave image: sizes
 * under about 0.85 pixels at their octave, images of 3 x 3 or less) and "SIFT keypoint angles
 * must lie between -360 and 720 degrees". The octave value is read as OpenCV's packed SIFT
 * octave, as orvo_detect_sift returns it.
 */
ORVO_API int orvo_compute_sift_descriptors(const orvo_image* image, const orvo_matrix* keypoints, orvo_image* out);
/* SIFT descriptors with the keypoints they describe (see the extractor rules above). */
ORVO_API int orvo_compute_sift_descriptors_with_keypoints(const orvo_image* image, const orvo_matrix* keypoints,
                                                          orvo_image* descriptors_out, orvo_matrix* keypoints_out);

/*
 * SURF descriptors: not in this build; always fails with the SURF text of orvo_detect_surf (or
 * "unknown SURF descriptor extraction failure").
 */
ORVO_API int orvo_compute_surf_descriptors(const orvo_image* image, const orvo_matrix* keypoints, orvo_image* out);
/* SURF descriptors with their keypoints: not in this build; fails as orvo_compute_surf_descriptors. */
ORVO_API int orvo_compute_surf_descriptors_with_keypoints(const orvo_image* image, const orvo_matrix* keypoints,
                                                          orvo_image* descriptors_out, orvo_matrix* keypoints_out);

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
 * k-nearest brute-force matching with Lowe's ratio test and a cross-check, returning only the
 * kept matches, with 1-BASED query and train indices (rows 0 and 1 of the match matrix count
 * descriptor rows from 1, as orvo_draw_matches and the numerical environment take them; unlike
 * the two matchers above). `norm_type` and the descriptor preparation are those of
 * orvo_match_bruteforce (L1 and L2 for float descriptors, the Hamming norms for binary ones).
 *  - k >= 1: the nearest k train rows of every query row (fewer when the train image has fewer
 *    rows), nearest first, ties in train order.
 *  - ratio: 0 for no ratio test (all k neighbours are kept); otherwise 0 < ratio <= 1 and k >= 2,
 *    and only the nearest neighbour of a query row is kept, when its distance is below ratio
 *    times the distance of the second nearest (a query row with a single neighbour is dropped).
 *  - cross_check: non-zero keeps a match (q, t) only when q is also the nearest query row of t.
 * Matches come in query order. Sets OpenCV to one thread with its optimised paths off.
 * Fails with "missing descriptor input", "k must be at least 1", "ratio must be between 0 and 1"
 * (NaN included), "the ratio test needs k of at least 2", then the texts of
 * orvo_match_bruteforce in its order, "out of memory", OpenCV's text, "unknown k-nearest matching
 * failure".
 */
ORVO_API int orvo_match_knn(const orvo_image* query, const orvo_image* train, int norm_type, int k, double ratio,
                            int cross_check, orvo_matrix* out);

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
 * "could not convert Hough line overlay", OpenCV's own text, "unknown Hough line failure".
 */
ORVO_API int orvo_hough_lines_overlay(const orvo_image* image, orvo_image* out);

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
 *  - blend_bands: number of bands of the multi-band blender, >= 0 (OpenCV lowers a count the
 *    panorama's size cannot hold).
 * `out` receives the panorama (rows, cols, planes as OpenCV makes them; 8-bit for 8-bit
 * inputs, planes R, G, B). Release with orvo_free_decoded_image. OpenCV may use several threads
 * inside this call; its settings are not changed.
 * Fails with "missing stitching image list" (NULL list, count <= 0 or NULL images),
 * "blend band count must not be negative", "invalid image input", "stitching failed: need more images" (also when no two images overlap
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
 * The maps of the two robust estimators below take points1 (N x 2, x and y) onto points2 (N x 2)
 * and are chosen by `method`: 0 every point (least squares over all pairs), 1 RANSAC (pairs whose
 * reprojection error exceeds `threshold` pixels are outliers), 2 LMedS (least median of squares;
 * `threshold` unused). RANSAC and LMedS draw their samples from a generator OpenCV seeds the same
 * way on every call, so a call is repeatable; `max_iterations` (1 .. 100000) bounds their sampling and
 * `confidence` (0 < c < 1) ends it early. Results: `out` the map, `inliers` an N x 1 matrix of 1
 * (inlier) and 0 (outlier), all 1 for method 0. Both records are required (either NULL: -1 with
 * nothing written) and failure texts go into out's message; after a failure neither owns a
 * block. Fail, in this order, with the shape text, "unsupported estimation method",
 * "reprojection threshold must be positive and finite" (RANSAC), "maximum iterations must be
 * between 1 and 100000" and "confidence must be between 0 and 1" (RANSAC and LMedS), the
 * could-not-estimate
 * text, "out of memory", OpenCV's text, or the catch-all.
 */

/*
 * Homography H (3 x 3, H(2,2) = 1) of N >= 4 pairs, [x2 y2 1]' ~ H [x1 y1 1]'.
 * Shape text "point inputs must be matching N-by-2 matrices with at least four rows";
 * "could not estimate a homography" (degenerate points); "unknown homography estimation failure".
 */
ORVO_API int orvo_estimate_homography(const double* points1, int rows1, int cols1, const double* points2, int rows2,
                                      int cols2, int method, double threshold, int max_iterations, double confidence,
                                      orvo_matrix* out, orvo_matrix* inliers);

/*
 * Affine map A (2 x 3), [x2 y2]' = A [x1 y1 1]': with `partial` 0 the full map (6 degrees of
 * freedom, N >= 3), otherwise rotation, uniform scale and translation only
 * ([a -b tx; b a ty], N >= 2). RANSAC and LMedS refine the map on the inliers (10
 * Levenberg-Marquardt steps, as OpenCV does).
 * Shape text "point inputs must be matching N-by-2 matrices with at least three rows" (two rows
 * with `partial`); "could not estimate an affine transform"; "unknown affine estimation failure".
 */
ORVO_API int orvo_estimate_affine(const double* points1, int rows1, int cols1, const double* points2, int rows2,
                                  int cols2, int partial, int method, double threshold, int max_iterations,
                                  double confidence, orvo_matrix* out, orvo_matrix* inliers);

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
 *  iterations  number of descent steps, 0 to 1000 (0 gives the bilinear enlargement of the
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
 *  "super-resolution iterations must be at most 1000",
 *  "missing super-resolution image list" (frames NULL, count <= 0 or images NULL),
 *  "invalid image input" (the first frame record that fails the record checks),
 *  "super-resolution requires one-, three-, or four-channel images",
 *  "super-resolution result must not exceed 268435456 bytes or 64 times the frames" (the
 *  enlarged image, counted in float64, against all frames' bytes),
 *  "invalid super-resolution image input" (the enlarged reference is empty),
 *  "out of memory", OpenCV's own text (for example a frame whose size differs from the
 *  reference's), "could not convert super-resolution result", or "unknown super-resolution
 *  failure".
 * Does not change OpenCV's thread or optimisation settings.
 */
ORVO_API int orvo_superres_btv(const orvo_image_list* frames, int scale, int iterations, float step, float lambda,
                               float alpha, orvo_image* out);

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
 * Anything else unexpected gives the function's catch-all: "unknown video open failure",
 * "unknown video create failure" (both create functions), "unknown video frame write failure",
 * "unknown video frame read failure", "unknown frame export failure", "unknown video property
 * failure" (get and set), "unknown video info failure", "unknown video close failure",
 * "unknown camera open failure", "unknown camera read failure", "unknown camera property
 * failure" (get and set), "unknown camera close failure". A frame result that cannot be
 * converted fails with "could not convert the frame". Neither table changes OpenCV's thread or
 * optimisation settings.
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
 * Opens a video file for reading through OpenCV's FFmpeg back end (any format it reads; image
 * sequences such as "frame_%03d.png" and stream URLs open as FFmpeg opens them). A name is never
 * run as a media pipeline description.
 * handle: receives the video handle, -1 on failure.
 * Texts: "missing video filename" (filename or handle NULL), "too many video files opened",
 * "cannot open video file".
 */
ORVO_API int orvo_avi_open(const char* filename, int* handle, char* error_text, int message_capacity);

/*
 * Creates a video file for writing colour frames of width x height pixels at fps frames per
 * second with the codec `fourcc` (as cv::VideoWriter::fourcc encodes four characters, for example
 * 'M','J','P','G' in an .avi), through OpenCV's FFmpeg back end; a name is never run as a media
 * pipeline description.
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
 * stand; anything else unexpected gives "unknown display failure", "unknown inspect failure",
 * "unknown window close failure" and, for orvo_image_to_utf, "unknown image to text failure".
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
 * "unsupported tracker type", "tracker bounding box must have positive width and height",
 * "tracker bounding box is too large" (x + width or y + height beyond 2147483647),
 * "tracker bounding box must overlap the image", "tracker bounding box must not be larger than
 * the image" (width beyond the image's cols or height beyond its rows: the trackers size their
 * models from the box), "tracker bounding box is too small for the Boosting and MIL trackers"
 * (types 3 and 4 draw random Haar features until one fits the box: 2 x 1, 1 x 2, 4 x 1, 1 x 4 or
 * 2 x 2 equal cells inside the box less its last row and column, covering at least 9 pixels;
 * boxes of width or height 1, 3 x 3, 4 x 4, 3 x 5 and 2 x 10, for example, hold none, and OpenCV
 * would draw forever), "tracker bounding box leaves the TLD tracker no room in the image" (type
 * 5 scales the frame so that the box's smaller side is at least 20 pixels and scans windows of
 * the box's shape at steps of 1.2 with a smaller side of at least 20: it needs two such window
 * sizes inside the frame and one window placed in a corner that overlaps the box by less than a
 * fifth; a box covering most of a frame of 40 x 40 or less has neither, and OpenCV crashes or
 * searches without end), OpenCV's own text, or
 * "unknown tracker initialization failure". Slots are freed only by orvo_tracker_unload_all.
 * One thread at a time.
 */
ORVO_API int orvo_tracker_init(const orvo_image* image, const double* bbox, int tracker_type, int* handle,
                               char* error_text, int message_capacity);

/*
 * Feeds the next image to the tracker of `handle` (1 to 3) and returns the box it reports as a
 * 4 x 1 matrix x, y, width, height (0-based pixels), also when the tracker has lost the target.
 * Release with orvo_free_double_matrix or orvo_free_rect_matrix.
 * Fails with "missing tracker update image input", "could not load tracker", the image texts of
 * orvo_tracker_init, "out of memory", OpenCV's own text or "unknown tracker update failure".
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
 *  scale_factor, min_neighbors: passed to the classifier unchecked, except that a scale_factor so
 *  large that the classifier's enlarged window would pass 2147483647 pixels before the scaled
 *  image is smaller than the window (an infinite one included) fails with
 *  "object detection scale factor is too large", and one so close to 1 that the scale loop
 *  would take more than 10000 scales (each a resized copy of the image) fails with
 *  "object detection scale factor is too close to 1 (more than 10000 scales)".
 * Release with orvo_free_rect_matrix (or orvo_free_double_matrix).
 * Fails with "missing object detection input", "invalid image input",
 * "object detection requires a one-, three-, or four-channel image",
 * "could not load cascade classifier", "out of memory", OpenCV's own text or
 * "unknown object detection failure".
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
 * Anything unexpected gives the function's catch-all: "unknown DNN load failure", "unknown DNN
 * forward failure", "unknown DNN layer count failure", "unknown DNN layer names failure",
 * "unknown DNN layer types failure", "unknown DNN output names failure", "unknown DNN FLOPS
 * failure", "unknown DNN parameter failure", "unknown DNN backend failure", "unknown DNN unload
 * failure".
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
 * ONNX, ".tflite" files as TFLite; any other file fails with OpenCV's "Cannot determine an origin
 * framework of files: ..."), 4 reads ONNX, 6 reads TFLite. config_file may be NULL (none; a TFLite
 * model never reads one). A failed load leaves the slot free. The network keeps OpenCV's default
 * backend and target until orvo_dnn_set_preferable_backend_target.
 * TFLite: models with one subgraph, read as they are published, with the operators CONV_2D,
 * DEPTHWISE_CONV_2D, TRANSPOSE_CONV, FULLY_CONNECTED, AVERAGE_POOL_2D, MAX_POOL_2D, ADD, SUB, MUL,
 * MAXIMUM, MINIMUM (numpy broadcasting), PRELU, LEAKY_RELU, HARD_SWISH, RELU, RELU6,
 * RELU_N1_TO_1, LOGISTIC, TANH, SOFTMAX, MEAN, PAD (any axis), RESHAPE, SQUEEZE, TRANSPOSE,
 * STRIDED_SLICE (begin, end and shrink masks), CONCATENATION, DEPTH_TO_SPACE, SPACE_TO_DEPTH,
 * RESIZE_BILINEAR and RESIZE_NEAREST_NEIGHBOR (align_corners, half_pixel_centers), QUANTIZE,
 * DEQUANTIZE and DENSIFY, with their fused activations, and the custom operator
 * Convolution2DTransposeBias (a transposed convolution plus bias). Each follows TFLite's
 * definition. Weights may be float32, float16 or quantized integers (per tensor or per channel,
 * real = scale * (q - zero_point)), dense or sparse (the TFLite sparsity format); DEQUANTIZE and
 * DENSIFY of constants are applied once at load, so a loaded model keeps float32 weights only.
 * Quantized networks (int8, uint8 and int16 activations with one scale and zero point each) run
 * in float32: each quantized tensor's value is rounded to its own grid (q = round(x / scale) +
 * zero_point, clamped to the type's range), so a quantized input is fed the blob quantized with
 * its scale and zero point, and a quantized output arrives dequantized, as the integer network
 * would compute it. A 4-D input tensor (N x H x W x C in the file) is fed by orvo_dnn_forward's
 * 1 x C x H x W blob; other inputs take the blob's values in memory order; a model with several
 * inputs receives the same blob at each. Outputs come back in the file's own layout (a 4-D output
 * as N x H x W x C) under the names of the file's output tensors;
 * orvo_dnn_get_unconnected_output_names lists them in the file's order and the first is the
 * default output of orvo_dnn_forward.
 * Fails, in this order, with "missing DNN model file", "missing DNN handle output" (handle NULL),
 * "too many DNN models loaded", "unsupported DNN model type" (outside 0 to 6),
 * "unsupported DNN model type: OpenCV 5.1 only reads ONNX and TFLite models" (1, 2, 3, 5),
 * OpenCV's text for a file it cannot read, "OpenCV returned an empty DNN model". TFLite files
 * fail with "could not open TFLite file: NAME", "corrupt TFLite file: ..." (damaged or truncated),
 * or a text naming what is not supported: "unsupported TFLite operator NAME", "unsupported TFLite
 * custom operator 'NAME'", "quantized TFLite models are not supported: tensor 'T' uses custom
 * quantization", "unsupported TFLite tensor type NAME (tensor 'T')", "TFLite models with several
 * subgraphs are not supported (N subgraphs)", "TFLite graph input 'T' is TYPE; only float32 and
 * quantized int8, uint8 and int16 inputs are supported", "sparse TFLite tensor 'T' is too large to
 * make dense", "TFLite operator I (NAME): ..." (an operator's inputs, options or shapes it cannot
 * take, such as "per-channel quantization of computed tensor 'T' is not supported").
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
 * network's default output (for a TFLite network the file's first output, for ONNX OpenCV's last
 * layer); otherwise it must be one of the names that
 * orvo_dnn_get_unconnected_output_names lists.
 * Fails with "invalid DNN handle", "missing DNN input image", "invalid image input",
 * "DNN input standard deviation values must be nonzero", "DNN input size must not exceed
 * 268435456 bytes or 64 times the image" (width x height x planes float32 values of the blob),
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
 * The names of the network's layers, in OpenCV's layer order, as a string list in `out`
 * (release with orvo_free_string_list). Fails with "invalid DNN handle", "out of memory" or
 * OpenCV's text. `out` NULL returns -1.
 */
ORVO_API int orvo_dnn_get_layer_names(int handle, orvo_string_list* out);

/*
 * The network's layer types, each type listed once, as a string list in `out` (release with
 * orvo_free_string_list). Fails with "invalid DNN handle", "out of memory" or OpenCV's text.
 * `out` NULL returns -1.
 */
ORVO_API int orvo_dnn_get_layer_types(int handle, orvo_string_list* out);

/*
 * The names of the network's unconnected outputs (the names orvo_dnn_forward's output_name
 * accepts) as a string list in `out` (release with orvo_free_string_list). Fails with
 * "invalid DNN handle", "out of memory" or OpenCV's text. `out` NULL returns -1.
 */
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
 * Catch-alls: "unknown DNN superres load failure", "unknown DNN superres upsample failure".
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
