/*
 * The road of a typical call, as a gateway takes it: fill an image record with an array in the
 * interface layout (planar, column-major, planes R, G, B), run a Gaussian blur, read the result
 * and release it. Then the same with a real file: read an image file, blur it, write it.
 *
 *   orvo_example [INPUT_IMAGE [OUTPUT_IMAGE]]
 *
 * INPUT_IMAGE defaults to a sample photo of Debian's opencv-doc package, OUTPUT_IMAGE to
 * orvo_example_blurred.png in $TMPDIR (or /tmp).
 */
#include "orvo_core.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define DEFAULT_INPUT "/usr/share/doc/opencv-doc/examples/data/fruits.jpg"

/* Reads `input`, blurs it with a 9 x 9 Gaussian and writes the result to `output`. */
static int blur_file(const char* input, const char* output)
{
    orvo_image photo;
    orvo_image blurred;
    orvo_image_file_info info;
    char error[256];
    int written;

    if (orvo_decode_image(input, 1, &photo) != 0) { /* 1: colour */
        fprintf(stderr, "could not read %s: %s\n", input, photo.message);
        return 1;
    }
    printf("file: read %s, %d rows x %d cols x %d planes, depth %d\n", input, photo.rows, photo.cols,
           photo.channels, photo.depth);
    if (orvo_gaussian_blur_image(&photo, 9, 9, 0.0, 0.0, &blurred) != 0) {
        fprintf(stderr, "blur failed: %s\n", blurred.message);
        orvo_free_decoded_image(&photo);
        return 1;
    }
    orvo_free_decoded_image(&photo);
    /* the result is in the same planar layout, which is what orvo_write_image takes */
    written = orvo_write_image(output, blurred.data, blurred.rows, blurred.cols, blurred.channels, blurred.depth, 3,
                               error, sizeof error);
    orvo_free_decoded_image(&blurred);
    if (written != 1) {
        fprintf(stderr, "could not write %s (status %d): %s\n", output, written, error);
        return 1;
    }
    if (orvo_image_info(output, -1, &info) != 0) {
        fprintf(stderr, "could not read back %s: %s\n", output, info.message);
        return 1;
    }
    printf("file: wrote %s, %d x %d pixels, %d channels (status %d)\n", output, info.width, info.height,
           info.channels, written);
    return 0;
}

enum { ROWS = 4, COLS = 5, PLANES = 3 };

/* element (r, c, p) of a ROWS x COLS x PLANES array lives at index (p * COLS + c) * ROWS + r */
static size_t at(int r, int c, int p) { return ((size_t)p * COLS + (size_t)c) * ROWS + (size_t)r; }

int main(int argc, char** argv)
{
    char output[1024];
    const char* tmp = getenv("TMPDIR");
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

    if (argc > 2) {
        strncpy(output, argv[2], sizeof output - 1);
        output[sizeof output - 1] = '\0';
    } else {
        snprintf(output, sizeof output, "%s/orvo_example_blurred.png", tmp && tmp[0] ? tmp : "/tmp");
    }
    return blur_file(argc > 1 ? argv[1] : DEFAULT_INPUT, output);
}
