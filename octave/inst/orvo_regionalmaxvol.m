## B = orvo_regionalmaxvol (V)
## B = orvo_regionalmaxvol (V, CONNECTIVITY)
##
## Regional maxima of V: every plateau (voxels of exactly equal value connected under
## CONNECTIVITY 6, 18 or 26, the default) that no neighbouring voxel exceeds, as
## octave-image's imregionalmax (V, CONNECTIVITY). NaN voxels are never marked. B is logical.
##
## Example:
##   peaks = orvo_regionalmaxvol (orvo_gaussfilt3 (vol, 2));
##
## See also: orvo_labelvol.
function B = orvo_regionalmaxvol (V, connectivity)
  if (nargin < 1 || nargin > 2)
    print_usage ();
  endif
  if (nargin < 2)
    connectivity = 26;
  endif
  B = __orvo_volume__ ("orvo_regionalmaxvol", V, connectivity);
endfunction

%!test
%! pkg load image
%! V = round (5 * rand (9, 10, 8));
%! for conn = [6 18 26]
%!   assert (orvo_regionalmaxvol (V, conn), imregionalmax (V, conn));
%! endfor
