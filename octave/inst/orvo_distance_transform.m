## D = orvo_distance_transform (BW, METRIC)
##
## Distance of every foreground pixel of BW to the nearest background pixel, METRIC
## "cityblock", "euclidean" (3 x 3 mask approximation) or "chessboard", scaled so that the
## smallest distance is 0 and the largest 1 (a single distance value gives all 0).
##
## Example:
##   D = orvo_distance_transform (bw, "chessboard");
##
## See also: orvo_bwdist_l1.
function D = orvo_distance_transform (BW, metric)
  if (nargin != 2)
    print_usage ();
  endif
  code = find (strcmpi (metric, {"cityblock", "euclidean", "chessboard"}));
  if (isempty (code))
    error ("orvo:distance_transform", "orvo_distance_transform: METRIC must be \"cityblock\", \"euclidean\" or \"chessboard\"");
  endif
  D = __orvo_image__ ("orvo_distance_transform", BW, code);
endfunction

%!test
%! pkg load image
%! bw = false (15); bw(3:12, 4:13) = true;
%! ref = double (bwdist (! bw, "chessboard"));
%! assert (orvo_distance_transform (bw, "chessboard"), (ref - min (ref(:))) / (max (ref(:)) - min (ref(:))), 1e-6);
%!error <METRIC must be> orvo_distance_transform (true (3), "manhattan")
