/*
 * orvo_dicomread: reads an uncompressed single-sample DICOM file into a volume.
 *
 *   [vol, info] = orvo_dicomread(filename)
 *   [vol, info] = orvo_dicomread(filename, apply_rescale)
 *
 * vol: double, Rows x Columns x frames; vol(r, c, k) is the pixel in row r, column c of frame
 *   k. apply_rescale nonzero (the default) gives value * RescaleSlope + RescaleIntercept,
 *   0 the stored values.
 * info: a struct of the file's attributes, one field per field of the library's record
 *   (absent numbers are NaN or their defaults, absent texts '').
 */
#include "orvo_mex.h"

#include <stddef.h>

#define ID "orvo:dicomread"

enum field_kind { INT_FIELD, DOUBLE_FIELD, TEXT_FIELD };

static const struct {
    const char* name;
    enum field_kind kind;
    size_t offset;
} info_fields[] = {
#define FIELD(name, kind) {#name, kind, offsetof(orvo_dicom_info, name)}
    FIELD(rows, INT_FIELD),
    FIELD(columns, INT_FIELD),
    FIELD(frames, INT_FIELD),
    FIELD(samples_per_pixel, INT_FIELD),
    FIELD(bits_allocated, INT_FIELD),
    FIELD(bits_stored, INT_FIELD),
    FIELD(high_bit, INT_FIELD),
    FIELD(pixel_representation, INT_FIELD),
    FIELD(planar_configuration, INT_FIELD),
    FIELD(rescale_slope, DOUBLE_FIELD),
    FIELD(rescale_intercept, DOUBLE_FIELD),
    FIELD(window_center, DOUBLE_FIELD),
    FIELD(window_width, DOUBLE_FIELD),
    FIELD(pixel_spacing_row, DOUBLE_FIELD),
    FIELD(pixel_spacing_column, DOUBLE_FIELD),
    FIELD(slice_thickness, DOUBLE_FIELD),
    FIELD(spacing_between_slices, DOUBLE_FIELD),
    FIELD(min_value, DOUBLE_FIELD),
    FIELD(max_value, DOUBLE_FIELD),
    FIELD(rescale_applied, INT_FIELD),
    FIELD(transfer_syntax_uid, TEXT_FIELD),
    FIELD(sop_class_uid, TEXT_FIELD),
    FIELD(modality, TEXT_FIELD),
    FIELD(photometric_interpretation, TEXT_FIELD),
    FIELD(patient_name, TEXT_FIELD),
    FIELD(patient_id, TEXT_FIELD),
    FIELD(study_date, TEXT_FIELD),
    FIELD(study_description, TEXT_FIELD),
    FIELD(series_description, TEXT_FIELD),
    FIELD(manufacturer, TEXT_FIELD),
    FIELD(study_instance_uid, TEXT_FIELD),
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

    for (i = 0; i < INFO_FIELD_COUNT; ++i) {
        names[i] = info_fields[i].name;
    }
    result = mxCreateStructMatrix(1, 1, (int)INFO_FIELD_COUNT, names);
    for (i = 0; i < INFO_FIELD_COUNT; ++i) {
        const char* field = base + info_fields[i].offset;
        mxArray* value;
        switch (info_fields[i].kind) {
        case INT_FIELD:
            value = mxCreateDoubleScalar(*(const int32_t*)field);
            break;
        case DOUBLE_FIELD:
            value = mxCreateDoubleScalar(*(const double*)field);
            break;
        default:
            value = mxCreateString(field); /* every text field is NUL-terminated */
            break;
        }
        mxSetFieldByNumber(result, 0, (int)i, value);
    }
    return result;
}

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    orvo_volume volume;
    orvo_dicom_info info;
    char* filename;
    int apply_rescale = 1;
    int status;

    if (nrhs < 1 || nrhs > 2 || nlhs > 2) {
        orvo_mex_fail(ID, "usage: [vol, info] = orvo_dicomread(filename [, apply_rescale])");
    }
    if (nrhs == 2) {
        apply_rescale = orvo_mex_int_arg(prhs[1], ID, "apply_rescale");
    }
    filename = orvo_mex_string_arg(prhs[0], ID, "filename");
    status = orvo_read_dicom(filename, apply_rescale, &volume, &info);
    mxFree(filename);
    if (status != 0) {
        orvo_mex_fail(ID, volume.message); /* after a failure the volume owns no block */
    }
    plhs[0] = orvo_mex_array_from_volume(&volume);
    orvo_free_volume(&volume);
    if (!plhs[0]) {
        orvo_mex_fail(ID, "the DICOM volume has a shape Octave cannot hold");
    }
    if (nlhs > 1) {
        plhs[1] = info_struct(&info);
    }
}
