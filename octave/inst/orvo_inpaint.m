## B = orvo_inpaint (A, MASK, RADIUS)
## B = orvo_inpaint (A, MASK, RADIUS, METHOD)
##
## Reconstruct the pixels of A under MASK (one plane of A's size, nonzero marks damage) from
## a neighbourhood of RADIUS pixels; METHOD "telea" (the default) or "navier-stokes".
## A is converted to uint8 (saturating) unless it is uint8; B is uint8 with A's planes.
##
## Example:
##   repaired = orvo_inpaint (img, scratches, 3);
##
## See also: orvo_denoise.
function B = orvo_inpaint (A, mask, radius, method)
  if (nargin < 3 || nargin > 4)
    print_usage ();
  endif
  if (nargin < 4)
    method = "telea";
  endif
  code = find (strcmpi (method, {"navier-stokes", "telea"})) - 1;
  if (isempty (code))
    error ("orvo:inpaint", "orvo_inpaint: METHOD must be \"telea\" or \"navier-stokes\"");
  endif
  B = __orvo_image__ ("orvo_inpaint", A, mask, radius, code);
endfunction

%!test
%! A = uint8 (120 * ones (30, 30));
%! damaged = A; damaged(14:16, 10:20) = 255;
%! mask = false (30); mask(14:16, 10:20) = true;
%! B = orvo_inpaint (damaged, mask, 3);
%! assert (abs (double (B(mask)) - 120) <= 2);
%! assert (B(! mask), A(! mask));
%!error <mask size must match source image size> orvo_inpaint (uint8 (ones (5)), true (4), 3)
