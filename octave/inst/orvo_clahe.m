## B = orvo_clahe (A)
## B = orvo_clahe (A, CLIP_LIMIT)
##
## Contrast-limited adaptive histogram equalisation on an 8 x 8 grid of tiles; CLIP_LIMIT as
## OpenCV counts it (default 2; 0 or less: no clipping). Grey uint8 and uint16 images keep
## their class; other grey classes are converted to uint8 (saturating). RGB images are
## converted to uint8 and only their L* lightness is equalised.
##
## Example:
##   B = orvo_clahe (grey, 3);
##
## See also: orvo_denoise.
function B = orvo_clahe (A, clip_limit)
  if (nargin < 1 || nargin > 2)
    print_usage ();
  endif
  if (nargin < 2)
    clip_limit = 2;
  endif
  B = __orvo_image__ ("orvo_clahe", A, clip_limit);
endfunction

%!test
%! A = uint8 (100 + round (20 * rand (64, 64)));
%! B = orvo_clahe (A, 4);
%! assert (class (B), "uint8");
%! assert (std (double (B(:))) > std (double (A(:))));   # contrast is stretched
%!error <adaptive histogram equalization requires a single-channel or RGB image> orvo_clahe (ones (8, 8, 2))
