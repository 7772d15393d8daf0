## IMG = orvo_dicomread_color (FILENAME)
## [IMG, INFO] = orvo_dicomread_color (FILENAME)
##
## Read a three-sample colour DICOM file (ultrasound, secondary capture, endoscopy, ...):
## IMG is Rows x Columns x 3 x frames, planes R, G, B, uint8 for 8 bits allocated and uint16
## for 16; IMG(r, c, :, k) is the pixel in row r, column c of frame k (1-based). RGB and the
## YBR interpretations (YBR_FULL, YBR_FULL_422 converted by the standard's equations,
## YBR_ICT and YBR_RCT of JPEG 2000), planar configuration 0 or 1, and the transfer syntaxes
## of orvo_dicomread. INFO is the struct of orvo_dicomread; its min_value and max_value are
## the stored samples before any YBR conversion. Grey files are refused: read them with
## orvo_dicomread.
##
## Example:
##   [img, info] = orvo_dicomread_color ("us.dcm");
##   imshow (img(:, :, :, 1));
##
## See also: orvo_dicomread, orvo_dicomread_series.
function [img, info] = orvo_dicomread_color (filename)
  if (nargin != 1)
    print_usage ();
  endif
  [img, info] = __orvo_io__ ("orvo_dicomread_color", filename);
endfunction

%!function file = colour_file (photometric, planar, samples, rows, cols, frames)
%!  file = [tempname(), ".dcm"];
%!  bits = 8 * (1 + isa (samples, "uint16"));
%!  __orvo_dicom_file__ (file, {40, 2, "US", 3; 40, 4, "CS", photometric; 40, 6, "US", planar;
%!                              40, 8, "IS", sprintf("%d", frames); 40, 16, "US", rows; 40, 17, "US", cols;
%!                              40, 256, "US", bits; 40, 257, "US", bits; 40, 258, "US", bits - 1;
%!                              40, 259, "US", 0}, samples);
%!endfunction
%!test
%! rgb = uint8 (randi ([0 255], 5, 6, 3, 2));
%! ## planar configuration 0: R G B of each pixel, row by row; 1: each frame's planes in turn
%! f0 = colour_file ("RGB", 0, permute (rgb, [3 2 1 4]), 5, 6, 2);
%! f1 = colour_file ("RGB", 1, permute (rgb, [2 1 3 4]), 5, 6, 2);
%! [img, info] = orvo_dicomread_color (f0);
%! assert (img, rgb);
%! assert ([info.rows, info.columns, info.frames, info.samples_per_pixel], [5 6 2 3]);
%! assert (info.photometric_interpretation, "RGB");
%! assert (orvo_dicomread_color (f1), rgb);
%! deep = uint16 (randi ([0 65535], 3, 4, 3));
%! f16 = colour_file ("RGB", 0, permute (deep, [3 2 1]), 3, 4, 1);
%! assert (orvo_dicomread_color (f16), deep);
%! delete (f0); delete (f1); delete (f16);
%!test
%! ## YBR_FULL by the standard's equations, rounded and held to 0..255
%! ybr = uint8 (randi ([0 255], 4, 4, 3));
%! f = colour_file ("YBR_FULL", 0, permute (ybr, [3 2 1]), 4, 4, 1);
%! Y = double (ybr(:, :, 1)); Cb = double (ybr(:, :, 2)) - 128; Cr = double (ybr(:, :, 3)) - 128;
%! ref = uint8 (cat (3, Y + 1.402 * Cr, Y - 0.344136 * Cb - 0.714136 * Cr, Y + 1.772 * Cb));
%! assert (orvo_dicomread_color (f), ref);
%! delete (f);
%!test
%! f = [tempname(), ".dcm"];
%! __orvo_dicom_file__ (f, {40, 2, "US", 1; 40, 4, "CS", "MONOCHROME2"; 40, 16, "US", 2; 40, 17, "US", 2;
%!                          40, 256, "US", 8; 40, 257, "US", 8; 40, 258, "US", 7; 40, 259, "US", 0}, uint8 (1:4));
%! assert (orvo_dicomread (f), [1 2; 3 4]);   # samples run along the rows
%! try
%!   orvo_dicomread_color (f);
%!   error ("no error");
%! catch err
%!   assert (err.identifier, "orvo:dicomread_color");
%!   assert (err.message, "orvo_dicomread_color: the DICOM colour reader needs three samples per pixel");
%! end_try_catch
%! delete (f);
%!error <cannot open DICOM file> orvo_dicomread_color ([tempname(), ".dcm"])
