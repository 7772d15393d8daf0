## I = orvo_iradon (R, THETA)
## I = orvo_iradon (R, THETA, INTERP, FILTER, D, N)
##
## Inverse Radon transform by filtered back-projection: the inverse of orvo_radon's geometry.
## R holds one projection per column, taken at THETA(k) degrees (the angles are taken to
## cover 180 degrees evenly); bin b (1-based) lies at offset b - 1 - floor (rows (R) / 2)
## from the image centre, so orvo_radon's R is taken as it comes (and octave-image's radon
## R too: its extra empty bin at each end changes nothing).
##
## INTERP  "linear" (the default) or "nearest" (a position halfway between two bins takes
##         the upper one, where octave-image's iradon rounds away from the centre).
## FILTER  "Ram-Lak" (the default, the band-limited ramp), "Shepp-Logan", "Cosine",
##         "Hamming", "Hann" or "None" (plain back-projection).
## D       frequency scaling, 0 < D <= 1 (default 1): frequencies above D times the band
##         are removed and the window is stretched to end there.
## N       the result's size: N x N, [ROWS COLS], or [] (the default) for the size the
##         projections imply: the largest even side whose forward transform gives at most
##         rows (R) bins. octave-image's iradon takes 2 floor (rows (R) / (2 sqrt (2)))
##         instead; give N to get the same size.
##
## The argument order is octave-image's iradon. Without filter the result equals
## octave-image's; with a filter the two differ by the ramp's constant term (the zero
## padding of the projections), a near-constant offset of a fraction of a percent of the
## range.
##
## Example:
##   [R, xp] = orvo_radon (phantom (128), 0:179);
##   I = orvo_iradon (R, 0:179, "linear", "Hann", 1, 128);
##
## See also: orvo_radon.
function I = orvo_iradon (R, theta, interp, filter, d, n)
  if (nargin < 2 || nargin > 6)
    print_usage ();
  endif
  if (nargin < 3 || isempty (interp))
    interp = "linear";
  endif
  if (nargin < 4 || isempty (filter))
    filter = "Ram-Lak";
  endif
  if (nargin < 5 || isempty (d))
    d = 1;
  endif
  if (nargin < 6)
    n = [];
  endif
  interps = {"nearest", "linear"};
  interp_code = find (strcmpi (interp, interps)) - 1;
  if (! ischar (interp) || isempty (interp_code))
    error ("orvo:iradon", "orvo_iradon: INTERP must be \"nearest\" or \"linear\"");
  endif
  filters = {"None", "Ram-Lak", "Shepp-Logan", "Cosine", "Hamming", "Hann"};
  filter_code = find (strcmpi (filter, filters)) - 1;
  if (! ischar (filter) || isempty (filter_code))
    error ("orvo:iradon", "orvo_iradon: FILTER must be one of %s", strjoin (filters, ", "));
  endif
  if (isempty (n))
    n = [0 0];
  elseif (isscalar (n))
    n = [n n];
  elseif (numel (n) != 2)
    error ("orvo:iradon", "orvo_iradon: N must be a scalar, [ROWS COLS] or []");
  endif
  if (! isnumeric (theta) || numel (theta) != columns (R))
    error ("orvo:iradon", "orvo_iradon: THETA must hold one angle for each column of R");
  endif
  I = __orvo_image__ ("orvo_iradon", double (R), double (theta(:)'), filter_code, d, interp_code, n(1), n(2));
endfunction

%!test
%! pkg load image
%! I = phantom (64);
%! theta = 0:179;
%! R = orvo_radon (I, theta);
%! Rref = radon (I, theta);
%! ## plain back-projection: the same sums as octave-image's
%! A = orvo_iradon (R, theta, "linear", "None", 1, 64);
%! assert (A, iradon (Rref, theta, "linear", "None", 1, 64), 1e-10);
%! ## nearest bins differ only where a pixel projects onto a half
%! A = orvo_iradon (R, theta, "nearest", "None", 1, 64);
%! B = iradon (Rref, theta, "nearest", "None", 1, 64);
%! assert (mean (abs (A(:) - B(:))) < 1e-3 * max (abs (B(:))));
%! ## filtered: equal up to the ramp's constant term
%! for filter = {"Ram-Lak", "Shepp-Logan", "Cosine", "Hamming", "Hann"}
%!   A = orvo_iradon (R, theta, "linear", filter{1}, 0.8, 64);
%!   B = iradon (Rref, theta, "linear", filter{1}, 0.8, 64);
%!   assert (max (abs (A(:) - B(:))), 0, 0.02);
%!   assert (corr (A(:), B(:)) > 0.999);
%! endfor
%! ## a reconstruction of the phantom, of the implied size
%! A = orvo_iradon (R, theta);
%! assert (size (A), [64 64]);
%! assert (mean (abs (A(:) - I(:))) < 0.05);
%! assert (size (orvo_iradon (R, theta, [], [], [], [30 40])), [30 40]);
%!error <THETA must hold one angle for each column of R> orvo_iradon (ones (9, 3), [0 90])
%!error <FILTER must be one of> orvo_iradon (ones (9, 2), [0 90], "linear", "box")
%!error id=orvo:iradon orvo_iradon (ones (9, 2), [0 90], "linear", "Hann", 0)
%!error <frequency scaling must be greater than 0 and at most 1> orvo_iradon (ones (9, 2), [0 90], "linear", "Hann", 1.5)
%!error <projection angles must be finite> orvo_iradon (ones (9, 2), [0 NaN])
