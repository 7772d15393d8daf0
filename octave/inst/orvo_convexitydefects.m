## D = orvo_convexitydefects (C, H)
##
## Convexity defects of each contour of C against its hull indices H (from
## orvo_convexhull (C, false, "indices")): one N x 4 matrix per contour, each row
## [start end deepest depth]: 1-based positions in the contour's points of the defect's start,
## end and deepest point, and the deepest point's distance from the hull times 256.
##
## Example:
##   D = orvo_convexitydefects (C, orvo_convexhull (C, false, "indices"));
##
## See also: orvo_convexhull.
function D = orvo_convexitydefects (C, H)
  if (nargin != 2)
    print_usage ();
  endif
  D = __orvo_contours__ ("orvo_convexitydefects", C, H);
endfunction

%!test
%! P = [1 1; 5 4; 9 1; 9 9; 1 9];
%! H = orvo_convexhull ({P}, false, "indices");
%! D = orvo_convexitydefects ({P}, H);
%! assert (rows (D{1}), 1);
%! assert (D{1}(3), 2);                          # the notch at point 2
%! assert (D{1}(4) / 256, 3, 0.01);              # three pixels below the hull's top edge
%!error <contour and hull-index lists must have the same number of entries> orvo_convexitydefects ({[1 1; 2 2; 3 1]}, cell (0, 1))
