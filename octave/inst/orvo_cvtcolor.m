## B = orvo_cvtcolor (A, CONVERSION)
##
## Colour space conversion. CONVERSION is one of "rgb2gray", "rgb2lab", "bgr2lab",
## "rgb2hsv", "hsv2rgb", "rgb2ycrcb", "ycrcb2rgb", "lab2rgb", "gray2rgb", "rgb2hls",
## "hls2rgb", "rgb2xyz", "xyz2rgb", "rgb2luv", "luv2rgb", "rgb2yuv", "yuv2rgb".
## A: uint8, uint16, single or double (computed as single), 3 planes (1 for "gray2rgb").
## Values follow OpenCV's ranges, which differ from Octave's: for uint8 HSV, H is 0..180;
## for floating point, H is in degrees 0..360 and S, V in 0..1 (Octave's rgb2hsv gives H in
## 0..1). Grey weights are 0.299, 0.587, 0.114 (Octave's rgb2gray uses 0.298936, 0.587043,
## 0.114021). Floating-point results are double.
##
## Example:
##   hsv = orvo_cvtcolor (im2single (img), "rgb2hsv");
##
## See also: orvo_imread.
function B = orvo_cvtcolor (A, conversion)
  if (nargin != 2)
    print_usage ();
  endif
  codes = {"rgb2gray", "rgb2lab", "bgr2lab", "rgb2hsv", "hsv2rgb", "rgb2ycrcb", "ycrcb2rgb", ...
           "lab2rgb", "gray2rgb", "rgb2hls", "hls2rgb", "rgb2xyz", "xyz2rgb", "rgb2luv", ...
           "luv2rgb", "rgb2yuv", "yuv2rgb"};
  code = find (strcmpi (conversion, codes)) - 1;
  if (isempty (code))
    error ("orvo:cvtcolor", "orvo_cvtcolor: CONVERSION must be one of %s", strjoin (codes, ", "));
  endif
  B = __orvo_image__ ("orvo_cvtcolor", A, code);
endfunction

%!test
%! pkg load image
%! A = uint8 (randi (255, 20, 30, 3));
%! assert (abs (double (orvo_cvtcolor (A, "rgb2gray")) - double (rgb2gray (A))) <= 1);
%!test
%! pkg load image
%! A = rand (10, 12, 3);
%! hsv = orvo_cvtcolor (A, "rgb2hsv");
%! ref = rgb2hsv (A);
%! assert (hsv(:, :, 1) / 360, ref(:, :, 1), 1e-4);
%! assert (hsv(:, :, 2:3), ref(:, :, 2:3), 1e-5);
%! assert (orvo_cvtcolor (orvo_cvtcolor (A, "rgb2hsv"), "hsv2rgb"), A, 1e-5);
%!error <CONVERSION must be one of> orvo_cvtcolor (ones (3, 3, 3), "rgb2cmyk")
%!error <color conversion requires a 3-channel image> orvo_cvtcolor (ones (3, 3), "rgb2hsv")
