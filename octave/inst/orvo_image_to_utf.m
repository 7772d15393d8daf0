## TEXT = orvo_image_to_utf (A)
##
## Render the uint8 image A as UTF-8 text: pixels row by row, each pixel's samples in the
## order R, G, B for 3 planes, A, R, G, B for 4, the sample for 1; a sample v becomes the
## character of code point v (0 becomes 1). TEXT is a char row holding the UTF-8 bytes.
##
## Example:
##   t = orvo_image_to_utf (uint8 ([65 200]));   # "A" then U+00C8: 3 bytes
##
## See also: orvo_imwrite.
function text = orvo_image_to_utf (A)
  if (nargin != 1)
    print_usage ();
  endif
  text = char (__orvo_vision__ ("orvo_image_to_utf", A));
endfunction

%!assert (double (orvo_image_to_utf (uint8 ([65 200]))), [65 195 136])
%!assert (double (orvo_image_to_utf (uint8 ([0; 66]))), [1 66])
%!error <mat2utfimg requires a uint8 image> orvo_image_to_utf (ones (2))
