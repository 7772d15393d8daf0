## B = orvo_gaussfilt3 (V, SIGMA)
##
## Separable Gaussian of standard deviation SIGMA voxels along all three axes (2r + 1 taps,
## r = ceil (3 SIGMA)), edge voxels repeated beyond the border (octave-image's
## imgaussfilt3 (V, SIGMA, "Padding", "replicate") with the same kernel size). B is double.
##
## Example:
##   smooth = orvo_gaussfilt3 (vol, 1.5);
##
## See also: orvo_boxfilt3, orvo_gaussblur.
function B = orvo_gaussfilt3 (V, sigma)
  if (nargin != 2)
    print_usage ();
  endif
  B = __orvo_volume__ ("orvo_gaussfilt3", V, sigma);
endfunction

%!test
%! V = rand (9, 10, 8);
%! sigma = 0.8; r = ceil (3 * sigma);
%! g = exp (-(-r:r) .^ 2 / (2 * sigma ^ 2)); g /= sum (g);
%! P = V([ones(1, r), 1:9, 9 * ones(1, r)], [ones(1, r), 1:10, 10 * ones(1, r)], [ones(1, r), 1:8, 8 * ones(1, r)]);
%! ref = convn (convn (convn (P, g(:), "valid"), g, "valid"), reshape (g, 1, 1, []), "valid");
%! assert (orvo_gaussfilt3 (V, sigma), ref, 1e-12);
%!error <sigma must be a positive finite scalar> orvo_gaussfilt3 (ones (3, 3, 3), 0)
