## VOL = orvo_dicomread (FILENAME)
## [VOL, INFO] = orvo_dicomread (FILENAME, APPLY_RESCALE)
##
## Read an uncompressed DICOM file of single-sample grey frames (implicit or explicit VR
## little endian, explicit VR big endian; 8 or 16 bits allocated).
##
## VOL   Rows x Columns x frames doubles; VOL(r, c, k) is the pixel in row r, column c of
##       frame k (1-based, Octave's order). MONOCHROME1 is not inverted.
## APPLY_RESCALE  true (the default) gives value * RescaleSlope + RescaleIntercept, false
##       the stored values.
## INFO  struct of the file's attributes (rows, columns, frames, bits_allocated,
##       rescale_slope, pixel_spacing_row, modality, patient_name, ...); absent numbers are
##       NaN or their defaults, absent texts "".
##
## Example:
##   [vol, info] = orvo_dicomread ("ct.dcm");
##   imshow (vol(:, :, 1), []);
##
## See also: orvo_labelvol.
function [vol, info] = orvo_dicomread (filename, apply_rescale)
  if (nargin < 1 || nargin > 2)
    print_usage ();
  endif
  if (nargin < 2)
    apply_rescale = true;
  endif
  [vol, info] = __orvo_io__ ("orvo_dicomread", filename, double (logical (apply_rescale)));
endfunction

%!test
%! ## A small explicit-VR little-endian file written element by element.
%! function b = el (g, e, vr, v)
%!   if (ischar (v))
%!     if (mod (numel (v), 2)), v = [v, " "]; endif
%!     v = uint8 (v);
%!   else
%!     v = typecast (uint16 (v), "uint8");
%!   endif
%!   b = [typecast(uint16([g e]), "uint8"), uint8(vr), typecast(uint16(numel (v)), "uint8"), v];
%! endfunction
%! frames = uint16 (reshape (0:23, 3, 4, 2) * 10);
%! px = typecast (reshape (permute (frames, [2 1 3]), 1, []), "uint8");
%! data = [zeros(1, 128, "uint8"), uint8("DICM"), el(2, 16, "UI", "1.2.840.10008.1.2.1"), ...
%!         el(40, 2, "US", 1), el(40, 4, "CS", "MONOCHROME2"), el(40, 8, "IS", "2"), ...
%!         el(40, 16, "US", 3), el(40, 17, "US", 4), el(40, 256, "US", 16), el(40, 257, "US", 16), ...
%!         el(40, 258, "US", 15), el(40, 259, "US", 0), el(40, 4178, "DS", "-5"), el(40, 4179, "DS", "2"), ...
%!         typecast(uint16([32736 16]), "uint8"), uint8("OW"), uint8([0 0]), typecast(uint32(numel (px)), "uint8"), px];
%! file = [tempname(), ".dcm"];
%! fid = fopen (file, "wb"); fwrite (fid, data, "uint8"); fclose (fid);
%! [vol, info] = orvo_dicomread (file);
%! assert (vol, double (frames) * 2 - 5);
%! assert ([info.rows, info.columns, info.frames, info.rescale_applied], [3 4 2 1]);
%! assert (orvo_dicomread (file, false), double (frames));
%! delete (file);
%!error id=orvo:dicomread orvo_dicomread ("")
%!error <a DICOM filename is required> orvo_dicomread ("")
%!error id=orvo:dicomread orvo_dicomread ([tempname(), ".dcm"])
%!error <cannot open DICOM file> orvo_dicomread ([tempname(), ".dcm"])
