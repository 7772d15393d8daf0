## T = orvo_affine_matrix (SRC, DST)
##
## The 2 x 3 affine matrix T that maps the three points SRC onto DST: both 3 x 2, one [x y]
## point per row, in 1-based pixel coordinates; [xd; yd] = T * [xs; ys; 1] (the form
## orvo_warpaffine takes). Coordinates are rounded to single precision.
##
## Example:
##   T = orvo_affine_matrix ([1 1; 10 1; 1 10], [5 5; 14 5; 5 14]);
##
## See also: orvo_warpaffine, orvo_perspective_matrix.
function T = orvo_affine_matrix (src, dst)
  if (nargin != 2)
    print_usage ();
  endif
  T = __orvo_image__ ("orvo_affine_matrix", src, dst);
endfunction

%!test
%! T = orvo_affine_matrix ([1 1; 10 1; 1 10], [3 2; 21 2; 3 20]);
%! assert (T, [2 0 1; 0 2 0], 1e-5);
%!error <affine transform points must be 3x2 matrices> orvo_affine_matrix (ones (4, 2), ones (4, 2))
