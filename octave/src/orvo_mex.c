/* The package's conversion layer (see orvo_mex.h). */
#define _DEFAULT_SOURCE /* madvise */
#include "orvo_mex.h"

#include <math.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#if defined(__linux__)
#include <sys/mman.h>
#endif

/* Counts arguments after the function name. The per-argument arrays in `call` have this size, and
   om_dispatch refuses longer calls before a handler can index them. */
#define MAX_ARGS 24
#define MAX_HELD 16
/* Lists of up to this many doubles use the argument's slot in `call`; longer ones go through
   om_alloc. */
#define INLINE_DOUBLES 8
#define MAX_ALLOCATIONS 64

/* Common shape for the library's free functions, so one held list can serve records of different
   types. */
typedef void (*release_fn)(void*);

/* The call being served. Octave runs one MEX call at a time on its interpreter thread. */
static struct {
    /* For a row orvo_imread this is "orvo_imread", the prefix of error messages, while short_name
       is "imread", the tail of the error identifier. */
    const char* function;
    const char* short_name;
    int nlhs;
    mxArray** plhs;
    int nrhs;
    const mxArray** prhs;
    /* One slot per argument position, so pointers to different arguments stay valid together for
       the whole call. */
    orvo_image images[MAX_ARGS];
    orvo_volume volumes[MAX_ARGS];
    double doubles[MAX_ARGS][INLINE_DOUBLES];
    /* Results owned by the library and not yet copied to Octave. A NULL record marks a free slot.
       Only the address is stored, so a record must outlive its entry. */
    struct {
        void* record;
        release_fn release;
    } held[MAX_HELD];
    void* allocations[MAX_ALLOCATIONS]; /* argument storage of this call, freed when it ends */
} call;

/* Frees the call's argument storage (texts, copied lists). */
static void free_allocations(void)
{
    int i;
    for (i = 0; i < MAX_ALLOCATIONS; ++i) {
        if (call.allocations[i]) {
            mxFree(call.allocations[i]);
            /* An emptied slot can be reused, and a second pass will not free the block again. */
            call.allocations[i] = NULL;
        }
    }
}

/* Takes ownership of the block. When the list is full the block is freed here, because om_fail can
   free only what the list contains. */
static void keep_allocation(void* block)
{
    int i;
    for (i = 0; i < MAX_ALLOCATIONS; ++i) {
        if (!call.allocations[i]) {
            call.allocations[i] = block;
            return;
        }
    }
    mxFree(block);
    om_fail("too many arguments to copy");
}

/* The block belongs to the call: callers must not free it or keep it beyond the call. A request
   for 0 bytes becomes 1, so there is a real block to record. */
void* om_alloc(size_t bytes)
{
    void* block = mxMalloc(bytes > 0 ? bytes : 1);
    keep_allocation(block);
    return block;
}

/* ---- failure ------------------------------------------------------------------------- */

static void release_held(void)
{
    int i;
    for (i = 0; i < MAX_HELD; ++i) {
        if (call.held[i].record) {
            /* The slot is emptied before the callback runs, so the list never names a record that
               has already been released. */
            void* record = call.held[i].record;
            call.held[i].record = NULL;
            call.held[i].release(record);
        }
    }
}

/* Raises through Octave's error() with a struct, so the message is exactly ours (mexErrMsg*
 * would put the gateway's own name in front). */
static void raise_error(const char* identifier, const char* message)
{
    const char* fields[] = {"message", "identifier"};
    mxArray* err = mxCreateStructMatrix(1, 1, 2, fields);
    mxSetField(err, 0, "message", mxCreateString(message));
    mxSetField(err, 0, "identifier", mxCreateString(identifier));
    /* Octave's error() leaves by unwinding past this code, so all cleanup has to be finished
       before this function is called. */
    mexCallMATLAB(0, NULL, 1, &err, "error");
    mexErrMsgIdAndTxt(identifier, "%s", message); /* not reached: error() does not return */
}

/* Does not return, and callers rely on that: they have no return or cleanup after it. Anything not
   on the held or allocation lists must therefore be freed by the caller first. */
void om_fail(const char* format, ...)
{
    /* Leaves 256 bytes beyond a full library message for text around it. Longer output is cut off
       by vsnprintf, not overrun. */
    char text[ORVO_MESSAGE_SIZE + 256];
    char message[sizeof text + 128];
    char identifier[160];
    va_list args;

    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    /* The text may live in a held record: it is copied before the records are released. */
    snprintf(message, sizeof message, "%s: %s", call.function ? call.function : "orvo", text);
    snprintf(identifier, sizeof identifier, "orvo:%s", call.short_name ? call.short_name : "orvo");
    /* Both lists are emptied before the raise because control never comes back here. */
    release_held();
    free_allocations();
    raise_error(identifier, message);
    /* Keeps the promise of not returning even if raise_error did. */
    for (;;) {
    }
}

