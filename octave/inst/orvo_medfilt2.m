## B = orvo_medfilt2 (A)
## B = orvo_medfilt2 (A, N)
##
## Median over an N x N square (N odd, default 3) of every plane, mirrored borders (edge
## pixel not repeated). octave-image's medfilt2 pads with zeros instead: the two agree away
## from the border. uint8, uint16 and single take N 3 or 5; larger N takes uint8 only.
##
## Example:
##   clean = orvo_medfilt2 (noisy, 5);
##
## See also: orvo_medfilt3.
function B = orvo_medfilt2 (A, n)
  if (nargin < 1 || nargin > 2)
    print_usage ();
  endif
  if (nargin < 2)
    n = 3;
  endif
  B = __orvo_image__ ("orvo_medfilt2", A, n);
endfunction

%!test
%! pkg load image
%! A = uint8 (randi (255, 30, 40));
%! B = orvo_medfilt2 (A, 5);
%! C = medfilt2 (A, [5 5]);
%! assert (B(3:end-2, 3:end-2), C(3:end-2, 3:end-2));
%!error <median filter size must be positive and odd> orvo_medfilt2 (uint8 (ones (5)), 4)
