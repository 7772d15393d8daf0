## B = orvo_gaussfilt3 (V, SIGMA)
## B = orvo_gaussfilt3 (V, [SIGMA_ROWS SIGMA_COLS SIGMA_SLICES])
##
## Separable Gaussian of standard deviation SIGMA voxels along all three axes, or of one
## standard deviation per axis (rows, columns, slices: a sigma of s mm on a scan of h mm
## voxels along an axis is s / h voxels there). Each axis has 2r + 1 taps, r = ceil (3 sigma);
## edge voxels are repeated beyond the border (imgaussfilt3 (V, SIGMA, "Padding",
## "replicate") with the same kernel size, where that function is present). B is double.
##
## Example:
##   smooth = orvo_gaussfilt3 (vol, 1.5);
##   smooth_mm = orvo_gaussfilt3 (vol, 2 ./ [0.7 0.7 2.5]);   # 2 mm on 0.7 x 0.7 x 2.5 mm voxels
##
## See also: orvo_boxfilt3, orvo_gaussblur.
function B = orvo_gaussfilt3 (V, sigma)
  if (nargin != 2)
    print_usage ();
  endif
  if (isscalar (sigma))
    B = __orvo_volume__ ("orvo_gaussfilt3", V, sigma);
  elseif (isnumeric (sigma) && numel (sigma) == 3)
    B = __orvo_volume__ ("orvo_gaussfilt3__axes", V, sigma);
  else
    error ("orvo:gaussfilt3", "orvo_gaussfilt3: SIGMA must be a scalar or three values");
  endif
endfunction

%!test
%! V = rand (9, 10, 8);
%! sigma = 0.8; r = ceil (3 * sigma);
%! g = exp (-(-r:r) .^ 2 / (2 * sigma ^ 2)); g /= sum (g);
%! P = V([ones(1, r), 1:9, 9 * ones(1, r)], [ones(1, r), 1:10, 10 * ones(1, r)], [ones(1, r), 1:8, 8 * ones(1, r)]);
%! ref = convn (convn (convn (P, g(:), "valid"), g, "valid"), reshape (g, 1, 1, []), "valid");
%! assert (orvo_gaussfilt3 (V, sigma), ref, 1e-12);
%!test
%! V = rand (9, 10, 8);
%! sigmas = [0.6 1.3 0.4];
%! P = V;
%! for axis = 1:3
%!   r = ceil (3 * sigmas(axis));
%!   g = exp (-(-r:r) .^ 2 / (2 * sigmas(axis) ^ 2)); g /= sum (g);
%!   n = size (P, axis);
%!   idx = repmat ({":"}, 1, 3); idx{axis} = [ones(1, r), 1:n, n * ones(1, r)];
%!   shape = [1 1 1]; shape(axis) = numel (g);
%!   P = convn (P(idx{:}), reshape (g, shape), "valid");
%! endfor
%! assert (orvo_gaussfilt3 (V, sigmas), P, 1e-12);
%! assert (orvo_gaussfilt3 (single (V), [0.8 0.8 0.8]), orvo_gaussfilt3 (single (V), 0.8), 1e-12);
%!error <sigma must be a positive finite scalar> orvo_gaussfilt3 (ones (3, 3, 3), 0)
%!error <sigma must be a positive finite scalar> orvo_gaussfilt3 (ones (3, 3, 3), [1 NaN 1])
%!error <SIGMA must be a scalar or three values> orvo_gaussfilt3 (ones (3, 3, 3), [1 1])