/* Zero is success. An empty or NULL message gets a stock text, and the message is passed through
   "%s" so that a percent sign in it is not read as a format. */
void om_check(int status, const char* message)
{
    if (status != 0) {
        om_fail("%s", message && message[0] ? message : "the library reported a failure without a text");
    }
}

/* ---- dispatch -------------------------------------------------------------------------- */

static void run_row(const om_row* row);

void om_dispatch(const om_row* rows, size_t row_count, int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    /* Both buffers are static because `call` keeps pointers into `function` after this frame has
       ended. A name of 96 or more characters does not fit and is refused by the mxGetString test. */
    static char name[96];
    static char function[96];
    size_t i;

    /* Starts from empty lists and slots. The two names set next give om_fail a prefix until the
       real function is known. */
    memset(&call, 0, sizeof call);
    call.function = "orvo";
    call.short_name = "orvo";
    if (nrhs < 1 || !mxIsChar(prhs[0]) || mxGetString(prhs[0], name, sizeof name) != 0) {
        om_fail("internal gateway called without a function name");
    }
    for (i = 0; i < row_count; ++i) {
        if (strcmp(rows[i].name, name) == 0) {
            break;
        }
    }
    /* The loop leaves i equal to row_count when no name matched. */
    if (i == row_count) {
        om_fail("this gateway has no function %s", name);
    }
    /* A row "function__variant" serves one variant (a detector, a matcher) of one function. */
    {
        /* For a row "orvo_f__v" the match is at offset 6, so `function` becomes "orvo_f" and
           short_name becomes "f". Errors thus name the function the user called, not the variant. */
        const char* variant = strstr(rows[i].name, "__");
        int length = variant ? (int)(variant - rows[i].name) : (int)strlen(rows[i].name);
        snprintf(function, sizeof function, "%.*s", length, rows[i].name);
    }
    call.function = function;
    call.short_name = strncmp(function, "orvo_", 5) == 0 ? function + 5 : function;
    call.nlhs = nlhs;
    call.plhs = plhs;
    /* Skips the function name, so index 0 is the user's first argument in all the readers below. */
    call.nrhs = nrhs - 1;
    call.prhs = prhs + 1;
    /* Tested before run_row, since the argument readers index arrays of MAX_ARGS entries without a
       check of their own. */
    if (call.nrhs > MAX_ARGS) {
        om_fail("too many arguments");
    }
    run_row(&rows[i]);
    /* Every handler takes what it holds before it returns (the records live in its frame), so
     * nothing is held here; the list is cleared, never released, past that frame. */
    memset(call.held, 0, sizeof call.held);
    free_allocations();
}

int om_arg_count(void)
{
    return call.nrhs;
}

/* A call with no output variable still reports 1, because Octave can show that value as ans. */
int om_out_count(void)
{
    return call.nlhs > 0 ? call.nlhs : 1;
}

/* Takes ownership of the value: it is either handed to Octave or, when that output was not
   requested, destroyed. Slot 0 may be written even when nlhs is 0. */
void om_set_out(int k, mxArray* value)
{
    if (k == 0 || k < call.nlhs) {
        call.plhs[k] = value;
    } else {
        mxDestroyArray(value);
    }
}

/* The name is used only in the error text. The argument readers pass through here, so a missing
   argument is reported before any slot of `call` is written. */
const mxArray* om_arg(int k, const char* name)
{
    if (k < 0 || k >= call.nrhs) {
        om_fail("missing argument %s", name);
    }
    return call.prhs[k];
}

/* ---- element types --------------------------------------------------------------------- */

static const struct {
    /* Read in both directions. uint8 and logical share one depth, so going from depth back to
       class must choose between them. */
    mxClassID class_id;
    int depth;
    size_t element_size;
} class_depths[] = {
    {mxUINT8_CLASS, ORVO_DEPTH_UINT8, 1},    {mxLOGICAL_CLASS, ORVO_DEPTH_UINT8, 1},
    {mxINT8_CLASS, ORVO_DEPTH_INT8, 1},      {mxUINT16_CLASS, ORVO_DEPTH_UINT16, 2},
    {mxINT16_CLASS, ORVO_DEPTH_INT16, 2},    {mxINT32_CLASS, ORVO_DEPTH_INT32, 4},
    {mxSINGLE_CLASS, ORVO_DEPTH_FLOAT32, 4}, {mxDOUBLE_CLASS, ORVO_DEPTH_FLOAT64, 8},
};
#define CLASS_DEPTH_COUNT (sizeof class_depths / sizeof class_depths[0])

