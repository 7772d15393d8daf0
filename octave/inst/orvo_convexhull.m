## H = orvo_convexhull (C)
## H = orvo_convexhull (C, CLOCKWISE, "indices")
##
## Convex hull of each contour of the cell array C (N x 2 [x y] matrices, 1-based): a cell
## array of hull points [x y], or with "indices" of N x 1 columns of 1-based positions in the
## contour's points (the form orvo_convexitydefects takes). CLOCKWISE (default false) orders
## the hull clockwise as seen with the y axis pointing up (OpenCV's convention; on the
## screen, with rows growing downwards, the turn is the other way).
##
## Example:
##   H = orvo_convexhull (C);
##
## See also: orvo_convexitydefects, orvo_findcontours.
function H = orvo_convexhull (C, clockwise, form)
  if (nargin < 1 || nargin > 3)
    print_usage ();
  endif
  if (nargin < 2)
    clockwise = false;
  endif
  indices = nargin == 3 && strcmpi (form, "indices");
  if (nargin == 3 && ! indices)
    error ("orvo:convexhull", "orvo_convexhull: the third argument must be \"indices\"");
  endif
  H = __orvo_contours__ ("orvo_convexhull", C, double (logical (clockwise)), double (indices));
endfunction

%!test
%! P = [1 1; 5 2; 9 1; 9 9; 5 6; 1 9];
%! H = orvo_convexhull ({P});
%! k = convhull (P(:, 1), P(:, 2));
%! assert (sortrows (H{1}), sortrows (P(unique (k), :)));
%! I = orvo_convexhull ({P}, false, "indices");
%! assert (sort (I{1}), sort (unique (k)));
