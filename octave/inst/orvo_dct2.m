## B = orvo_dct2 (A)
## B = orvo_dct2 (A, "inverse")
##
## Two-dimensional discrete cosine transform (orthonormal, as Octave's dct2 computes it) of
## the one-plane A, or its inverse. Sizes must be even or 1. B is double.
##
## Example:
##   C = orvo_dct2 (double (grey)); C(abs (C) < 10) = 0; R = orvo_dct2 (C, "inverse");
##
## See also: orvo_radon.
function B = orvo_dct2 (A, direction)
  if (nargin < 1 || nargin > 2)
    print_usage ();
  endif
  inverse = nargin == 2 && strcmpi (direction, "inverse");
  if (nargin == 2 && ! inverse)
    error ("orvo:dct2", "orvo_dct2: the second argument must be \"inverse\"");
  endif
  B = __orvo_image__ ("orvo_dct2", A, double (inverse));
endfunction

%!test
%! A = rand (8, 6);
%! C = orvo_dct2 (A);
%! ## the orthonormal DCT-II as a matrix product
%! D = @(n) sqrt (2 / n) * cos (pi * (0:n-1)' * ((0:n-1) + 0.5) / n) .* [1 / sqrt(2); ones(n - 1, 1)];
%! assert (C, D (8) * A * D (6)', 1e-10);
%! assert (orvo_dct2 (C, "inverse"), A, 1e-10);
%!error <DCT requires a single-channel matrix> orvo_dct2 (ones (4, 4, 2))