/* Returns -1 for a class outside the table, such as int64, and leaves *element_size untouched, so
   callers must test the result before using the size. */
static int depth_of_class(mxClassID class_id, size_t* element_size)
{
    size_t i;
    for (i = 0; i < CLASS_DEPTH_COUNT; ++i) {
        if (class_depths[i].class_id == class_id) {
            *element_size = class_depths[i].element_size;
            return class_depths[i].depth;
        }
    }
    return -1;
}

/* The class a result of `depth` comes back as (uint8 results stay uint8, never logical). */
static mxClassID class_of_depth(int depth, size_t* element_size)
{
    size_t i;
    for (i = 0; i < CLASS_DEPTH_COUNT; ++i) {
        /* Skipping logical keeps the answer independent of the order of the table's rows. */
        if (class_depths[i].depth == depth && class_depths[i].class_id != mxLOGICAL_CLASS) {
            *element_size = class_depths[i].element_size;
            return class_depths[i].class_id;
        }
    }
    *element_size = 0;
    /* Callers must test for this class; the size of 0 cannot describe a real element. */
    return mxUNKNOWN_CLASS;
}

/* Element i of a block of `depth` as a double. */
static double element_at(const void* data, int depth, size_t i)
{
    /* The index is not checked, and an unlisted depth is read as double, so depth has to come from
       class_depths. The conversion to double is exact for each of these types. */
    switch (depth) {
    case ORVO_DEPTH_UINT8: return ((const uint8_t*)data)[i];
    case ORVO_DEPTH_INT8: return ((const int8_t*)data)[i];
    case ORVO_DEPTH_UINT16: return ((const uint16_t*)data)[i];
    case ORVO_DEPTH_INT16: return ((const int16_t*)data)[i];
    case ORVO_DEPTH_INT32: return ((const int32_t*)data)[i];
    case ORVO_DEPTH_FLOAT32: return ((const float*)data)[i];
    default: return ((const double*)data)[i];
    }
}

/* ---- arguments ----------------------------------------------------------------------------- */

/* Checks an image or volume argument and reads its first three extents. Empty arrays pass, so
 * the library's own check answers them. */
static void read_block(const mxArray* array, const char* name, int32_t extents[3], int* depth, uint64_t* byte_count)
{
    const mwSize* dims;
    mwSize ndims, d;
    uint64_t count = 1;
    size_t element_size = 0;

    /* Sparse and complex arrays are refused because the library is given one plain block of real
       elements. */
    if ((!mxIsNumeric(array) && !mxIsLogical(array)) || mxIsComplex(array) || mxIsSparse(array)) {
        om_fail("%s must be a real, full numeric or logical array", name);
    }
    *depth = depth_of_class(mxGetClassID(array), &element_size);
    if (*depth < 0) {
        om_fail("%s must be of class uint8, int8, uint16, int16, int32, single, double or logical", name);
    }
    ndims = mxGetNumberOfDimensions(array);
    dims = mxGetDimensions(array);
    /* Trailing dimensions of 1 carry no data: 4 x 5 x 3 x 1 passes, 4 x 5 x 3 x 2 does not. */
    for (d = 3; d < ndims; ++d) {
        if (dims[d] != 1) {
            om_fail("%s must have at most 3 dimensions", name);
        }
    }
    for (d = 0; d < 3; ++d) {
        /* Dimensions the array lacks count as 1, so a 480 x 640 matrix gives extents 480, 640 and
           1. */
        mwSize extent = d < ndims ? dims[d] : 1;
        if (extent > INT32_MAX) {
            om_fail("%s is too large: every dimension must be below 2^31", name);
        }
        extents[d] = (int32_t)extent;
        count *= (uint64_t)extent; /* three factors below 2^31 fit 64 bits */
    }
    if (count > UINT64_MAX / element_size) {
        om_fail("%s is too large", name);
    }
    *byte_count = count * element_size;
}

/* The record borrows Octave's memory; nothing is copied. It must not be put on the held list,
   whose release functions hand blocks back to the library. Clearing it first leaves fields not set
   here at zero. */
void om_image_from(const mxArray* array, const char* name, orvo_image* image)
{
    int32_t extents[3];
    memset(image, 0, sizeof *image);
    read_block(array, name, extents, &image->depth, &image->byte_count);
    image->rows = extents[0];
    image->cols = extents[1];
    image->channels = extents[2];
    image->data = mxGetData(array);
}

