/*
 * orvo_labelvol: connected components of a 3-D binary volume.
 *
 *   [labels, count] = orvo_labelvol(vol)
 *   [labels, count] = orvo_labelvol(vol, connectivity)
 *
 * vol: rows x cols x slices of any numeric or logical class (a 2-D array is one slice);
 *   nonzero voxels are set.
 * connectivity: 6 (faces), 18 (faces and edges) or 26 (the default; corners too).
 * labels: double, vol's size; 0 for unset voxels, components numbered 1 .. count in the order
 *   of their first voxel in Octave's own element order (rows fastest, then columns, then slices).
 */
#include "orvo_mex.h"

#define ID "orvo:labelvol"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    orvo_volume volume;
    orvo_volume labels;
    int connectivity = 26;
    int count = 0;

    if (nrhs < 1 || nrhs > 2 || nlhs > 2) {
        orvo_mex_fail(ID, "usage: [labels, count] = orvo_labelvol(vol [, connectivity])");
    }
    if (nrhs == 2) {
        connectivity = orvo_mex_int_arg(prhs[1], ID, "connectivity");
    }
    orvo_mex_volume_in(prhs[0], ID, &volume);
    if (orvo_label_volume(&volume, connectivity, &labels, &count) != 0) {
        orvo_mex_fail(ID, labels.message);
    }
    plhs[0] = orvo_mex_array_from_volume(&labels);
    orvo_free_volume(&labels);
    if (!plhs[0]) {
        orvo_mex_fail(ID, "the label volume has a shape Octave cannot hold");
    }
    if (nlhs > 1) {
        plhs[1] = mxCreateDoubleScalar(count);
    }
}
