## B = orvo_impyramid (A, DIRECTION)
##
## One Gaussian pyramid step with mirrored borders: DIRECTION "reduce" halves A to
## ceil (rows / 2) x ceil (cols / 2), "expand" doubles it.
##
## Example:
##   small = orvo_impyramid (img, "reduce");
##
## See also: orvo_imresize.
function B = orvo_impyramid (A, direction)
  if (nargin != 2)
    print_usage ();
  endif
  code = find (strcmpi (direction, {"reduce", "expand"})) - 1;
  if (isempty (code))
    error ("orvo:impyramid", "orvo_impyramid: DIRECTION must be \"reduce\" or \"expand\"");
  endif
  B = __orvo_image__ ("orvo_impyramid", A, code);
endfunction

%!assert (size (orvo_impyramid (ones (9, 12, 3), "reduce")), [5 6 3])
%!assert (orvo_impyramid (ones (4, 6) * 3, "expand"), ones (8, 12) * 3, 1e-12)
%!error <DIRECTION must be> orvo_impyramid (ones (4), "up")
