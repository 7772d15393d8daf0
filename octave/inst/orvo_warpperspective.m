## B = orvo_warpperspective (A, H, [ROWS COLS])
##
## Warp A by the 3 x 3 perspective matrix H into a ROWS x COLS image (bilinear; pixels from
## outside A are 0). H maps source to destination in 1-based [x y] coordinates:
## [xd; yd; w] = H * [xs; ys; 1], destination (xd / w, yd / w).
##
## Example:
##   H = orvo_perspective_matrix (corners, [1 1; 200 1; 200 100; 1 100]);
##   flat = orvo_warpperspective (img, H, [100 200]);
##
## See also: orvo_perspective_matrix, orvo_warpaffine.
function B = orvo_warpperspective (A, H, target)
  if (nargin != 3 || ! isequal (size (H), [3 3]) || numel (target) != 2)
    print_usage ();
  endif
  S = [1 0 1; 0 1 1; 0 0 1];          # 0-based to 1-based coordinates
  H0 = S \ double (H) * S;
  ## the library takes the row-vector form, the transpose of the column-vector matrix
  B = __orvo_image__ ("orvo_warpperspective", A, H0.', target(1), target(2));
endfunction

%!test
%! A = magic (6);
%! B = orvo_warpperspective (A, [1 0 2; 0 1 1; 0 0 1], [6 6]);
%! assert (B(2:end, 3:end), A(1:end-1, 1:end-2), 1e-12);
%!test
%! A = rand (6, 8);
%! H = [2 0 0; 0 2 0; 0 0 2];   # the identity, scaled
%! assert (orvo_warpperspective (A, H, [6 8]), A, 1e-12);
