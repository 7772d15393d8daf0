## RGB = orvo_draw_matches (I1, I2, KP1, KP2, M)
##
## I1 and I2 (uint8) side by side with all their keypoints (N x 7, 1-based) and a line for
## every match of M (N x 3 [query train distance] or N x 2, 1-based rows of KP1 and KP2), in
## random colours. RGB is uint8 (RGB planes for colour inputs).
##
## Example:
##   imshow (orvo_draw_matches (img1, img2, kp1, kp2, M));
##
## See also: orvo_match_features.
function rgb = orvo_draw_matches (I1, I2, kp1, kp2, M)
  if (nargin != 5)
    print_usage ();
  endif
  rgb = __orvo_features__ ("orvo_draw_matches", I1, I2, kp1, kp2, M);
endfunction

%!test
%! I = zeros (20, 30, "uint8");
%! kp1 = [5 5 3 -1 0 0 -1; 10 15 3 -1 0 0 -1];
%! kp2 = [20 8 3 -1 0 0 -1];
%! rgb = orvo_draw_matches (I, I, kp1, kp2, [2 1 0]);
%! assert (size (rgb), [20 60 3]);
%! ## the line runs from [10 15] in the left image to [20 8] in the right one (column 50)
%! assert (any (rgb(15, 10, :)) && any (rgb(8, 50, :)));
%! assert (! any (rgb(8, 20, :)));                  # kp2 is not drawn in the left image
%! fail ("orvo_draw_matches (I, I, kp1, kp2, [1 2 0])", "Assertion failed");   # train row 2 of 1
%!error <Assertion failed> orvo_draw_matches (zeros (5, "uint8"), zeros (5, "uint8"), zeros (0, 7), zeros (0, 7), [1 1 0])
