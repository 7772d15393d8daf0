## B = orvo_warpaffine (A, T, [ROWS COLS])
##
## Warp A by the 2 x 3 affine matrix T into a ROWS x COLS image (bilinear; pixels from
## outside A are 0). T maps source to destination in 1-based [x y] coordinates (x the
## column, y the row): [xd; yd] = T * [xs; ys; 1].
##
## Example:
##   T = [1 0 10; 0 1 5];                # move 10 columns right, 5 rows down
##   B = orvo_warpaffine (img, T, [rows(img), columns(img)]);
##
## See also: orvo_affine_matrix, orvo_warpperspective, orvo_imrotate.
function B = orvo_warpaffine (A, T, target)
  if (nargin != 3 || ! isequal (size (T), [2 3]) || numel (target) != 2)
    print_usage ();
  endif
  ## the library's coordinates are 0-based: shift the translation accordingly
  L = double (T(:, 1:2));
  T0 = [L, double(T(:, 3)) + L * [1; 1] - [1; 1]];
  B = __orvo_image__ ("orvo_warpaffine", A, T0, target(1), target(2));
endfunction

%!test
%! A = magic (6);
%! B = orvo_warpaffine (A, [1 0 2; 0 1 1], [6 6]);
%! assert (B(2:end, 3:end), A(1:end-1, 1:end-2), 1e-12);
%! assert (B(1, :), zeros (1, 6));
%!test
%! A = rand (5, 7);
%! assert (orvo_warpaffine (A, [1 0 0; 0 1 0], [5 7]), A, 1e-12);
%!error <target image size must be positive> orvo_warpaffine (ones (3), [1 0 0; 0 1 0], [0 3])
