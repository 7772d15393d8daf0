## [L, N] = orvo_labelvol (V)
## [L, N] = orvo_labelvol (V, CONNECTIVITY)
##
## Connected components of the set voxels of the 3-D array V (nonzero, NaN included) under
## CONNECTIVITY 6, 18 or 26 (the default). L is double: 0 for unset voxels, components
## 1 .. N numbered by their first voxel in Octave's element order (column-major), which is
## the order octave-image's bwlabeln numbers them in.
##
## Example:
##   [L, n] = orvo_labelvol (vol > 100, 6);
##
## See also: orvo_conncomp, orvo_areaopenvol.
function [L, N] = orvo_labelvol (V, connectivity)
  if (nargin < 1 || nargin > 2)
    print_usage ();
  endif
  if (nargin < 2)
    connectivity = 26;
  endif
  [L, N] = __orvo_volume__ ("orvo_labelvol", V, connectivity);
endfunction

%!test
%! pkg load image
%! V = rand (20, 22, 18) > 0.7;
%! for conn = [6 18 26]
%!   [L, n] = orvo_labelvol (V, conn);
%!   [ref, nref] = bwlabeln (V, conn);
%!   assert (n, nref);
%!   assert (L, double (ref));
%! endfor
%!error id=orvo:labelvol orvo_labelvol (true (3, 3, 3), 8)
%!error <orvo_labelvol: connectivity must be 6, 18, or 26> orvo_labelvol (true (3, 3, 3), 8)
%!error <invalid 3-D volume input> orvo_labelvol (zeros (0, 3, 3))
