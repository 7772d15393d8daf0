## [LABELS, CONTOUR] = orvo_superpixels (A, REGION_SIZE)
## [LABELS, CONTOUR] = orvo_superpixels (A, REGION_SIZE, RULER, ITERATIONS)
##
## SLICO superpixels of a uint8 grey or RGB image: REGION_SIZE is the average superpixel
## edge in pixels (>= 2), RULER the smoothness (default 10), ITERATIONS (default 10).
## LABELS (double) numbers the superpixels from 1; CONTOUR is a logical boundary mask.
##
## Example:
##   [L, edges] = orvo_superpixels (img, 20);
##
## See also: orvo_kmeans.
function [labels, contour] = orvo_superpixels (A, region_size, ruler, iterations)
  if (nargin != 2 && nargin != 4)
    print_usage ();
  endif
  if (nargin == 2)
    ruler = 10; iterations = 10;
  endif
  [labels, contour] = __orvo_image__ ("orvo_superpixels", A, region_size, ruler, iterations);
  labels += 1;   # the library numbers them from 0
endfunction

%!test
%! A = uint8 (randi (255, 40, 40, 3));
%! [L, edges] = orvo_superpixels (A, 10);
%! assert (min (L(:)), 1);
%! assert (islogical (edges));
%! assert (size (edges), [40 40]);
%!error <superpixels require positive region size> orvo_superpixels (uint8 (ones (20)), 0)
