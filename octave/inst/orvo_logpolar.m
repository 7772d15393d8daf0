## B = orvo_logpolar (A, M)
##
## Log-polar resampling about the image centre: column c of B samples radius
## exp (c / M) (c 0-based) and row r the angle 360 * (r - 1) / rows degrees, measured from
## the +x axis towards increasing rows; bilinear, 0 outside A. B has A's size and class.
##
## Example:
##   B = orvo_logpolar (img, 40);
##
## See also: orvo_imrotate.
function B = orvo_logpolar (A, M)
  if (nargin != 2)
    print_usage ();
  endif
  B = __orvo_image__ ("orvo_logpolar", A, M);
endfunction

%!test
%! A = ones (64, 64) * 5;
%! B = orvo_logpolar (A, 10);
%! assert (size (B), [64 64]);
%! assert (B(:, 5:20), 5 * ones (64, 16), 1e-9);    # radii inside the image see the constant
%!error <log-polar magnitude scale must be positive> orvo_logpolar (ones (8), 0)
