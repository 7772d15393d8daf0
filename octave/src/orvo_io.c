/* __orvo_io__: image files through OpenCV's codecs and the DICOM reader. */
#include "orvo_mex.h"

#include <stddef.h>
#include <string.h>

/* The list is expanded twice, with OM_ROW just below and with OM_TABLE_ENTRY in the table at the
   end, so a row added here reaches both places. The call only fills `out` and returns a status;
   run_row checks it, copies the image to Octave and releases it. */
#define IO_ROWS(X) \
    X(orvo_imread, OM_IMAGE, orvo_image, orvo_decode_image(STR(0, "FILENAME"), INT(1, "FLAGS"), out))

IO_ROWS(OM_ROW)

static const char* class_name(int depth)
{
    /* Indexed by depth code, so the order is fixed: 0 gives uint8, 5 gives single. A code outside
       0 to 6 yields "unknown" instead of reading past the table. */
    static const char* names[] = {"uint8", "int8", "uint16", "int16", "int32", "single", "double"};
    return depth >= 0 && depth <= 6 ? names[depth] : "unknown";
}

/* rows x cols x channels x pages */
static int gw_orvo_imread_stack(void* unused)
{
    orvo_image_stack stack;
    orvo_image page;
    int status = orvo_decode_image_stack(STR(0, "FILENAME"), INT(1, "FLAGS"), &stack);
    mxArray* array = NULL;
    mwSize dims[4];
    /* Nothing is held yet at this point. A nonzero status raises the error here, so the code below
       sees only a filled stack. */
    om_check(status, stack.message);
    /* The stack's block is laid out as one image of channels * pages planes. */
    memset(&page, 0, sizeof page);
    page.rows = stack.rows;
    page.cols = stack.cols;
    page.depth = stack.depth;
    /* The limit is tested by division because the product itself could overflow an int. With 3
       channels, up to 715827882 pages pass; 10 pages of 3 channels become one image of 30 planes.
       Zero or negative counts skip the block and leave `array` NULL. */
    if (stack.channels > 0 && stack.page_count > 0 && stack.page_count <= INT32_MAX / stack.channels) {
        page.channels = stack.channels * stack.page_count;
        page.byte_count = stack.byte_count;
        page.data = stack.data;
        stack.data = NULL; /* the image record now holds the block */
        /* Held before the copy, because om_take_image can fail on an inconsistent size, and
           om_fail releases just what is on the held list. */
        om_hold_image(&page);
        array = om_take_image(&page, 0);
    }
    /* Runs on both paths. After the hand-over `data` is NULL; otherwise the stack still has its
       block. It has to come before om_fail, which does not return. */
    orvo_free_decoded_image_stack(&stack);
    if (!array) {
        om_fail("the library returned a result Octave cannot hold");
    }
    dims[0] = (mwSize)stack.rows;
    dims[1] = (mwSize)stack.cols;
    dims[2] = (mwSize)stack.channels;
    dims[3] = (mwSize)stack.page_count;
    mxSetDimensions(array, dims, 4);
    om_set_out(0, array);
    return 0;
}

static int gw_orvo_imfinfo(void* unused)
{
    /* mxSetField looks fields up by name, so each name here must match the spelling used below. */
    static const char* fields[] = {"Width", "Height", "Channels", "Class", "Pages"};
    orvo_image_file_info info;
    mxArray* result;
    om_check(orvo_image_info(STR(0, "FILENAME"), INT(1, "FLAGS"), &info), info.message);
    result = mxCreateStructMatrix(1, 1, 5, fields);
    mxSetField(result, 0, "Width", mxCreateDoubleScalar(info.width));
    mxSetField(result, 0, "Height", mxCreateDoubleScalar(info.height));
    mxSetField(result, 0, "Channels", mxCreateDoubleScalar(info.channels));
    /* OpenCV's float32 is reported as single: the file's own type, before the widening of reads */
    mxSetField(result, 0, "Class", mxCreateString(class_name(info.depth)));
    mxSetField(result, 0, "Pages", mxCreateDoubleScalar(info.page_count));
    om_set_out(0, result);
    return 0;
}

/* written = orvo_imwrite(A, filename, quality): true when written, false when OpenCV declined */
static int gw_orvo_imwrite(void* unused)
{
    char text[ORVO_MESSAGE_SIZE];
    const orvo_image* image = IMG(0, "A");
    const char* filename = STR(1, "FILENAME");
    int quality = INT(2, "QUALITY");
    int status;
    /* The argument conversion lets empty arrays through, so zeros(0, 3) gets as far as this test
       and is refused before the library sees it. */
    if (!image->data || image->rows <= 0 || image->cols <= 0 || image->channels <= 0) {
        om_fail("empty image");
    }
    status = orvo_write_image(filename, image->data, image->rows, image->cols, image->channels, image->depth, quality,
                              text, sizeof text);
    /* Three outcomes share one status: negative is an error with a text, 1 means written, and any
       other value comes back to Octave as false without an error. */
    if (status < 0) {
        om_fail("%s", text);
    }
    om_set_out(0, mxCreateLogicalScalar(status == 1));
    return 0;
}

/* Serves both queries below. The status tells whether the question could be answered, and `result`
   carries the answer, so "no codec" returns false while a failed query raises an error. */
