## D = orvo_sobel (A, ORDER_X, ORDER_Y)
##
## Sobel derivative (3 x 3, mirrored borders) of the one-plane image A, of order ORDER_X
## along the columns and ORDER_Y along the rows, scaled to span exactly [0, 1] (all 0 when
## the derivative is constant). D is double.
##
## Example:
##   gx = orvo_sobel (grey, 1, 0);
##
## See also: orvo_canny.
function D = orvo_sobel (A, order_x, order_y)
  if (nargin != 3)
    print_usage ();
  endif
  D = __orvo_image__ ("orvo_sobel", A, order_x, order_y);
endfunction

%!test
%! A = repmat (1:10, 8, 1) .^ 2;
%! D = orvo_sobel (A, 1, 0);
%! assert ([min(D(:)), max(D(:))], [0 1], 1e-12);
%! assert (all (diff (D(4, 2:9)) > 0));   # the slope of x^2 grows along x
%! assert (orvo_sobel (A, 0, 1), zeros (8, 10));
%!error <sobel requires a single-channel image> orvo_sobel (ones (5, 5, 3), 1, 0)
