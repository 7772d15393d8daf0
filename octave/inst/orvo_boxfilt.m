## B = orvo_boxfilt (A, [ROWS COLS])
##
## Mean over a ROWS x COLS box centred on each pixel, plane by plane; mirrored borders (edge
## pixel not repeated). B has A's size and class (single gives double).
##
## Example:
##   B = orvo_boxfilt (img, [5 5]);
##
## See also: orvo_gaussblur, orvo_boxfilt3.
function B = orvo_boxfilt (A, window)
  if (nargin != 2 || numel (window) != 2)
    print_usage ();
  endif
  B = __orvo_image__ ("orvo_boxfilt", A, window(1), window(2));
endfunction

%!test
%! A = rand (20, 30);
%! B = orvo_boxfilt (A, [3 5]);
%! padded = A([2 1:20 19], [3 2 1:30 29 28]);
%! assert (B, conv2 (padded, ones (3, 5) / 15, "valid"), 1e-12);
%!error <kernel size must be positive> orvo_boxfilt (ones (5), [0 3])
