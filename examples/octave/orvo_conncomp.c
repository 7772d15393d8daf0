/*
 * orvo_conncomp: connected components of a 2-D binary image, with statistics.
 *
 *   [labels, count, stats, centroids] = orvo_conncomp(bw)
 *   [labels, count, stats, centroids] = orvo_conncomp(bw, connectivity)
 *
 * bw: one plane of any numeric or logical class; nonzero elements are foreground.
 * connectivity: 4 or 8 (the default).
 * labels: double, bw's size; 0 background, components 1 .. count.
 * stats: count x 5 doubles, row i for component i: first column, first row (both 1-based),
 *   width, height, area in pixels.
 * centroids: count x 2 doubles, row i: column and row of the centroid, 1-based.
 */
#include "orvo_mex.h"

#define ID "orvo:conncomp"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    orvo_image image;
    orvo_image labels;
    orvo_matrix stats;
    orvo_matrix centroids;
    int connectivity = 8;
    int count = 0;

    if (nrhs < 1 || nrhs > 2 || nlhs > 4) {
        orvo_mex_fail(ID, "usage: [labels, count, stats, centroids] = orvo_conncomp(bw [, connectivity])");
    }
    if (nrhs == 2) {
        connectivity = orvo_mex_int_arg(prhs[1], ID, "connectivity");
    }
    orvo_mex_image_in(prhs[0], ID, &image);
    if (orvo_connected_components(&image, connectivity, &labels, &count, &stats, &centroids) != 0) {
        orvo_mex_fail(ID, labels.message);
    }
    plhs[0] = orvo_mex_array_from_image(&labels);
    if (nlhs > 2) {
        plhs[2] = orvo_mex_array_from_matrix(&stats);
    }
    if (nlhs > 3) {
        plhs[3] = orvo_mex_array_from_matrix(&centroids);
    }
    orvo_free_decoded_image(&labels);
    orvo_free_double_matrix(&stats);
    orvo_free_double_matrix(&centroids);
    if (!plhs[0] || (nlhs > 2 && !plhs[2]) || (nlhs > 3 && !plhs[3])) {
        orvo_mex_fail(ID, "the components result has a shape Octave cannot hold");
    }
    if (nlhs > 1) {
        plhs[1] = mxCreateDoubleScalar(count);
    }
}
