/*
 * The public header compiled as C99: every record's fields lie where the natural C layout of
 * their declared order puts them, so a gateway built against the header can rely on them.
 */
#include "orvo_core.h"

#include <stddef.h>
#include <stdio.h>

/* Recomputes the layout of each listed record from its field sizes and alignments and compares it
   with what the compiler produced. The macros fill one field table per record, the records array
   joins each table to the record's real size and alignment, and main walks them all. The walk adds
   up sizes, so a table has to name the fields in declared order without gaps. Mismatches are
   printed and counted, and the exit status tells the build whether there were any. */
struct field {
    const char* name;
    size_t offset; /* as the compiler laid it out */
    size_t size;
    size_t align;
};

/* The size and alignment are the compiler's; main derives its own pair from the fields and
   compares. The field table is borrowed and must outlive the record, which the static tables do. */
struct record {
    const char* name;
    size_t size;
    size_t align;
    const struct field* fields;
    size_t count;
};

/* The compiler pads after the single char just enough to align t, so the offset of t is the
   alignment: 8 for a type aligned to 8 bytes. */
#define ALIGN_OF(type) offsetof(struct { char c; type t; }, t)
/* The offset comes from the header, but size and alignment come from the type written in the
   table. If the header changes a member to a wider type, the fields after it or the total size no
   longer match. */
#define FIELD(rec, member, type) {#member, offsetof(rec, member), sizeof(type), ALIGN_OF(type)}
#define MESSAGE(rec) {"message", offsetof(rec, message), ORVO_MESSAGE_SIZE, 1}
/* list must be the array itself, since a pointer would make the element count wrong. */
#define RECORD(rec, list) {#rec, sizeof(rec), ALIGN_OF(rec), list, sizeof(list) / sizeof(list[0])}

/* With 8-byte pointers the four int32 fields fill bytes 0 to 15, byte_count sits at 16, data at 24
   and the text at 32, for 1056 bytes in all. */
static const struct field image_fields[] = {
    FIELD(orvo_image, rows, int32_t),    FIELD(orvo_image, cols, int32_t),
    FIELD(orvo_image, channels, int32_t), FIELD(orvo_image, depth, int32_t),
    FIELD(orvo_image, byte_count, uint64_t), FIELD(orvo_image, data, void*),
    MESSAGE(orvo_image),
};
static const struct field matrix_fields[] = {
    FIELD(orvo_matrix, rows, int32_t), FIELD(orvo_matrix, cols, int32_t),
    FIELD(orvo_matrix, data, double*), MESSAGE(orvo_matrix),
};
static const struct field image_list_fields[] = {
    FIELD(orvo_image_list, count, int32_t),
    FIELD(orvo_image_list, images, orvo_image*),
};
/* owns_data at 32 puts the text at 36 and its end at 1060, which tail padding rounds to 1064 where
   the alignment is 8. */
static const struct field volume_fields[] = {
    FIELD(orvo_volume, rows, int32_t),    FIELD(orvo_volume, cols, int32_t),
    FIELD(orvo_volume, slices, int32_t),  FIELD(orvo_volume, depth, int32_t),
    FIELD(orvo_volume, byte_count, uint64_t), FIELD(orvo_volume, data, void*),
    FIELD(orvo_volume, owns_data, int32_t), MESSAGE(orvo_volume),
};
static const struct field contour_list_fields[] = {
    FIELD(orvo_contour_list, contour_count, int32_t), FIELD(orvo_contour_list, dims, int32_t),
    FIELD(orvo_contour_list, point_counts, int32_t*), FIELD(orvo_contour_list, coords, double*),
    MESSAGE(orvo_contour_list),
};
/* The size is taken from the member itself, so a changed text length does not show in the walk;
   main therefore checks some lengths against fixed numbers. sizeof does not evaluate its operand,
   so the null pointer is never read. */
