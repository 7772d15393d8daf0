## [R, XP] = orvo_radon (I)
## [R, XP] = orvo_radon (I, THETA)
##
## Radon transform (parallel-beam projections) of the double matrix I along the angles THETA
## in degrees (default 0:179). Column k of R is the projection at THETA(k); XP holds the
## signed distance of each bin from the centre pixel floor ((size + 1) / 2), as in
## octave-image's radon. Each pixel is split into four sub-pixels, each giving a quarter of
## its value to its two nearest bins, so every projection sums to sum (I(:)). The bins equal
## octave-image's radon, which adds one empty bin at each end (2 ceil (norm) + 3 bins
## against the library's 2 ceil (norm) + 1 for the same offsets). NaN pixels make their
## bins NaN.
##
## Example:
##   [R, xp] = orvo_radon (phantom (128), 0:179);
##
## See also: orvo_dct2.
function [R, xp] = orvo_radon (I, theta)
  if (nargin < 1 || nargin > 2)
    print_usage ();
  endif
  if (nargin < 2)
    theta = 0:179;
  endif
  [R, xp] = __orvo_image__ ("orvo_radon", double (I), double (theta(:)'));
endfunction

%!test
%! pkg load image
%! I = zeros (21, 25); I(5:12, 8:19) = rand (8, 12);
%! theta = [0 17 45 90 133];
%! [R, xp] = orvo_radon (I, theta);
%! [Rref, xpref] = radon (I, theta);
%! assert (sum (R), repmat (sum (I(:)), 1, 5), 1e-9);
%! assert (xpref, [xp(1) - 1; xp; xp(end) + 1]);
%! assert (Rref, [zeros(1, 5); R; zeros(1, 5)], 1e-9);
%!error <Radon transform dimensions must be positive> orvo_radon (zeros (0, 3), 0)
