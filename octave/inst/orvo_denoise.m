## B = orvo_denoise (A, H)
## B = orvo_denoise (A, H, H_COLOR, TEMPLATE_WINDOW, SEARCH_WINDOW)
##
## Non-local-means denoising of a uint8 grey or RGB image: H is the strength for lightness,
## H_COLOR for colour (default H; it must be positive for grey images too), TEMPLATE_WINDOW
## and SEARCH_WINDOW odd window sizes in pixels (defaults 7 and 21).
##
## Example:
##   clean = orvo_denoise (noisy, 10);
##
## See also: orvo_bilateral, orvo_medfilt2.
function B = orvo_denoise (A, h, h_color, template_window, search_window)
  if (nargin != 2 && nargin != 5)
    print_usage ();
  endif
  if (nargin == 2)
    h_color = h; template_window = 7; search_window = 21;
  endif
  B = __orvo_image__ ("orvo_denoise", A, h, h_color, template_window, search_window);
endfunction

%!test
%! clean = uint8 (repmat (linspace (50, 200, 40), 40, 1));
%! noisy = uint8 (double (clean) + 12 * randn (40));
%! B = orvo_denoise (noisy, 15);
%! err = @(X) mean (abs (double (X(:)) - double (clean(:))));
%! assert (err (B) < err (noisy));
%!error <denoise currently supports uint8 images> orvo_denoise (ones (8), 3)
