## A = orvo_contourarea (C)
## A = orvo_contourarea (C, ORIENTED)
##
## Area enclosed by each contour of the cell array C (N x 2 [x y] matrices), in square
## pixels, as polyarea computes it; with ORIENTED true the area is signed by the orientation
## of the point order (OpenCV's sign convention). A is a column.
##
## Example:
##   A = orvo_contourarea (orvo_findcontours (bw, "external"));
##
## See also: orvo_arclength.
function A = orvo_contourarea (C, oriented)
  if (nargin < 1 || nargin > 2)
    print_usage ();
  endif
  if (nargin < 2)
    oriented = false;
  endif
  A = __orvo_contours__ ("orvo_contourarea", C, double (logical (oriented)));
endfunction

%!test
%! P = [1 1; 8 1; 8 5; 3 7];
%! assert (orvo_contourarea ({P}), polyarea (P(:, 1), P(:, 2)), 1e-9);
%! assert (orvo_contourarea ({P}, true), -orvo_contourarea ({flipud(P)}, true), 1e-9);
