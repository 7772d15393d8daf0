/*
 * orvo_imread: reads an image file through the library.
 *
 *   img = orvo_imread(filename)
 *   img = orvo_imread(filename, flags)
 *
 * flags are OpenCV's read flags: -1 (the default) as stored, 0 greyscale, 1 colour. The result
 * is rows x cols x planes with colour planes R, G, B(, A), of the file's element class
 * (uint8, uint16, ...; floating-point files arrive as double).
 */
#include "orvo_mex.h"

#define ID "orvo:imread"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    orvo_image decoded;
    char* filename;
    int flags = -1;
    int status;

    if (nrhs < 1 || nrhs > 2 || nlhs > 1) {
        orvo_mex_fail(ID, "usage: img = orvo_imread(filename [, flags])");
    }
    if (nrhs == 2) {
        flags = orvo_mex_int_arg(prhs[1], ID, "flags");
    }
    filename = orvo_mex_string_arg(prhs[0], ID, "filename");
    status = orvo_decode_image(filename, flags, &decoded);
    mxFree(filename);
    if (status != 0) {
        orvo_mex_fail(ID, decoded.message);
    }
    plhs[0] = orvo_mex_array_from_image(&decoded);
    orvo_free_decoded_image(&decoded);
    if (!plhs[0]) {
        orvo_mex_fail(ID, "the decoded image has an element type Octave cannot hold");
    }
}
