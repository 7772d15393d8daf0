/*
 * The package's one conversion layer between Octave arrays and the library's records.
 *
 * Every family gateway (one MEX file per family: __orvo_image__, __orvo_volume__, ...) is a
 * table of operations. Its first argument names the Octave function being served; the
 * dispatcher finds the row, makes that function the current call and runs the row:
 *
 *  - Arguments are read by position with the readers below (IMG(k, "A"), INT(k, "N"), ...).
 *    Each checks the Octave type first and raises a validateattributes-style error naming the
 *    argument ("orvo_gaussblur: KROWS must be a real whole number") before the library runs.
 *    Images and volumes point straight at Octave's own storage: Octave keeps an m x n x p
 *    array column-major, which is the library's interface layout, so nothing is copied.
 *  - A row of a shared shape is one library call writing one result record; the dispatcher
 *    checks the status and copies the record once into a new Octave array (the result kind
 *    says how: as it stands, as a logical mask, keypoints as an N x 7 matrix, ...).
 *  - Result records are held by the call from the moment the library filled them until their
 *    block has been copied; an error raised in between (a shape Octave cannot hold, a later
 *    argument) releases every held record first, so no library block outlives the call.
 *  - Errors carry the identifier "orvo:<name>" (the function's name without its orvo_ prefix)
 *    and the message "<function>: <text>", the text being the library's own.
 *  - Every index the user sees is 1-based; converters that carry one say so.
 */
#ifndef ORVO_MEX_H
#define ORVO_MEX_H

#include "mex.h"
#include "orvo_core.h"

/* ---- the call ------------------------------------------------------------------------ */

/* How a row's single result record is turned into its Octave value. */
typedef enum om_result_kind {
    OM_IMAGE,        /* orvo_image -> array of the result's class, rows x cols x planes */
    OM_IMAGE_MASK,   /* orvo_image -> logical array, nonzero elements true */
    OM_VOLUME,       /* orvo_volume -> array of the result's class, rows x cols x slices */
    OM_VOLUME_MASK,  /* orvo_volume -> logical array */
    OM_MATRIX,       /* orvo_matrix -> double matrix as it stands */
    OM_KEYPOINTS,    /* 7 x N keypoint matrix -> N x 7, x and y 1-based */
    OM_MATCHES,      /* 4 x N match matrix -> N x 3 [query train distance], indices 1-based */
    OM_MATCHES_BASE1,/* the same from a match matrix whose indices already count from 1 */
    OM_RECTS,        /* 4 x N rectangles -> N x 4 [x y width height], corner 1-based */
    OM_CIRCLES,      /* 3 x N circles -> N x 3 [x y radius], centre 1-based */
    OM_CONTOURS,     /* orvo_contour_list -> column cell array, one n x dims matrix each */
    OM_TENSOR,       /* orvo_tensor -> double array of the tensor's (reversed) extents */
    OM_STRINGS,      /* orvo_string_list -> column cell array of char row vectors */
    OM_CUSTOM        /* the row sets its outputs itself */
} om_result_kind;

/* One operation of a family gateway. `call` gets the result record of `kind` (unused for
 * OM_CUSTOM) and returns the library's status. */
typedef struct om_row {
    const char* name;       /* the Octave function served, e.g. "orvo_gaussblur"; "f__v" is variant v of f */
    om_result_kind kind;
    int (*call)(void* result);
} om_row;