/* The record sits in slot k of `call` and is valid until the next dispatch. Reading the same
   argument again refills the same slot. */
const orvo_image* om_image(int k, const char* name)
{
    om_image_from(om_arg(k, name), name, &call.images[k]);
    return &call.images[k];
}

const orvo_volume* om_volume(int k, const char* name)
{
    int32_t extents[3];
    /* Only the address is formed here; om_arg checks k on the next line before anything is written
       through it. */
    orvo_volume* volume = &call.volumes[k];
    const mxArray* array = om_arg(k, name);
    memset(volume, 0, sizeof *volume);
    read_block(array, name, extents, &volume->depth, &volume->byte_count);
    volume->rows = extents[0];
    volume->cols = extents[1];
    volume->slices = extents[2];
    volume->data = mxGetData(array);
    /* Marks the block as not owned by the record, since it is Octave's array. */
    volume->owns_data = 0;
    return volume;
}

/* Accepts one element of any numeric class or logical, so true reads as 1. NaN and Inf pass;
   callers that cannot use them must test. `what` completes the error sentence. */
static double scalar(int k, const char* name, const char* what)
{
    const mxArray* array = om_arg(k, name);
    if ((!mxIsNumeric(array) && !mxIsLogical(array)) || mxIsComplex(array) || mxGetNumberOfElements(array) != 1) {
        om_fail("%s must be %s", name, what);
    }
    return mxGetScalar(array);
}

int om_int(int k, const char* name)
{
    double value = scalar(k, name, "a real whole number");
    /* The range test is negated so that NaN, which fails every comparison, is refused too. It
       precedes the cast because converting an out-of-range double to int is undefined: 2147483648
       stops here, and 3.5 stops at the floor test. */
    if (!(value >= -2147483648.0 && value <= 2147483647.0) || value != floor(value)) {
        om_fail("%s must be a real whole number", name);
    }
    return (int)value;
}

double om_double(int k, const char* name)
{
    double value = scalar(k, name, "a real finite scalar");
    if (!isfinite(value)) {
        om_fail("%s must be a real finite scalar", name);
    }
    return value;
}

/* Unlike om_double, this lets NaN and Inf through to the library. */
double om_real(int k, const char* name)
{
    return scalar(k, name, "a real scalar");
}

const char* om_string(int k, const char* name)
{
    const mxArray* array = om_arg(k, name);
    char* text;
    /* An empty array that is not text, such as [], gives NULL, so a handler can tell it from '',
       which is read as text. */
    if (mxIsEmpty(array) && !mxIsChar(array)) {
        return NULL;
    }
    /* Only text with elements must have a single row; an empty char array of any shape is
       accepted. */
    if (!mxIsChar(array) || (mxGetNumberOfElements(array) > 0 && mxGetM(array) != 1)) {
        om_fail("%s must be a character row vector", name);
    }
    text = mxArrayToString(array);
    if (!text) {
        om_fail("%s could not be read as text", name);
    }
    /* mxArrayToString returns a new block; registering it makes the text last until the call ends
       and frees it on failure as well. */
    keep_allocation(text);
    return text;
}

/* Returns a converted copy that is valid for this call only. The length must be exactly `count`;
   the shape does not matter, so rows and columns are both accepted. */
const double* om_doubles(int k, const char* name, size_t count, int optional)
{
    const mxArray* array = om_arg(k, name);
    double* values;
    size_t i, n = mxGetNumberOfElements(array);
    int depth;
    size_t element_size;

    /* Tested before the class checks, so an omitted value may be an empty array of any type. */
    if (optional && n == 0) {
        return NULL;
    }
    if ((!mxIsNumeric(array) && !mxIsLogical(array)) || mxIsComplex(array) || mxIsSparse(array) || n != count) {
        om_fail("%s must be a real vector of %u elements", name, (unsigned)count);
    }
    depth = depth_of_class(mxGetClassID(array), &element_size);
    if (depth < 0) {
        om_fail("%s must be of class double, single or a 32-bit or smaller integer class", name);
    }
    /* Eight values fit the argument's own slot; nine or more take a block that is freed with the
       call. */
    values = count <= INLINE_DOUBLES ? call.doubles[k] : (double*)om_alloc(count * sizeof(double));
    for (i = 0; i < count; ++i) {
        values[i] = element_at(mxGetData(array), depth, i);
    }
    return values;
}

/* Returns Octave's own column-major data without a copy, which is why other classes are refused
   instead of converted. The pointer must not be freed or written through. */
