## [MASK, SEGMENTED] = orvo_grabcut (A, RECT)
## [MASK, SEGMENTED] = orvo_grabcut (A, RECT, ITERATIONS)
##
## GrabCut foreground extraction of the uint8 RGB (or RGBA) image A, started from the box
## RECT = [x y width height] (x the first column, y the first row, 1-based). MASK is logical
## (foreground and probable foreground); SEGMENTED is A where MASK is true, 0 elsewhere.
## ITERATIONS defaults to 5. Draws from OpenCV's global random generator.
##
## Example:
##   [mask, cut] = orvo_grabcut (img, [40 30 120 90]);
##
## See also: orvo_watershed, orvo_kmeans.
function [mask, segmented] = orvo_grabcut (A, rect, iterations)
  if (nargin < 2 || nargin > 3 || numel (rect) != 4)
    print_usage ();
  endif
  if (nargin < 3)
    iterations = 5;
  endif
  rect = double (rect(:)') - [1 1 0 0];
  [mask, segmented] = __orvo_image__ ("orvo_grabcut", A, rect, iterations);
  mask = mask != 0;
endfunction

%!test
%! A = uint8 (zeros (60, 60, 3)); A(:, :, 3) = 200;
%! A(20:40, 20:40, 1) = 230; A(20:40, 20:40, 3) = 10;
%! [mask, cut] = orvo_grabcut (A, [15 15 31 31], 3);
%! assert (mask(30, 30) && ! mask(5, 5));
%! assert (cut(30, 30, :), A(30, 30, :));
%!error <grabcut requires an 8-bit RGB image> orvo_grabcut (ones (9, 9), [1 1 5 5])
