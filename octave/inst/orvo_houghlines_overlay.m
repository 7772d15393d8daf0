## RGB = orvo_houghlines_overlay (A)
##
## A (reduced to uint8 grey) as uint8 RGB with every line of the standard Hough transform
## (1 pixel and 1 degree resolution, 10 votes) drawn over it in red. Every nonzero pixel
## votes, so A should be sparse (thin lines on black).
##
## Example:
##   rgb = orvo_houghlines_overlay (orvo_canny (grey, 50, 150));
##
## See also: orvo_houghcircles, orvo_canny.
function rgb = orvo_houghlines_overlay (A)
  if (nargin != 1)
    print_usage ();
  endif
  rgb = __orvo_image__ ("orvo_houghlines_overlay", A);
endfunction

%!test
%! A = zeros (40, 40, "uint8"); A(20, :) = 255;
%! rgb = orvo_houghlines_overlay (A);
%! assert (size (rgb), [40 40 3]);
%! assert (rgb(20, 5, 1) > 200 && rgb(20, 5, 2) < 100);
%! assert (rgb(5, 5, :), uint8 (zeros (1, 1, 3)));
