## H = orvo_perspective_matrix (SRC, DST)
##
## The 3 x 3 perspective matrix H that maps the four points SRC onto DST: both 4 x 2, one
## [x y] point per row, in 1-based pixel coordinates; [xd; yd; w] = H * [xs; ys; 1] (the form
## orvo_warpperspective takes).
##
## Example:
##   H = orvo_perspective_matrix ([1 1; 9 1; 9 9; 1 9], [2 1; 8 2; 9 9; 1 8]);
##
## See also: orvo_warpperspective, orvo_affine_matrix.
function H = orvo_perspective_matrix (src, dst)
  if (nargin != 2)
    print_usage ();
  endif
  H = __orvo_image__ ("orvo_perspective_matrix", src, dst);
endfunction

%!test
%! src = [1 1; 9 1; 9 9; 1 9];
%! dst = [2 1; 8 2; 9 9; 1 8];
%! H = orvo_perspective_matrix (src, dst);
%! p = H * [src, ones(4, 1)]';
%! assert ((p(1:2, :) ./ p(3, :))', dst, 1e-6);
%! ## the matrix warps an image the same way
%! A = zeros (12, 12); A(1, 1) = 1;
%! B = orvo_warpperspective (A, H, [12 12]);
%! assert (B(1, 2), 1, 1e-6);
%!error <perspective transform points must be 4x2 matrices> orvo_perspective_matrix (ones (3, 2), ones (3, 2))