const double* om_double_matrix(int k, const char* name, int* rows, int* cols)
{
    const mxArray* array = om_arg(k, name);
    if (!mxIsDouble(array) || mxIsComplex(array) || mxIsSparse(array) || mxGetNumberOfDimensions(array) != 2) {
        om_fail("%s must be a real double matrix", name);
    }
    /* Checked before the casts below, which would otherwise lose the high bits. */
    if (mxGetM(array) > INT32_MAX || mxGetN(array) > INT32_MAX) {
        om_fail("%s is too large", name);
    }
    *rows = (int)mxGetM(array);
    *cols = (int)mxGetN(array);
    return mxGetPr(array);
}

/* ---- results ------------------------------------------------------------------------------ */

static void release_image(void* record) { orvo_free_decoded_image((orvo_image*)record); }
static void release_matrix(void* record) { orvo_free_double_matrix((orvo_matrix*)record); }
static void release_volume(void* record) { orvo_free_volume((orvo_volume*)record); }
static void release_contours(void* record) { orvo_free_contour_list((orvo_contour_list*)record); }
/* Circles arrive in an orvo_matrix too but have their own free function, so the record's type
   alone does not tell how to release it. */
static void release_circles(void* record) { orvo_free_circle_matrix((orvo_matrix*)record); }

/* Call this after a successful library call and before anything that can fail. When the list is
   full the record is released here, since om_fail would not find it. */
static void hold(void* record, release_fn release)
{
    int i;
    for (i = 0; i < MAX_HELD; ++i) {
        if (!call.held[i].record) {
            call.held[i].record = record;
            call.held[i].release = release;
            return;
        }
    }
    release(record);
    om_fail("too many results held at once");
}

/* Releases a held record now (its block has been copied) and forgets it. */
static void let_go(void* record)
{
    int i;
    for (i = 0; i < MAX_HELD; ++i) {
        /* Matched by address. A record that was never held is silently left alone, and its block
           would not be released. */
        if (call.held[i].record == record) {
            call.held[i].record = NULL;
            call.held[i].release(record);
            return;
        }
    }
}

void om_hold_image(orvo_image* image) { hold(image, release_image); }
void om_hold_matrix(orvo_matrix* matrix) { hold(matrix, release_matrix); }
void om_hold_volume(orvo_volume* volume) { hold(volume, release_volume); }
void om_hold_contours(orvo_contour_list* list) { hold(list, release_contours); }
void om_hold_circles(orvo_matrix* circles) { hold(circles, release_circles); }

/*
 * Storage for a result of `bytes`. A large block comes fresh from the kernel and the copy's
 * first write to each 4 KiB page traps: for a result of a hundred megabytes that costs about as
 * much as the copy itself. The whole huge pages inside the block are advised as such, so where
 * transparent huge pages are enabled for advised regions the kernel maps them 2 MiB at a time
 * (the library advises its own result blocks the same way). The advice is only a hint.
 */
static void* result_storage(size_t bytes)
{
    void* storage = mxMalloc(bytes);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    const uintptr_t huge_page = (uintptr_t)2 << 20;
    /* A block of at least 4 MiB contains at least one whole 2 MiB page wherever it starts. */
    if (storage && bytes >= ((size_t)4 << 20)) {
        /* The start is rounded up and the end down, so no memory outside the block is advised. A 5
           MiB block starting at 1 MiB gives 2 MiB to 6 MiB, which is two huge pages. The mask
           works because the page size is a power of two. */
        uintptr_t begin = ((uintptr_t)storage + huge_page - 1) & ~(huge_page - 1);
        uintptr_t end = ((uintptr_t)storage + bytes) & ~(huge_page - 1);
        if (end > begin) {
            (void)madvise((void*)begin, (size_t)(end - begin), MADV_HUGEPAGE);
        }
    }
#endif
    return storage;
}

/* A new array holding one copy of a block of `depth`, or a logical array of its nonzero
 * elements. Fails (releasing everything held) when the record's shape is not consistent. */