/* The body of every family gateway's mexFunction. */
void om_dispatch(const om_row* rows, size_t row_count, int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

/* Raises the current function's error: releases every held record, then raises with the
 * identifier "orvo:<name>" and the message "<function>: " followed by the formatted text. */
void om_fail(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((noreturn, format(printf, 1, 2)))
#endif
    ;

/* Fails with `message` unless status is 0 (1 is also success where a function says so). */
void om_check(int status, const char* message);

/* ---- arguments (k counts from 0 after the function name) ---------------------------------- */

int om_arg_count(void);
int om_out_count(void);          /* outputs asked for, at least 1 */
const mxArray* om_arg(int k, const char* name);  /* fails when absent */

/* Image / volume records over the array's own storage (real numeric or logical, <= 3 dims). */
const orvo_image* om_image(int k, const char* name);
const orvo_volume* om_volume(int k, const char* name);
/* The same record kept by the caller (for lists of images). */
void om_image_from(const mxArray* array, const char* name, orvo_image* image);

int om_int(int k, const char* name);            /* real whole number in int range */
double om_double(int k, const char* name);      /* real finite scalar */
double om_real(int k, const char* name);        /* real scalar, may be Inf or NaN */
const char* om_string(int k, const char* name); /* char row vector ("" allowed); NULL when [] */
/* A real array of exactly `count` elements read as doubles (copied into call storage), or
 * NULL when the argument is empty and `count` elements are optional (optional != 0). */
const double* om_doubles(int k, const char* name, size_t count, int optional);
/* A cell array of char row vectors (or one char row vector) as a list of texts, with its
 * length in *count; the list lives in call storage. */
const char* const* om_strings(int k, const char* name, int* count);
/* Storage for a converted argument (a copied list), freed when the call ends or fails. */
void* om_alloc(size_t bytes);

/* A real double matrix: its data, rows and cols (no copy). */
const double* om_double_matrix(int k, const char* name, int* rows, int* cols);

/* ---- results -------------------------------------------------------------------------- */

/* Holds a filled result record until it is taken or the call fails (then its orvo_free_*
 * releases it). A handler takes every record it holds before it returns. */
void om_hold_image(orvo_image* image);
void om_hold_matrix(orvo_matrix* matrix);
void om_hold_volume(orvo_volume* volume);
void om_hold_contours(orvo_contour_list* list);
void om_hold_circles(orvo_matrix* circles); /* released with orvo_free_circle_matrix */

/* Copies a held record once into a new Octave value and releases it. */
mxArray* om_take_image(orvo_image* image, int as_mask);
mxArray* om_take_volume(orvo_volume* volume, int as_mask);
mxArray* om_take_matrix(orvo_matrix* matrix);
mxArray* om_take_contours(orvo_contour_list* list);
/* A 7 x N keypoint record as an N x 7 matrix with x and y 1-based. */
mxArray* om_take_keypoints(orvo_matrix* keypoints);
/* A column matrix of `count` doubles (count may be 0). */
mxArray* om_column(const double* values, size_t count);

/* Sets output k when the caller asked for it (output 0 is always set). */
void om_set_out(int k, mxArray* value);

/* The empty result of a function that returns nothing. */
#define om_empty() mxCreateDoubleMatrix(0, 0, mxREAL)

/* Functions reporting through a caller buffer (the library's failure-only form): the call is
 * made with TEXT as its last two arguments, and a failure raises the buffer's text. */
#define BUFFER_CALL(expr)                                                                                            \
    do {                                                                                                             \
        char text_[ORVO_MESSAGE_SIZE];                                                                               \
        text_[0] = '\0';                                                                                             \
        if ((expr) != 0) {                                                                                           \
            om_fail("%s", text_);                                                                                    \
        }                                                                                                            \
    } while (0)
#define TEXT text_, (int)sizeof text_

/* Shorthands for the rows of the tables. */
#define IMG(k, name) om_image((k), (name))
#define VOL(k, name) om_volume((k), (name))
#define INT(k, name) om_int((k), (name))
#define DBL(k, name) om_double((k), (name))
#define STR(k, name) om_string((k), (name))

#define OM_ROW(fname, kind, record_type, call_expr)                                                                  \
    static int run_##fname(void* result_record)                                                                     \
    {                                                                                                                \
        record_type* out = (record_type*)result_record;                                                              \
        return (call_expr);                                                                                          \
    }
#define OM_TABLE_ENTRY(fname, kind, record_type, call_expr) {#fname, kind, run_##fname},

/* A custom row: its handler gw_<fname> reads its arguments and sets its outputs itself. */
#define OM_CUSTOM_ROW(fname) {#fname, OM_CUSTOM, gw_##fname},

#endif
