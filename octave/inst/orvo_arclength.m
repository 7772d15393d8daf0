## L = orvo_arclength (C)
## L = orvo_arclength (C, CLOSED)
##
## Perimeter of each contour of the cell array C (N x 2 [x y] matrices, 1-based) in pixels;
## CLOSED true (the default) adds the segment from the last point back to the first. L is a
## column with one value per contour.
##
## Example:
##   L = orvo_arclength (orvo_findcontours (bw, "external"));
##
## See also: orvo_contourarea, orvo_findcontours.
function L = orvo_arclength (C, closed)
  if (nargin < 1 || nargin > 2)
    print_usage ();
  endif
  if (nargin < 2)
    closed = true;
  endif
  L = __orvo_contours__ ("orvo_arclength", C, double (logical (closed)));
endfunction

%!assert (orvo_arclength ({[1 1; 4 1; 4 5]}), 12, 1e-9)
%!assert (orvo_arclength ({[1 1; 4 1; 4 5]; [2 2; 2 3]}, false), [7; 1], 1e-9)
%!assert (size (orvo_arclength (cell (0, 1))), [0 1])
%!error <C must be a cell array> orvo_arclength ([1 1; 2 2])
