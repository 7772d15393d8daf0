## B = orvo_areaopenvol (V, P)
## B = orvo_areaopenvol (V, P, CONNECTIVITY)
##
## Keep the connected components (CONNECTIVITY 6, 18 or 26, the default) of the set voxels
## of V that have at least P voxels, as octave-image's bwareaopen (V, P, CONNECTIVITY).
## B is logical.
##
## Example:
##   cleaned = orvo_areaopenvol (mask, 50);
##
## See also: orvo_labelvol.
function B = orvo_areaopenvol (V, P, connectivity)
  if (nargin < 2 || nargin > 3)
    print_usage ();
  endif
  if (nargin < 3)
    connectivity = 26;
  endif
  B = __orvo_volume__ ("orvo_areaopenvol", V, P, connectivity);
endfunction

%!test
%! pkg load image
%! V = rand (15, 14, 13) > 0.75;
%! for conn = [6 26]
%!   assert (orvo_areaopenvol (V, 4, conn), bwareaopen (V, 4, conn));
%! endfor
%!error <minimum size must be positive> orvo_areaopenvol (true (3, 3, 3), 0)