#define TEXT(rec, member) {#member, offsetof(rec, member), sizeof(((rec*)0)->member), 1}
static const struct field image_stack_fields[] = {
    FIELD(orvo_image_stack, rows, int32_t),       FIELD(orvo_image_stack, cols, int32_t),
    FIELD(orvo_image_stack, channels, int32_t),   FIELD(orvo_image_stack, page_count, int32_t),
    FIELD(orvo_image_stack, depth, int32_t),      FIELD(orvo_image_stack, byte_count, uint64_t),
    FIELD(orvo_image_stack, data, void*),         MESSAGE(orvo_image_stack),
};
static const struct field image_file_info_fields[] = {
    FIELD(orvo_image_file_info, width, int32_t),    FIELD(orvo_image_file_info, height, int32_t),
    FIELD(orvo_image_file_info, depth, int32_t),    FIELD(orvo_image_file_info, channels, int32_t),
    FIELD(orvo_image_file_info, page_count, int32_t), MESSAGE(orvo_image_file_info),
};
/* Nine int32 fields end at 36, so where double is aligned to 8 the first one starts at 40. Ten
   doubles later rescale_applied is at 120 and the texts start at 124. */
static const struct field dicom_info_fields[] = {
    FIELD(orvo_dicom_info, rows, int32_t),
    FIELD(orvo_dicom_info, columns, int32_t),
    FIELD(orvo_dicom_info, frames, int32_t),
    FIELD(orvo_dicom_info, samples_per_pixel, int32_t),
    FIELD(orvo_dicom_info, bits_allocated, int32_t),
    FIELD(orvo_dicom_info, bits_stored, int32_t),
    FIELD(orvo_dicom_info, high_bit, int32_t),
    FIELD(orvo_dicom_info, pixel_representation, int32_t),
    FIELD(orvo_dicom_info, planar_configuration, int32_t),
    FIELD(orvo_dicom_info, rescale_slope, double),
    FIELD(orvo_dicom_info, rescale_intercept, double),
    FIELD(orvo_dicom_info, window_center, double),
    FIELD(orvo_dicom_info, window_width, double),
    FIELD(orvo_dicom_info, pixel_spacing_row, double),
    FIELD(orvo_dicom_info, pixel_spacing_column, double),
    FIELD(orvo_dicom_info, slice_thickness, double),
    FIELD(orvo_dicom_info, spacing_between_slices, double),
    FIELD(orvo_dicom_info, min_value, double),
    FIELD(orvo_dicom_info, max_value, double),
    FIELD(orvo_dicom_info, rescale_applied, int32_t),
    TEXT(orvo_dicom_info, transfer_syntax_uid),
    TEXT(orvo_dicom_info, sop_class_uid),
    TEXT(orvo_dicom_info, modality),
    TEXT(orvo_dicom_info, photometric_interpretation),
    TEXT(orvo_dicom_info, patient_name),
    TEXT(orvo_dicom_info, patient_id),
    TEXT(orvo_dicom_info, study_date),
    TEXT(orvo_dicom_info, study_description),
    TEXT(orvo_dicom_info, series_description),
    TEXT(orvo_dicom_info, manufacturer),
    TEXT(orvo_dicom_info, study_instance_uid),
    TEXT(orvo_dicom_info, series_instance_uid),
};
/* FIELD declares a member as the type followed by a name, which an array type cannot be written as
   without a typedef. */
typedef int32_t tensor_sizes[ORVO_TENSOR_MAX_DIMS];
static const struct field tensor_fields[] = {
    FIELD(orvo_tensor, dim_count, int32_t),     FIELD(orvo_tensor, sizes, tensor_sizes),
    FIELD(orvo_tensor, element_count, int32_t), FIELD(orvo_tensor, data, double*),
    MESSAGE(orvo_tensor),
};
static const struct field string_list_fields[] = {
    FIELD(orvo_string_list, count, int32_t),
    FIELD(orvo_string_list, strings, char**),
    MESSAGE(orvo_string_list),
};
static const struct field radon_result_fields[] = {
    FIELD(orvo_radon_result, rows, int32_t),         FIELD(orvo_radon_result, cols, int32_t),
    FIELD(orvo_radon_result, projections, double*),  FIELD(orvo_radon_result, offset_count, int32_t),
    FIELD(orvo_radon_result, offsets, double*),      MESSAGE(orvo_radon_result),
};
static const struct field video_info_fields[] = {
    FIELD(orvo_video_info, frame_count, double), FIELD(orvo_video_info, width, double),
    FIELD(orvo_video_info, height, double),      FIELD(orvo_video_info, fps, double),
    MESSAGE(orvo_video_info),
};
/* The handles row is written out because FIELD cannot take an array type. Its size is fixed at 32
   doubles, so a different array length in the header moves the text away from its computed offset. */
