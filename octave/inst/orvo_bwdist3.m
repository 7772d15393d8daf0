## D = orvo_bwdist3 (BW)
## [D, IDX] = orvo_bwdist3 (BW, SPACING)
##
## Exact Euclidean distance transform of the 3-D array BW: for every voxel the distance to
## the nearest set voxel (nonzero, NaN included), 0 on set voxels, Inf everywhere when no
## voxel is set. SPACING is the voxel size along rows, columns and slices (default [1 1 1]),
## in the unit the distances then come in (mm for a scan of 0.5 x 0.7 x 1.25 mm voxels).
## IDX holds, for every voxel, the linear index (1-based, Octave's own: BW(IDX) is set) of a
## nearest set voxel, one of them where several lie at the same distance, and 0 when no voxel
## is set; it is computed only when asked for. D and IDX are double.
##
## octave-image's bwdist (BW) gives the same distances for a 2-D BW (in single) with
## Euclidean distance; it has no spacing and treats a 3-D array as 2-D.
##
## Example:
##   [D, nearest] = orvo_bwdist3 (vessels, [0.7 0.7 1.25]);
##   closest_label = labels(max (nearest, 1));
##
## See also: orvo_bwdist_l1, orvo_distance_transform, orvo_labelvol.
function [D, IDX] = orvo_bwdist3 (BW, spacing)
  if (nargin < 1 || nargin > 2)
    print_usage ();
  endif
  if (nargin < 2)
    spacing = [];
  endif
  if (nargout > 1)
    [D, IDX] = __orvo_volume__ ("orvo_bwdist3", BW, spacing);
  else
    D = __orvo_volume__ ("orvo_bwdist3", BW, spacing);
  endif
endfunction

%!test
%! BW = rand (9, 11, 7) > 0.93;
%! BW(5, 6, 4) = true;
%! spacing = [0.5 0.7 1.25];
%! [D, IDX] = orvo_bwdist3 (BW, spacing);
%! ## brute force over every set voxel
%! [r, c, s] = ind2sub (size (BW), find (BW));
%! [R, C, S] = ndgrid (1:9, 1:11, 1:7);
%! ref = inf (size (BW));
%! for k = 1:numel (r)
%!   ref = min (ref, sqrt (((R - r(k)) * spacing(1)) .^ 2 + ((C - c(k)) * spacing(2)) .^ 2 + ((S - s(k)) * spacing(3)) .^ 2));
%! endfor
%! assert (D, ref, 1e-12);
%! assert (all (BW(IDX(:))));
%! [rn, cn, sn] = ind2sub (size (BW), IDX);
%! assert (sqrt (((R - rn) * spacing(1)) .^ 2 + ((C - cn) * spacing(2)) .^ 2 + ((S - sn) * spacing(3)) .^ 2), D, 1e-12);
%! assert (orvo_bwdist3 (BW), orvo_bwdist3 (double (BW), [1 1 1]));
%!test
%! pkg load image
%! bw = rand (40, 33) > 0.95;
%! [D, IDX] = orvo_bwdist3 (bw);
%! assert (D, double (bwdist (bw)), 1e-5);
%! assert (D(:), abs (complex (mod (IDX(:) - 1, 40) + 1, floor ((IDX(:) - 1) / 40) + 1) - ...
%!                        complex (mod ((0:1319)', 40) + 1, floor ((0:1319)' / 40) + 1)), 1e-12);
%!test
%! [D, IDX] = orvo_bwdist3 (false (3, 4, 2));
%! assert (D, inf (3, 4, 2));
%! assert (IDX, zeros (3, 4, 2));
%!error <voxel spacing must be positive and finite> orvo_bwdist3 (true (3, 3, 3), [1 0 1])
%!error <SPACING must be a real vector of 3 elements> orvo_bwdist3 (true (3, 3, 3), [1 1])
%!error <invalid 3-D volume input> orvo_bwdist3 (zeros (0, 3, 3))
