## B = orvo_gaussblur (A, KROWS, KCOLS)
## B = orvo_gaussblur (A, KROWS, KCOLS, SIGMA_X, SIGMA_Y)
##
## Gaussian blur of every plane of A with a KROWS x KCOLS kernel (both positive and odd).
##
## SIGMA_X is the standard deviation in pixels across a row (along the columns), SIGMA_Y
## down a column; SIGMA_Y 0 takes SIGMA_X, both 0 (the default) derive each from its kernel
## size. Borders are mirrored without repeating the edge pixel (Octave's "symmetric" padding
## repeats it: results differ within half a kernel of the border). B has A's size and class;
## single input gives double.
##
## Example:
##   B = orvo_gaussblur (orvo_imread ("photo.png"), 5, 5, 1.5, 1.5);
##
## See also: orvo_boxfilt, orvo_bilateral, orvo_gaussfilt3.
function B = orvo_gaussblur (A, krows, kcols, sigma_x, sigma_y)
  if (nargin != 3 && nargin != 4 && nargin != 5)
    print_usage ();
  endif
  if (nargin < 4)
    sigma_x = 0;
  endif
  if (nargin < 5)
    sigma_y = 0;
  endif
  B = __orvo_image__ ("orvo_gaussblur", A, krows, kcols, sigma_x, sigma_y);
endfunction

%!test
%! pkg load image
%! A = rand (40, 50, 3);
%! B = orvo_gaussblur (A, 5, 7, 1.5, 1.1);
%! K = fspecial ("gaussian", [5 1], 1.1) * fspecial ("gaussian", [1 7], 1.5);
%! for p = 1:3
%!   padded = A([3 2 1:40 39 38], [4 3 2 1:50 49 48 47], p);   # mirrored, edge not repeated
%!   assert (B(:, :, p), conv2 (padded, K, "valid"), 1e-12);
%! endfor
%!test
%! A = uint8 (magic (9));
%! assert (class (orvo_gaussblur (A, 3, 3)), "uint8");
%! assert (class (orvo_gaussblur (single (A), 3, 3)), "double");
%! assert (size (orvo_gaussblur (int16 (ones (4, 6, 4)), 3, 3)), [4 6 4]);
%!error id=orvo:gaussblur orvo_gaussblur (ones (9), 4, 5)
%!error <orvo_gaussblur: Gaussian kernel size must be positive and odd> orvo_gaussblur (ones (9), 4, 5)
%!error <Gaussian sigma values must be non-negative> orvo_gaussblur (ones (9), 3, 3, -1, 1)
%!error <KROWS must be a real whole number> orvo_gaussblur (ones (9), 3.5, 3)
%!error <invalid image input> orvo_gaussblur (zeros (0, 5), 3, 3)
%!error <A must be a real, full numeric or logical array> orvo_gaussblur (ones (5) + 1i, 3, 3)
%!error <A must be of class uint8, int8> orvo_gaussblur (int64 (ones (5)), 3, 3)
%!error <A must have at most 3 dimensions> orvo_gaussblur (ones (3, 3, 3, 2), 3, 3)
