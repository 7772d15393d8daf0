## BW = orvo_canny (A, LOW, HIGH)
## BW = orvo_canny (A, LOW, HIGH, APERTURE)
##
## Canny edges of the one-plane image A (converted to uint8 first, rounding and saturating)
## with hysteresis thresholds LOW and HIGH in grey levels of the Sobel gradient (L1 norm)
## and a Sobel APERTURE of 3 (the default), 5 or 7. BW is logical. octave-image's
## edge (A, "canny") smooths first and takes thresholds relative to the largest gradient, so
## the two choose different edges; both mark a clean step at the step.
##
## Example:
##   bw = orvo_canny (grey, 50, 150);
##
## See also: orvo_sobel.
function BW = orvo_canny (A, low, high, aperture)
  if (nargin < 3 || nargin > 4)
    print_usage ();
  endif
  if (nargin < 4)
    aperture = 3;
  endif
  BW = __orvo_image__ ("orvo_canny", A, low, high, aperture);
endfunction

%!test
%! pkg load image
%! A = uint8 ([zeros(20, 10), 200 * ones(20, 10)]);
%! bw = orvo_canny (A, 50, 150);
%! ref = edge (A, "canny");
%! assert (islogical (bw));
%! cols_found = find (any (bw(5:15, :)));
%! assert (all (abs (cols_found - 10.5) <= 1));
%! assert (all (abs (find (any (ref(5:15, :))) - 10.5) <= 1));
%!error <canny requires a single-channel image> orvo_canny (ones (5, 5, 3), 1, 2)