static mxArray* array_from_block(int depth, int32_t rows, int32_t cols, int32_t planes, const void* data,
                                 uint64_t byte_count, int as_mask)
{
    size_t element_size;
    mxClassID class_id = class_of_depth(depth, &element_size);
    mwSize dims[3];
    mxArray* array;
    size_t i, count;

    /* Negative extents are refused before the product is formed, because the casts would turn them
       into huge values. A 480 x 640 x 3 uint8 record must report exactly 921600 bytes. NULL data
       is accepted only with a byte count of 0. */
    if (class_id == mxUNKNOWN_CLASS || rows < 0 || cols < 0 || planes < 0 ||
        (uint64_t)rows * (uint64_t)cols * (uint64_t)planes * element_size != byte_count ||
        (byte_count > 0 && !data)) {
        om_fail("the library returned a result Octave cannot hold");
    }
    dims[0] = (mwSize)rows;
    dims[1] = (mwSize)cols;
    dims[2] = (mwSize)planes;
    count = (size_t)rows * (size_t)cols * (size_t)planes;
    /* An empty array given uninitialised mxMalloc storage: the copy below is the only pass
     * over the result (mxCreateNumericArray would zero it first), and Octave takes the
     * storage over as it is when the call returns. */
    array = as_mask ? mxCreateLogicalMatrix(0, 0) : mxCreateNumericMatrix(0, 0, class_id, mxREAL);
    /* An empty result keeps the array's own storage and only receives its shape below. */
    if (count > 0) {
        /* A mask needs one byte per element whatever the source depth; a plain copy needs the
           record's full byte count. */
        void* storage = result_storage(as_mask ? count : (size_t)byte_count);
        if (as_mask) {
            mxLogical* out = (mxLogical*)storage;
            /* Reading uint8 directly avoids the type switch in element_at for each element. */
            if (depth == ORVO_DEPTH_UINT8) {
                const uint8_t* in = (const uint8_t*)data;
                for (i = 0; i < count; ++i) {
                    out[i] = in[i] != 0;
                }
            } else {
                for (i = 0; i < count; ++i) {
                    /* NaN compares unequal to 0, so it becomes true in the mask. */
                    out[i] = element_at(data, depth, i) != 0;
                }
            }
        } else {
            memcpy(storage, data, (size_t)byte_count);
        }
        mxFree(mxGetData(array)); /* mxSetData does not free the empty array's own block */
        mxSetData(array, storage);
    }
    /* The array was created 0 x 0, so its real shape is set here. A single plane gives an ordinary
       matrix. */
    mxSetDimensions(array, dims, planes == 1 ? 2 : 3);
    return array;
}

/* The record must already be held: a failed copy then releases it through om_fail, and a good one
   through let_go. The returned array shares nothing with the record. */
mxArray* om_take_image(orvo_image* image, int as_mask)
{
    mxArray* array = array_from_block(image->depth, image->rows, image->cols, image->channels, image->data,
                                      image->byte_count, as_mask);
    let_go(image);
    return array;
}

mxArray* om_take_volume(orvo_volume* volume, int as_mask)
{
    mxArray* array = array_from_block(volume->depth, volume->rows, volume->cols, volume->slices, volume->data,
                                      volume->byte_count, as_mask);
    let_go(volume);
    return array;
}

/* NULL data is accepted only when there are no elements. */
static void check_matrix(const orvo_matrix* matrix)
{
    if (matrix->rows < 0 || matrix->cols < 0 || ((size_t)matrix->rows * (size_t)matrix->cols > 0 && !matrix->data)) {
        om_fail("the library returned a result Octave cannot hold");
    }
}

mxArray* om_take_matrix(orvo_matrix* matrix)
{
    mxArray* array;
    size_t count;
    check_matrix(matrix);
    array = mxCreateDoubleMatrix((mwSize)matrix->rows, (mwSize)matrix->cols, mxREAL);
    count = (size_t)matrix->rows * (size_t)matrix->cols;
    if (count > 0) {
        /* Both sides are taken as column-major, so one copy keeps the layout. */
        memcpy(mxGetPr(array), matrix->data, count * sizeof(double));
    }
    let_go(matrix);
    return array;
}

/* Copies the values, which stay the caller's. A count of 0 gives a 0 x 1 matrix. */
mxArray* om_column(const double* values, size_t count)
{
    mxArray* array = mxCreateDoubleMatrix((mwSize)count, 1, mxREAL);
    if (count > 0) {
        memcpy(mxGetPr(array), values, count * sizeof(double));
    }
    return array;
}

/* A `width` x N record (one item per column) as an N x `keep` matrix of its first `keep` rows,
 * with 1 added to the rows listed in `shift` (-1 ends the list). */
