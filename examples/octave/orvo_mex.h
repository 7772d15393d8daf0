/*
 * Shared pieces of the Octave gateways: Octave arrays in, library records out, and back.
 *
 * Octave stores an m x n x p array column-major, which is exactly the library's interface
 * layout, so an input record points straight at the array's own data (nothing is copied or
 * reordered) and a result block is copied into a new array of the same shape as it stands.
 * Failures become Octave errors whose message is the library's text unchanged; every block
 * the library returned is released before the error is raised.
 */
#ifndef ORVO_MEX_H
#define ORVO_MEX_H

#include "mex.h"
#include "orvo_core.h"

/* Depth code of an array's class (logical is read as uint8), -1 for classes without one. */
int orvo_mex_depth_of(const mxArray* array);

/*
 * An input image record over the array's data: rows x cols x planes from its first three
 * dimensions. Raises an error (identifier `id`) for arrays the library cannot take as images:
 * not real numeric or logical, more than three dimensions, or a dimension beyond int32.
 * Empty arrays are passed on, so the library's own check answers them.
 */
void orvo_mex_image_in(const mxArray* array, const char* id, orvo_image* image);

/* The same for a 3-D volume (a 2-D array is one slice); owns_data is 0. */
void orvo_mex_volume_in(const mxArray* array, const char* id, orvo_volume* volume);

/*
 * New Octave arrays holding a copy of a result: rows x cols x channels of the image's class,
 * rows x cols x slices of the volume's class, rows x cols doubles of the matrix. The caller
 * still releases the library's record afterwards.
 */
mxArray* orvo_mex_array_from_image(const orvo_image* image);
mxArray* orvo_mex_array_from_volume(const orvo_volume* volume);
mxArray* orvo_mex_array_from_matrix(const orvo_matrix* matrix);

/* Scalar arguments: a real finite scalar; int arguments must hold a whole number in int range. */
int orvo_mex_int_arg(const mxArray* array, const char* id, const char* name);
double orvo_mex_double_arg(const mxArray* array, const char* id, const char* name);

/* A char row vector as a NUL-terminated string (release with mxFree). */
char* orvo_mex_string_arg(const mxArray* array, const char* id, const char* name);

/* Raises an Octave error with `text` as its message, taken literally. Does not return. */
void orvo_mex_fail(const char* id, const char* text);

#endif