static const struct field handle_list_fields[] = {
    FIELD(orvo_handle_list, count, int32_t),
    {"handles", offsetof(orvo_handle_list, handles), 32 * sizeof(double), ALIGN_OF(double)},
    MESSAGE(orvo_handle_list),
};
static const struct field byte_buffer_fields[] = {
    FIELD(orvo_byte_buffer, count, int32_t), FIELD(orvo_byte_buffer, data, unsigned char*),
    MESSAGE(orvo_byte_buffer),
};
/* (further records: add their field tables here and their rows to `records` below) */

static const struct record records[] = {
    RECORD(orvo_image, image_fields),
    RECORD(orvo_matrix, matrix_fields),
    RECORD(orvo_image_list, image_list_fields),
    RECORD(orvo_volume, volume_fields),
    RECORD(orvo_contour_list, contour_list_fields),
    RECORD(orvo_image_stack, image_stack_fields),
    RECORD(orvo_image_file_info, image_file_info_fields),
    RECORD(orvo_dicom_info, dicom_info_fields),
    RECORD(orvo_tensor, tensor_fields),
    RECORD(orvo_string_list, string_list_fields),
    RECORD(orvo_radon_result, radon_result_fields),
    RECORD(orvo_video_info, video_info_fields),
    RECORD(orvo_handle_list, handle_list_fields),
    RECORD(orvo_byte_buffer, byte_buffer_fields),
};

int main(void)
{
    int failures = 0;
    size_t r;
    for (r = 0; r < sizeof(records) / sizeof(records[0]); ++r) {
        const struct record* rec = &records[r];
        size_t offset = 0, align = 1, i;
        for (i = 0; i < rec->count; ++i) {
            const struct field* f = &rec->fields[i];
            /* Rounds up to the next multiple of the field's alignment: 20 with alignment 8 gives
               27 / 8 * 8 = 24. */
            offset = (offset + f->align - 1) / f->align * f->align;
            if (f->offset != offset) {
                printf("%s.%s at %lu, natural layout puts it at %lu\n", rec->name, f->name,
                       (unsigned long)f->offset, (unsigned long)offset);
                ++failures;
            }
            /* Goes on from the computed offset and not the compiler's, so one shifted field can be
               reported again at the fields after it. */
            offset += f->size;
            if (f->align > align) align = f->align;
        }
        /* A record's size is a multiple of its widest alignment, so that array elements stay
           aligned. */
        offset = (offset + align - 1) / align * align;
        if (rec->size != offset || rec->align != align) {
            printf("%s is %lu bytes (alignment %lu), natural layout gives %lu (%lu)\n", rec->name,
                   (unsigned long)rec->size, (unsigned long)rec->align, (unsigned long)offset,
                   (unsigned long)align);
            ++failures;
        }
    }
    /* The fixed facts a gateway relies on. */
    if (ORVO_MESSAGE_SIZE != 1024) ++failures;
    /* These checks print no line of their own and show only in the final count. */
    if (sizeof(((orvo_dicom_info*)0)->transfer_syntax_uid) != 128 || sizeof(((orvo_dicom_info*)0)->modality) != 32 ||
        sizeof(((orvo_dicom_info*)0)->patient_id) != 64)
        ++failures;
    if (ORVO_TENSOR_MAX_DIMS != 8 || sizeof(((orvo_tensor*)0)->sizes) != 8 * sizeof(int32_t)) ++failures;
    printf("%d records checked, %d mismatches\n", (int)(sizeof(records) / sizeof(records[0])), failures);
    return failures == 0 ? 0 : 1;
}
