## C = orvo_houghcircles (A)
##
## Circles found by the gradient Hough transform in A (reduced to uint8 grey) after a 9 x 9
## Gaussian blur: centres at least 100 pixels apart, Canny threshold 100, accumulator
## threshold 100. C is N x 3, one circle per row: [x y radius], the centre 1-based (x the
## column, y the row).
##
## Example:
##   C = orvo_houghcircles (grey);
##
## See also: orvo_houghlines_overlay.
function C = orvo_houghcircles (A)
  if (nargin != 1)
    print_usage ();
  endif
  C = __orvo_features__ ("orvo_houghcircles", A);
endfunction

%!test
%! [x, y] = meshgrid (1:200, 1:200);
%! A = uint8 (255 * (hypot (x - 120, y - 90) <= 40));
%! C = orvo_houghcircles (A);
%! assert (rows (C), 1);
%! assert (C(1:2), [120 90], 2);
%! assert (C(3), 40, 3);
%!assert (size (orvo_houghcircles (zeros (50, "uint8"))), [0 3])
