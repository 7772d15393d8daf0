/*
 * orvo_gaussblur: Gaussian blur of an image (any numeric class, any number of planes).
 *
 *   B = orvo_gaussblur(A, kernel_rows, kernel_cols)
 *   B = orvo_gaussblur(A, kernel_rows, kernel_cols, sigma_x, sigma_y)
 *
 * The kernel is kernel_rows x kernel_cols pixels (both positive and odd); sigma_x is the
 * standard deviation along the columns' direction (across a row), sigma_y along the rows;
 * 0 derives it from the kernel size. Borders are mirrored without repeating the edge pixel.
 * B has A's size; integer classes stay, single arrives as double.
 */
#include "orvo_mex.h"

#define ID "orvo:gaussblur"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    orvo_image image;
    orvo_image blurred;
    int kernel_rows;
    int kernel_cols;
    double sigma_x = 0.0;
    double sigma_y = 0.0;

    if ((nrhs != 3 && nrhs != 5) || nlhs > 1) {
        orvo_mex_fail(ID, "usage: B = orvo_gaussblur(A, kernel_rows, kernel_cols [, sigma_x, sigma_y])");
    }
    kernel_rows = orvo_mex_int_arg(prhs[1], ID, "kernel_rows");
    kernel_cols = orvo_mex_int_arg(prhs[2], ID, "kernel_cols");
    if (nrhs == 5) {
        sigma_x = orvo_mex_double_arg(prhs[3], ID, "sigma_x");
        sigma_y = orvo_mex_double_arg(prhs[4], ID, "sigma_y");
    }
    orvo_mex_image_in(prhs[0], ID, &image);
    if (orvo_gaussian_blur_image(&image, kernel_rows, kernel_cols, sigma_x, sigma_y, &blurred) != 0) {
        orvo_mex_fail(ID, blurred.message);
    }
    plhs[0] = orvo_mex_array_from_image(&blurred);
    orvo_free_decoded_image(&blurred);
    if (!plhs[0]) {
        orvo_mex_fail(ID, "the blurred image has an element type Octave cannot hold");
    }
}
