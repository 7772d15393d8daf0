## F = orvo_fillvol (V)
## F = orvo_fillvol (V, CONNECTIVITY)
##
## Fill the cavities of the set voxels of V: background that no background path under
## CONNECTIVITY (6, the default, 18 or 26) joins to the border becomes set, as octave-image's
## imfill (V, CONNECTIVITY, "holes") does. F is logical.
##
## Example:
##   solid = orvo_fillvol (shell);
##
## See also: orvo_imfill, orvo_perimvol.
function F = orvo_fillvol (V, connectivity)
  if (nargin < 1 || nargin > 2)
    print_usage ();
  endif
  if (nargin < 2)
    connectivity = 6;
  endif
  F = __orvo_volume__ ("orvo_fillvol", V, connectivity);
endfunction

%!test
%! pkg load image
%! V = false (12, 12, 12); V(3:10, 3:10, 3:10) = true; V(5:8, 5:8, 5:8) = false;
%! V(6, 6, 2:4) = false;   # a tunnel that a 6-connected background reaches the cavity by
%! for conn = [6 26]
%!   assert (orvo_fillvol (V, conn), imfill (V, conn, "holes"));
%! endfor
