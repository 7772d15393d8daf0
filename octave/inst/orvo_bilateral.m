## B = orvo_bilateral (A, DIAMETER, SIGMA_COLOR, SIGMA_SPACE)
##
## Edge-preserving bilateral filter over a neighbourhood of DIAMETER pixels; SIGMA_COLOR in
## grey levels, SIGMA_SPACE in pixels. A: uint8 or single, 1 or 3 planes.
##
## Example:
##   B = orvo_bilateral (img, 9, 75, 75);
##
## See also: orvo_gaussblur, orvo_denoise.
function B = orvo_bilateral (A, diameter, sigma_color, sigma_space)
  if (nargin != 4)
    print_usage ();
  endif
  B = __orvo_image__ ("orvo_bilateral", A, diameter, sigma_color, sigma_space);
endfunction

%!test
%! A = uint8 ([zeros(10, 10), 200 * ones(10, 10)]);
%! B = orvo_bilateral (A, 5, 20, 5);
%! assert (B, A);   # a clean step survives: the range weight shuts out the other side
%!error <bilateral filter diameter must be positive> orvo_bilateral (uint8 (ones (5)), 0, 1, 1)
