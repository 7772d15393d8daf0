## B = orvo_imfilter (A, H)
## B = orvo_imfilter (A, H, "double")
##
## Correlate every plane of A with the one-plane kernel H (not mirrored, anchored at its
## centre), mirrored borders (edge pixel not repeated). B keeps A's class, saturating; with
## "double" B holds the unclipped float64 sums.
##
## Example:
##   edges = orvo_imfilter (img, [-1 0 1], "double");
##
## See also: orvo_gaussblur, orvo_boxfilt.
function B = orvo_imfilter (A, H, output)
  if (nargin < 2 || nargin > 3)
    print_usage ();
  endif
  as_double = nargin == 3 && strcmpi (output, "double");
  if (nargin == 3 && ! as_double)
    error ("orvo:imfilter", "orvo_imfilter: the third argument must be \"double\"");
  endif
  B = __orvo_image__ ("orvo_imfilter", A, H, double (as_double));
endfunction

%!test
%! pkg load image
%! A = rand (15, 12);
%! H = [1 2 3; 0 1 0; -1 0 4];
%! B = orvo_imfilter (A, H);
%! ## octave-image's imfilter correlates too; away from the border the two agree
%! C = imfilter (A, H);
%! assert (B(2:end-1, 2:end-1), C(2:end-1, 2:end-1), 1e-12);
%!test
%! A = uint8 ([10 200; 30 40]);
%! assert (class (orvo_imfilter (A, 2)), "uint8");
%! assert (orvo_imfilter (A, 2), uint8 ([20 255; 60 80]));
%! assert (orvo_imfilter (A, 2, "double"), [20 400; 60 80]);
%!error <filter kernel must be a 2D matrix> orvo_imfilter (ones (5), ones (3, 3, 2))
