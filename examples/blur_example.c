/*
 * The road of a typical call, as a gateway takes it: fill an image record with an array in the
 * interface layout (planar, column-major, planes R, G, B), run a Gaussian blur, read the result
 * and release it.
 */
#include "orvo_core.h"

#include <stdio.h>
#include <string.h>

enum { ROWS = 4, COLS = 5, PLANES = 3 };

/* element (r, c, p) of a ROWS x COLS x PLANES array lives at index (p * COLS + c) * ROWS + r */
static size_t at(int r, int c, int p) { return ((size_t)p * COLS + (size_t)c) * ROWS + (size_t)r; }

int main(void)
{
    double pixels[ROWS * COLS * PLANES];
    orvo_image input;
    orvo_image result;
    const double* values;
    int r, c;

    for (c = 0; c < COLS; ++c)
        for (r = 0; r < ROWS; ++r) {
            pixels[at(r, c, 0)] = 40.0 * c; /* R: ramp along the columns */
            pixels[at(r, c, 1)] = 60.0 * r; /* G: ramp along the rows */
            pixels[at(r, c, 2)] = 0.0;      /* B */
        }

    memset(&input, 0, sizeof input);
    input.rows = ROWS;
    input.cols = COLS;
    input.channels = PLANES;
    input.depth = ORVO_DEPTH_FLOAT64;
    input.byte_count = sizeof pixels;
    input.data = pixels;

    if (orvo_gaussian_blur_image(&input, 3, 3, 0.0, 0.0, &result) != 0) {
        fprintf(stderr, "blur failed: %s\n", result.message);
        return 1;
    }
    printf("result: %d rows x %d cols x %d planes, depth %d, %lu bytes\n", result.rows, result.cols,
           result.channels, result.depth, (unsigned long)result.byte_count);
    values = (const double*)result.data;
    printf("R plane, row 0:    ");
    for (c = 0; c < COLS; ++c) printf(" %7.3f", values[at(0, c, 0)]);
    printf("\nG plane, column 0: ");
    for (r = 0; r < ROWS; ++r) printf(" %7.3f", values[at(r, 0, 1)]);
    printf("\n");
    orvo_free_decoded_image(&result); /* the caller releases every result block */

    /* a failure returns -1 with a text, and the record then owns nothing */
    if (orvo_gaussian_blur_image(&input, 4, 3, 0.0, 0.0, &result) != 0)
        printf("expected failure: \"%s\" (data %s)\n", result.message, result.data ? "set" : "NULL");
    return 0;
}
