## [REGISTERED, SHIFT, ANGLE, SCALE] = orvo_register (FIXED, MOVING)
##
## Align MOVING onto FIXED by a similarity transform (SIFT matches with RANSAC, else phase
## correlation with ECC refinement). REGISTERED is MOVING resampled into FIXED's frame
## (FIXED's rows and columns, MOVING's planes and class; 0 where nothing lands). A point
## [x y] of MOVING lands at SCALE * R(ANGLE) * [x; y] + SHIFT' in FIXED (x the column, y the
## row, rows growing downwards, so a positive ANGLE in degrees turns from +x towards +y).
## SHIFT is [x y] in pixels.
##
## Example:
##   [aligned, shift] = orvo_register (frame1, frame2);
##
## See also: orvo_matchtemplate, orvo_warpaffine.
function [registered, shift, angle, scale] = orvo_register (fixed, moving)
  if (nargin != 2)
    print_usage ();
  endif
  [registered, shift, angle, scale] = __orvo_image__ ("orvo_register", fixed, moving);
endfunction

%!test
%! A = double (orvo_imread (__orvo_sample__ ("baboon.jpg"), 0));
%! B = zeros (size (A)); B(:, 7:end) = A(:, 1:end-6);    # moved 6 columns right
%! [R, shift, angle, scale] = orvo_register (A, B);
%! assert (shift, [-6 0], 0.5);
%! assert ([angle, scale], [0 1], [0.1 0.01]);
%!error <missing argument MOVING> __orvo_image__ ("orvo_register", ones (5))
