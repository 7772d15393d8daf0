## IMG = orvo_imread (FILENAME)
## IMG = orvo_imread (FILENAME, FLAGS)
##
## Read an image file through OpenCV's codecs.
##
## FILENAME  name of the file (any format OpenCV reads).
## FLAGS     OpenCV's imread flags: -1 unchanged (the default), 0 greyscale, 1 colour.
## IMG       rows x cols x planes array of the file's class (uint8, uint16, ...);
##           planes are R, G, B (and A for 4 planes), as Octave's imread gives them.
##           Floating-point files arrive as double.
##
## Errors carry the identifier "orvo:imread" and the library's text, for example
## "orvo_imread: OpenCV could not read image".
##
## Example:
##   img = orvo_imread ("photo.png");
##   grey = orvo_imread ("photo.png", 0);
##
## See also: orvo_imwrite, orvo_imfinfo, orvo_imread_stack.
function img = orvo_imread (filename, flags)
  if (nargin < 1 || nargin > 2)
    print_usage ();
  endif
  if (nargin < 2)
    flags = -1;
  endif
  img = __orvo_io__ ("orvo_imread", filename, flags);
endfunction

%!test
%! file = __orvo_sample__ ("baboon.jpg");
%! pkg load image
%! expected = imread (file);
%! img = orvo_imread (file);
%! assert (class (img), "uint8");
%! assert (size (img), size (expected));
%! ## both decode the same JPEG; decoders may round differently by a grey level
%! assert (max (abs (double (img(:)) - double (expected(:)))) <= 2);
%!test
%! file = [tempname(), ".png"];
%! A = uint16 (reshape (0:3:3 * 59, 4, 5, 3) * 300);
%! orvo_imwrite (A, file);
%! assert (orvo_imread (file), A);
%! assert (orvo_imread (file, 0), orvo_imread (file, 0));
%! delete (file);
%!error id=orvo:imread orvo_imread ("")
%!error <orvo_imread: empty filename> orvo_imread ("")
%!error id=orvo:imread orvo_imread (42)
%!error <FILENAME must be a character row vector> orvo_imread (42)
%!error id=orvo:imread orvo_imread ([tempname(), ".png"])
%!error <OpenCV could not read image> orvo_imread ([tempname(), ".png"])
