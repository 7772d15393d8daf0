## B = orvo_imresize (A, SCALE)
## B = orvo_imresize (A, [ROWS COLS])
## B = orvo_imresize (..., METHOD)
##
## Resize A to ROWS x COLS (or round (SCALE * size)). METHOD: "nearest", "bilinear" (the
## default), "bicubic", "area" or "lanczos" (8 x 8). Pixel centres are aligned as in
## octave-image's imresize (a pixel spans one unit), so "nearest" at whole factors repeats
## pixels exactly as imresize does.
##
## Example:
##   half = orvo_imresize (img, 0.5, "area");
##
## See also: orvo_impyramid, orvo_imrotate.
function B = orvo_imresize (A, target, method)
  if (nargin < 2 || nargin > 3)
    print_usage ();
  endif
  if (nargin < 3)
    method = "bilinear";
  endif
  methods = {"nearest", "bilinear", "bicubic", "area", "lanczos"};
  code = find (strcmpi (method, methods)) - 1;
  if (isempty (code))
    error ("orvo:imresize", "orvo_imresize: METHOD must be one of %s", strjoin (methods, ", "));
  endif
  if (isscalar (target))
    target = round (target * [rows(A), columns(A)]);
  endif
  if (numel (target) != 2)
    error ("orvo:imresize", "orvo_imresize: the target must be a scale or [ROWS COLS]");
  endif
  B = __orvo_image__ ("orvo_imresize", A, target(1), target(2), code);
endfunction

%!test
%! pkg load image
%! A = uint8 (magic (6));
%! assert (orvo_imresize (A, 2, "nearest"), imresize (A, 2, "nearest"));
%! assert (size (orvo_imresize (rand (10, 20, 3), [5 7])), [5 7 3]);
%!test
%! A = ones (8, 8) * 7;
%! assert (orvo_imresize (A, [3 5], "area"), ones (3, 5) * 7, 1e-12);
%!error <METHOD must be one of> orvo_imresize (ones (4), 2, "cubic-spline")
%!error <target image size must be positive> orvo_imresize (ones (4), [0 3])