static int have_codec(int writer)
{
    char text[ORVO_MESSAGE_SIZE];
    int result = 0;
    const char* filename = STR(0, "FILENAME");
    int status = writer ? orvo_have_image_writer(filename, &result, text, sizeof text)
                        : orvo_have_image_reader(filename, &result, text, sizeof text);
    if (status != 0) {
        om_fail("%s", text);
    }
    om_set_out(0, mxCreateLogicalScalar(result != 0));
    return 0;
}

static int gw_orvo_have_reader(void* unused) { return have_codec(0); }
static int gw_orvo_have_writer(void* unused) { return have_codec(1); }

/* The kind decides how info_struct reads the bytes at a field's offset: as int32_t, as double, or
   as text stored inside the record. The compiler cannot check it against the member's type, so a
   wrong kind misreads memory. */
enum field_kind { INT_FIELD, DOUBLE_FIELD, TEXT_FIELD };

/* Each row ties a member of orvo_dicom_info to an Octave field of the same name, since FIELD turns
   the member name into the string. Row order is the field order users see. */
static const struct {
    const char* name;
    enum field_kind kind;
    size_t offset;
} info_fields[] = {
#define FIELD(name, kind) {#name, kind, offsetof(orvo_dicom_info, name)}
    FIELD(rows, INT_FIELD), FIELD(columns, INT_FIELD), FIELD(frames, INT_FIELD), FIELD(samples_per_pixel, INT_FIELD),
    FIELD(bits_allocated, INT_FIELD), FIELD(bits_stored, INT_FIELD), FIELD(high_bit, INT_FIELD),
    FIELD(pixel_representation, INT_FIELD), FIELD(planar_configuration, INT_FIELD),
    FIELD(rescale_slope, DOUBLE_FIELD), FIELD(rescale_intercept, DOUBLE_FIELD), FIELD(window_center, DOUBLE_FIELD),
    FIELD(window_width, DOUBLE_FIELD), FIELD(pixel_spacing_row, DOUBLE_FIELD),
    FIELD(pixel_spacing_column, DOUBLE_FIELD), FIELD(slice_thickness, DOUBLE_FIELD),
    FIELD(spacing_between_slices, DOUBLE_FIELD), FIELD(min_value, DOUBLE_FIELD), FIELD(max_value, DOUBLE_FIELD),
    FIELD(rescale_applied, INT_FIELD), FIELD(transfer_syntax_uid, TEXT_FIELD), FIELD(sop_class_uid, TEXT_FIELD),
    FIELD(modality, TEXT_FIELD), FIELD(photometric_interpretation, TEXT_FIELD), FIELD(patient_name, TEXT_FIELD),
    FIELD(patient_id, TEXT_FIELD), FIELD(study_date, TEXT_FIELD), FIELD(study_description, TEXT_FIELD),
    FIELD(series_description, TEXT_FIELD), FIELD(manufacturer, TEXT_FIELD), FIELD(study_instance_uid, TEXT_FIELD),
    FIELD(series_instance_uid, TEXT_FIELD),
#undef FIELD
};
#define INFO_FIELD_COUNT (sizeof info_fields / sizeof info_fields[0])

static mxArray* info_struct(const orvo_dicom_info* info)
{
    const char* names[INFO_FIELD_COUNT];
    const char* base = (const char*)info;
    mxArray* result;
    size_t i;

    /* Names are gathered in table order, so index i is both the table row and the field number
       used by mxSetFieldByNumber below. */
    for (i = 0; i < INFO_FIELD_COUNT; ++i) {
        names[i] = info_fields[i].name;
    }
    result = mxCreateStructMatrix(1, 1, (int)INFO_FIELD_COUNT, names);
    for (i = 0; i < INFO_FIELD_COUNT; ++i) {
        const char* field = base + info_fields[i].offset;
        mxArray* value;
        switch (info_fields[i].kind) {
        case INT_FIELD: value = mxCreateDoubleScalar(*(const int32_t*)field); break;
        case DOUBLE_FIELD: value = mxCreateDoubleScalar(*(const double*)field); break;
        default: value = mxCreateString(field); break; /* every text field is NUL-terminated */
        }
        mxSetFieldByNumber(result, 0, (int)i, value);
    }
    return result;
}

/* [vol, info]: Rows x Columns x frames doubles */
static int gw_orvo_dicomread(void* unused)
{
    orvo_volume volume;
    orvo_dicom_info info;
    int status = orvo_read_dicom(STR(0, "FILENAME"), INT(1, "APPLY_RESCALE"), &volume, &info);
    om_check(status, volume.message);
    /* Must follow the status check and precede the take: a failed copy then still releases the
       volume. */
    om_hold_volume(&volume);
    om_set_out(0, om_take_volume(&volume, 0));
    /* The struct is built only when a second output was requested. */
    if (om_out_count() > 1) {
        om_set_out(1, info_struct(&info));
    }
    return 0;
}

/* om_dispatch searches this table by name, so a handler missing from it cannot be called from
   Octave. */
static const om_row rows[] = {
    IO_ROWS(OM_TABLE_ENTRY)
    OM_CUSTOM_ROW(orvo_imread_stack)
    OM_CUSTOM_ROW(orvo_imfinfo)
    OM_CUSTOM_ROW(orvo_imwrite)
    OM_CUSTOM_ROW(orvo_have_reader)
    OM_CUSTOM_ROW(orvo_have_writer)
    OM_CUSTOM_ROW(orvo_dicomread)
};

/* prhs[0] carries the name of the wanted function; om_dispatch strips it, so handlers count their
   own arguments from 0. */
void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    om_dispatch(rows, sizeof rows / sizeof rows[0], nlhs, plhs, nrhs, prhs);
}