static mxArray* take_columns(orvo_matrix* matrix, int width, int keep, const int* shift)
{
    mxArray* array;
    double* out;
    size_t n, i;
    int r;

    check_matrix(matrix);
    /* An empty record may have any row count: a 0 x 0 result becomes 0 x `keep`, so callers can
       still index its columns. A filled record with the wrong row count fails on the next test. */
    n = matrix->rows == width ? (size_t)matrix->cols : 0;
    if (matrix->rows != width && (size_t)matrix->rows * (size_t)matrix->cols > 0) {
        om_fail("the library returned a result Octave cannot hold");
    }
    array = mxCreateDoubleMatrix((mwSize)n, (mwSize)keep, mxREAL);
    out = mxGetPr(array);
    for (r = 0; r < keep; ++r) {
        double offset = 0.0;
        const int* s;
        for (s = shift; *s >= 0; ++s) {
            if (*s == r) {
                /* Turns a zero-based position into Octave's one-based one. */
                offset = 1.0;
            }
        }
        for (i = 0; i < n; ++i) {
            /* This is a transpose. With width 4 and 3 items, value r = 1 of item i = 2 is read
               from index 2 * 4 + 1 = 9 and written to 1 * 3 + 2 = 5. */
            out[(size_t)r * n + i] = matrix->data[i * (size_t)width + (size_t)r] + offset;
        }
    }
    let_go(matrix);
    return array;
}

mxArray* om_take_keypoints(orvo_matrix* keypoints)
{
    /* Only the first two values of each item are moved to one-based counting; the other five are
       copied unchanged. */
    static const int shift[] = {0, 1, -1};
    return take_columns(keypoints, 7, 7, shift);
}

mxArray* om_take_contours(orvo_contour_list* list)
{
    mxArray* cells;
    size_t offset = 0;
    int i;

    if (list->contour_count < 0 || list->dims < 0 || (list->contour_count > 0 && (!list->point_counts || !list->coords))) {
        om_fail("the library returned a result Octave cannot hold");
    }
    cells = mxCreateCellMatrix((mwSize)list->contour_count, 1);
    for (i = 0; i < list->contour_count; ++i) {
        /* A negative count is treated as 0 and gives an empty entry, so it cannot move the offset
           backwards. */
        size_t n = (size_t)(list->point_counts[i] > 0 ? list->point_counts[i] : 0);
        size_t values = n * (size_t)list->dims;
        mxArray* entry = mxCreateDoubleMatrix((mwSize)n, (mwSize)list->dims, mxREAL);
        if (values > 0) {
            /* Each contour is a column-major block of n x dims. No 1 is added here, unlike in
               take_columns. */
            memcpy(mxGetPr(entry), list->coords + offset, values * sizeof(double));
        }
        /* Contours lie back to back. With dims 2 and counts 3 and 2 they start at 0 and 6, and a
           third would start at 10. */
        offset += values;
        mxSetCell(cells, (mwIndex)i, entry);
    }
    /* Comes last because every cell is filled from the list's own memory. */
    let_go(list);
    return cells;
}

/* The tensor is not on the held list, so problems are collected in `ok` and reported only after
   the record has been freed. */
static mxArray* take_tensor(orvo_tensor* tensor)
{
    mwSize dims[ORVO_TENSOR_MAX_DIMS + 1];
    mwSize ndims = 0;
    uint64_t count = 1;
    mxArray* array = NULL;
    int d, ok = tensor->dim_count >= 0 && tensor->dim_count <= ORVO_TENSOR_MAX_DIMS && tensor->element_count >= 0;

    for (d = 0; ok && d < tensor->dim_count; ++d) {
        /* A negative size clears `ok`, which ends the loop and blocks the copy. */
        ok = tensor->sizes[d] >= 0;
        dims[ndims++] = (mwSize)(ok ? tensor->sizes[d] : 0);
        count *= (uint64_t)(ok ? tensor->sizes[d] : 0);
    }
    /* Octave arrays have at least two dimensions: a tensor of size 5 becomes 5 x 1, and one with
       no dimensions becomes 1 x 1 with a count of 1. */
    while (ndims < 2) {
        dims[ndims++] = 1;
    }
    ok = ok && count == (uint64_t)tensor->element_count && (count == 0 || tensor->data);
    if (ok) {
        array = mxCreateNumericArray(ndims, dims, mxDOUBLE_CLASS, mxREAL);
        if (count > 0) {
            memcpy(mxGetPr(array), tensor->data, (size_t)count * sizeof(double));
        }
    }
    /* Runs for good and bad records alike, and after the copy that reads its data. */
    orvo_dnn_free_tensor(tensor);
    if (!ok) {
        om_fail("the library returned a result Octave cannot hold");
    }
    return array;
}

/* Follows the pattern of take_tensor: copy if valid, free in either case, then report. A NULL
   entry becomes an empty string. */
