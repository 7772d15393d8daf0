## [L, N, STATS, CENTROIDS] = orvo_conncomp (BW)
## [L, N, STATS, CENTROIDS] = orvo_conncomp (BW, CONNECTIVITY)
## [L, N, PROPS] = orvo_conncomp (BW, CONNECTIVITY, "struct")
##
## Connected components of BW (one plane, nonzero is foreground), CONNECTIVITY 4 or 8 (the
## default).
##
## L          double label image: 0 background, components 1 .. N.
## STATS      N x 5: row k for component k: [first_column first_row width height area],
##            first column and row 1-based.
## CENTROIDS  N x 2: [column row] of each centroid, 1-based.
## PROPS      with "struct": an N x 1 struct array with fields Area, Centroid ([x y]) and
##            BoundingBox ([first_column first_row width height]), the statistics by name.
##            (octave-image's regionprops puts a BoundingBox corner half a pixel earlier, on the
##            pixel edge.)
## Components are numbered by OpenCV's scan (row by row); octave-image's bwconncomp and
## regionprops number them column by column.
##
## Example:
##   [L, n, stats] = orvo_conncomp (bw, 8);
##   big = find (stats(:, 5) > 100);
##
## See also: orvo_bwlabel, orvo_labelvol.
function [L, N, stats, centroids] = orvo_conncomp (BW, connectivity, form)
  if (nargin < 1 || nargin > 3)
    print_usage ();
  endif
  if (nargin < 2)
    connectivity = 8;
  endif
  as_struct = nargin == 3 && strcmpi (form, "struct");
  if (nargin == 3 && ! as_struct)
    error ("orvo:conncomp", "orvo_conncomp: the third argument must be \"struct\"");
  endif
  [L, N, stats, centroids] = __orvo_image__ ("orvo_conncomp", BW, connectivity);
  if (as_struct)
    stats = struct ("Area", num2cell (stats(:, 5)), "Centroid", num2cell (centroids, 2), ...
                    "BoundingBox", num2cell (stats(:, 1:4), 2));
    centroids = [];
  endif
endfunction

%!test
%! pkg load image
%! bw = rand (30, 40) > 0.55;
%! [L, n, stats, centroids] = orvo_conncomp (bw, 8);
%! ref = bwlabel (bw, 8);
%! assert (n, max (ref(:)));
%! assert (rows (unique ([L(bw), ref(bw)], "rows")), n);
%! for k = 1:n
%!   [r, c] = find (L == k);
%!   assert (stats(k, :), [min(c), min(r), max(c) - min(c) + 1, max(r) - min(r) + 1, numel(r)]);
%!   assert (centroids(k, :), [mean(c), mean(r)], 1e-9);
%! endfor
%!test
%! pkg load image
%! bw = false (9, 12); bw(2:4, 3:7) = true; bw(7:8, 10) = true;
%! [L, n, props] = orvo_conncomp (bw, 4, "struct");
%! assert (n, 2);
%! assert ([props.Area], [15 2]);
%! assert (vertcat (props.BoundingBox), [3 2 5 3; 10 7 1 2]);
%! ref = regionprops (bwlabel (bw, 4), "Area", "Centroid", "BoundingBox");
%! assert (vertcat (props.Centroid), vertcat (ref.Centroid), 1e-12);
%! assert (vertcat (props.BoundingBox), vertcat (ref.BoundingBox) + [0.5 0.5 0 0]);
%!test
%! [L, n, stats, centroids] = orvo_conncomp (false (4));
%! assert (n, 0); assert (size (stats), [0 5]); assert (size (centroids), [0 2]);
%!error id=orvo:conncomp orvo_conncomp (true (3), 6)
%!error <orvo_conncomp: connectivity must be 4 or 8> orvo_conncomp (true (3), 6)
