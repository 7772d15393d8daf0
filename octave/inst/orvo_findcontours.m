## C = orvo_findcontours (BW)
## C = orvo_findcontours (BW, MODE, METHOD)
##
## Outlines of the nonzero pixels of the one-plane image BW (NaN counts as nonzero), as a
## column cell array with one N x 2 matrix of [x y] points per contour: x the column, y the
## row, 1-based (points are [x y] throughout the package). MODE: "external", "list" (the
## default), "ccomp" or "tree". METHOD: "none" (every boundary pixel, the default),
## "simple" (segment ends), "tc89-l1" or "tc89-kcos". Outer boundaries run counter-clockwise
## on the screen (rows growing downwards); octave-image's bwboundaries traces clockwise and
## repeats the first point at the end.
##
## Example:
##   C = orvo_findcontours (bw, "external");
##   plot (C{1}(:, 1), C{1}(:, 2));
##
## See also: orvo_arclength, orvo_contourarea, orvo_convexhull, orvo_boundingrect.
function C = orvo_findcontours (BW, mode, method)
  if (nargin != 1 && nargin != 3)
    print_usage ();
  endif
  if (nargin == 1)
    mode = "list"; method = "none";
  endif
  m = find (strcmpi (mode, {"external", "list", "ccomp", "tree"})) - 1;
  a = find (strcmpi (method, {"none", "simple", "tc89-l1", "tc89-kcos"}));
  if (isempty (m) || isempty (a))
    error ("orvo:findcontours", "orvo_findcontours: unknown MODE or METHOD");
  endif
  C = __orvo_contours__ ("orvo_findcontours", BW, m, a);
endfunction

%!test
%! pkg load image
%! bw = false (10, 12); bw(3:6, 4:9) = true;
%! C = orvo_findcontours (bw, "external", "none");
%! assert (numel (C), 1);
%! B = bwboundaries (bw){1};                      # [row col], clockwise, closed
%! assert (sortrows (C{1}), sortrows (unique (fliplr (B), "rows")));
%! S = orvo_findcontours (bw, "external", "simple");
%! assert (sortrows (S{1}), [4 3; 4 6; 9 3; 9 6]);
%!assert (orvo_findcontours (false (4)), cell (0, 1))
%!error <contour detection requires a single-channel image> orvo_findcontours (true (3, 3, 2))