static mxArray* take_strings(orvo_string_list* list)
{
    mxArray* cells = NULL;
    int i, ok = list->count >= 0 && (list->count == 0 || list->strings);
    if (ok) {
        cells = mxCreateCellMatrix((mwSize)list->count, 1);
        for (i = 0; i < list->count; ++i) {
            mxSetCell(cells, (mwIndex)i, mxCreateString(list->strings[i] ? list->strings[i] : ""));
        }
    }
    orvo_free_string_list(list);
    if (!ok) {
        om_fail("the library returned a result Octave cannot hold");
    }
    return cells;
}

/* ---- running a row ------------------------------------------------------------------------- */

static void run_row(const om_row* row)
{
    /* Positions raised by 1 in each item, ended by -1; in all three lists these are the first two
       values. */
    static const int keypoint_shift[] = {0, 1, -1};
    static const int match_shift[] = {0, 1, -1};
    static const int corner_shift[] = {0, 1, -1};
    int status;

    /* Apart from OM_CUSTOM, each kind runs the library call, checks the status, copies the result,
       releases the record and sets output 0. The record lives in its case's block, so it must be
       off the held list before the break. */
    switch (row->kind) {
    case OM_IMAGE:
    case OM_IMAGE_MASK: {
        orvo_image out;
        status = row->call(&out);
        om_check(status, out.message); /* after a failure the record owns nothing */
        om_hold_image(&out);
        om_set_out(0, om_take_image(&out, row->kind == OM_IMAGE_MASK));
        break;
    }
    case OM_VOLUME:
    case OM_VOLUME_MASK: {
        orvo_volume out;
        status = row->call(&out);
        om_check(status, out.message);
        om_hold_volume(&out);
        om_set_out(0, om_take_volume(&out, row->kind == OM_VOLUME_MASK));
        break;
    }
    case OM_MATRIX:
    case OM_KEYPOINTS:
    case OM_MATCHES:
    case OM_RECTS:
    case OM_CIRCLES: {
        orvo_matrix out;
        mxArray* value;
        status = row->call(&out);
        om_check(status, out.message);
        /* The choice matters because the two kinds are freed by different library functions. */
        if (row->kind == OM_CIRCLES) {
            om_hold_circles(&out);
        } else {
            om_hold_matrix(&out);
        }
        if (row->kind == OM_KEYPOINTS) {
            value = take_columns(&out, 7, 7, keypoint_shift);
        } else if (row->kind == OM_MATCHES) {
            /* rows: query, train, image index (dropped), distance */
            mxArray* four = take_columns(&out, 4, 4, match_shift);
            /* `four` is n x 4 and column-major, so q[n + i] is item i of the second column. */
            double* q = mxGetPr(four);
            size_t n = mxGetM(four), i;
            value = mxCreateDoubleMatrix((mwSize)n, 3, mxREAL);
            for (i = 0; i < n; ++i) {
                mxGetPr(value)[i] = q[i];
                mxGetPr(value)[n + i] = q[n + i];
                /* The fourth column moves into the third. With 5 matches, the first distance goes
                   from q[15] to element 10 of the result. */
                mxGetPr(value)[2 * n + i] = q[3 * n + i];
            }
            /* The intermediate matrix never reaches Octave, so it is destroyed here. */
            mxDestroyArray(four);
        } else if (row->kind == OM_RECTS) {
            /* The first two values of each rectangle become one-based; the last two stay as they
               are. */
            value = take_columns(&out, 4, 4, corner_shift);
        } else if (row->kind == OM_CIRCLES) {
            /* The third value of each circle is copied without a shift. */
            value = take_columns(&out, 3, 3, corner_shift);
        } else {
            value = om_take_matrix(&out);
        }
        om_set_out(0, value);
        break;
    }
    case OM_CONTOURS: {
        orvo_contour_list out;
        status = row->call(&out);
        om_check(status, out.message);
        om_hold_contours(&out);
        om_set_out(0, om_take_contours(&out));
        break;
    }
    case OM_TENSOR: {
        orvo_tensor out;
        status = row->call(&out);
        om_check(status, out.message);
        /* No hold is needed: take_tensor frees the record itself, also when it fails. The same
           goes for take_strings below. */
        om_set_out(0, take_tensor(&out));
        break;
    }
    case OM_STRINGS: {
        orvo_string_list out;
        status = row->call(&out);
        om_check(status, out.message);
        om_set_out(0, take_strings(&out));
        break;
    }
    case OM_CUSTOM:
        /* A custom handler builds its own records and sets its own outputs, so it gets no record.
           It reports failure through om_fail, which never comes back here, so the status carries
           nothing to act on. */
        status = row->call(NULL);
        (void)status;
        break;
    }
}
