## [COLOURED, MARKERS] = orvo_watershed (A, MARKERS0, N)
##
## Marker-based watershed of the uint8 RGB image A. MARKERS0 (one plane of A's size) holds
## seeds 1, 2, ... and 0 for unknown pixels; N of them (markers 1 .. N) are coloured in
## COLOURED (uint8 RGB, black on boundaries). MARKERS (int32) is the flooded marker image,
## -1 on boundaries.
##
## Example:
##   seeds = zeros (rows (img), columns (img)); seeds(10, 10) = 1; seeds(end-10, end-10) = 2;
##   [rgb, L] = orvo_watershed (img, seeds, 2);
##
## See also: orvo_grabcut.
function [coloured, markers] = orvo_watershed (A, markers0, n)
  if (nargin != 3)
    print_usage ();
  endif
  [coloured, markers] = __orvo_image__ ("orvo_watershed", A, markers0, n);
endfunction

%!test
%! A = uint8 (zeros (30, 30, 3)); A(:, 16:end, :) = 200;
%! seeds = zeros (30); seeds(15, 5) = 1; seeds(15, 25) = 2;
%! [rgb, L] = orvo_watershed (A, seeds, 2);
%! assert (class (L), "int32");
%! assert ([L(15, 3), L(15, 28)], int32 ([1 2]));
%! assert (squeeze (rgb(15, 3, :))', uint8 ([58 7 223]));
%!error <watershed requires an 8-bit RGB image> orvo_watershed (ones (5), zeros (5), 1)
