## P = orvo_perimvol (V)
## P = orvo_perimvol (V, CONNECTIVITY)
##
## The perimeter of the set voxels of V: a set voxel is on it when one of its neighbours
## under CONNECTIVITY (6, 18 or 26 (the default)) is unset or outside V, as octave-image's
## bwperim (V, CONNECTIVITY) marks it. P is logical.
##
## Example:
##   surface = orvo_perimvol (mask, 6);
##
## See also: orvo_fillvol.
function P = orvo_perimvol (V, connectivity)
  if (nargin < 1 || nargin > 2)
    print_usage ();
  endif
  if (nargin < 2)
    connectivity = 26;
  endif
  P = __orvo_volume__ ("orvo_perimvol", V, connectivity);
endfunction

%!test
%! pkg load image
%! V = rand (10, 11, 9) > 0.4;
%! for conn = [6 18 26]
%!   assert (orvo_perimvol (V, conn), bwperim (V, conn));
%! endfor
