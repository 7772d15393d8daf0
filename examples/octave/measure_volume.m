## S = measure_volume (VOL)
## S = measure_volume (VOL, LEVEL)
##
## Labels the voxels of VOL above LEVEL (default 0.5) into 26-connected components and
## measures them with the orvo package: S.count components, S.sizes their voxel counts
## (component k at row k, numbered in Octave's element order), S.centroids their [row col
## slice] centroids, S.cavities the voxels their cavities add when filled, S.surface the
## voxels on their 6-connected perimeter.
function S = measure_volume (vol, level)
  if (nargin < 2)
    level = 0.5;
  endif
  mask = vol > level;
  [L, n] = orvo_labelvol (mask, 26);
  [i, j, k] = ind2sub (size (L), find (L));
  labels = L(L > 0);
  S.count = n;
  S.sizes = accumarray (labels, 1, [n 1]);
  S.centroids = [accumarray(labels, i, [n 1]), accumarray(labels, j, [n 1]), accumarray(labels, k, [n 1])] ./ S.sizes;
  S.cavities = nnz (orvo_fillvol (mask, 6)) - nnz (mask);
  S.surface = nnz (orvo_perimvol (mask, 6));
endfunction
