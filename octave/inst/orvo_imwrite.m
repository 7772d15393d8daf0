## WRITTEN = orvo_imwrite (IMG, FILENAME)
## WRITTEN = orvo_imwrite (IMG, FILENAME, QUALITY)
##
## Write an image file through OpenCV's codecs; the format follows FILENAME's extension.
##
## IMG      rows x cols x planes array (planes R, G, B(, A)); its class is written as it is
##          where the format can hold it.
## QUALITY  JPEG quality (0 to 100) for .jpg files, PNG compression level 0 to 9 for .png
##          files (other values: OpenCV's default); ignored by other formats. Default -1.
## WRITTEN  true when the file was written, false when OpenCV declined the format or class.
##
## Example:
##   orvo_imwrite (uint8 (255 * rand (64, 64, 3)), "noise.png");
##
## See also: orvo_imread, orvo_have_writer.
function written = orvo_imwrite (img, filename, quality)
  if (nargin < 2 || nargin > 3)
    print_usage ();
  endif
  if (nargin < 3)
    quality = -1;
  endif
  written = __orvo_io__ ("orvo_imwrite", img, filename, quality);
endfunction

%!test
%! pkg load image
%! file = [tempname(), ".png"];
%! A = uint8 (reshape (1:60, 4, 5, 3));
%! assert (orvo_imwrite (A, file));
%! assert (imread (file), A);
%! delete (file);
%!test
%! file = [tempname(), ".jpg"];
%! assert (orvo_imwrite (uint8 (128 * ones (16, 16)), file, 95));
%! assert (abs (double (orvo_imread (file)) - 128) <= 1);
%! delete (file);
%!error id=orvo:imwrite orvo_imwrite (zeros (0, 3), [tempname(), ".png"])
%!error <empty image> orvo_imwrite (zeros (0, 3), [tempname(), ".png"])
%!error id=orvo:imwrite orvo_imwrite (ones (3), "")
%!error <empty filename> orvo_imwrite (ones (3), "")
