## VOL = orvo_dicomread_series (FOLDER)
## VOL = orvo_dicomread_series (FILES)
## [VOL, INFO] = orvo_dicomread_series (..., NAME, VALUE, ...)
##
## Read one series of single-frame grey DICOM files (any transfer syntax of orvo_dicomread)
## into one volume: every DICOM image file in FOLDER (other files and a DICOMDIR are passed
## over), or the files of the cell array FILES (each must be a DICOM image). VOL is
## Rows x Columns x slices doubles; VOL(r, c, k) is the pixel in row r, column c of slice k,
## the slices in order along the slice normal (row direction x column direction of Image
## Orientation (Patient)) by Image Position (Patient), or by Instance Number when no slice has
## a position. Options:
##
## "SeriesUID"    the Series Instance UID to read when the input holds several series
##                (default "": the only series present; with several, the error lists them).
## "Rescale"      true (the default) stores value * RescaleSlope + RescaleIntercept of each
##                slice, false the stored values.
## "AllowUneven"  true reads a series whose slice gaps differ (default false: an error that
##                names the two files around the odd gap).
##
## INFO is a struct: slice_count; sorted_by ("position", "instance number" or "single
## slice"); uneven_spacing (logical); spacing_between_slices (mm: the mean gap along the
## normal, else Spacing Between Slices, else Slice Thickness, else NaN); pixel_spacing_row,
## pixel_spacing_column; orientation (1 x 6 direction cosines, rows then columns),
## slice_normal and first_position (1 x 3, mm, of slice 1; NaN when absent); first (the
## attributes of slice 1 as orvo_dicomread gives them, min_value and max_value over all
## slices).
##
## Example:
##   [vol, info] = orvo_dicomread_series ("study/series3");
##   voxel = [info.pixel_spacing_row, info.pixel_spacing_column, info.spacing_between_slices];
##
## See also: orvo_dicomread, orvo_dicomread_color, orvo_labelvol.
function [vol, info] = orvo_dicomread_series (source, varargin)
  if (nargin < 1 || mod (numel (varargin), 2) != 0)
    print_usage ();
  endif
  uid = "";
  rescale = true;
  uneven = false;
  for i = 1:2:numel (varargin)
    switch (lower (varargin{i}))
      case "seriesuid"
        uid = varargin{i + 1};
      case "rescale"
        rescale = varargin{i + 1};
      case "allowuneven"
        uneven = varargin{i + 1};
      otherwise
        error ("orvo:dicomread_series", "orvo_dicomread_series: unknown option %s", varargin{i});
    endswitch
  endfor
  [vol, info] = __orvo_io__ ("orvo_dicomread_series", source, uid, double (logical (rescale)), ...
                             double (logical (uneven)));
endfunction

%!function write_slice (file, series, instance, z, values)
%!  __orvo_dicom_file__ (file, {32, 14, "UI", series; 32, 19, "IS", sprintf("%d", instance);
%!                              32, 50, "DS", sprintf("10\\-20\\%g", z); 32, 55, "DS", "1\\0\\0\\0\\1\\0";
%!                              40, 2, "US", 1; 40, 4, "CS", "MONOCHROME2"; 40, 16, "US", rows(values);
%!                              40, 17, "US", columns(values); 40, 48, "DS", "0.7\\0.8";
%!                              40, 256, "US", 16; 40, 257, "US", 12; 40, 258, "US", 11; 40, 259, "US", 0;
%!                              40, 4178, "DS", "-1024"; 40, 4179, "DS", "2"}, uint16(values'));
%!endfunction
%!test
%! folder = tempname ();
%! mkdir (folder);
%! slices = randi ([0 4000], 3, 4, 4);
%! z = [5 -2.5 0 2.5];                           # slice k of the volume lies at -2.5 + 2.5 (k - 1)
%! ## written out of order, with instance numbers that disagree with the positions
%! for i = 1:4
%!   write_slice (fullfile (folder, sprintf ("im%d.dcm", i)), "1.2.3.4", 5 - i, z(i), slices(:, :, i));
%! endfor
%! fid = fopen (fullfile (folder, "notes.txt"), "w"); fputs (fid, "not DICOM"); fclose (fid);
%! [vol, info] = orvo_dicomread_series (folder);
%! [~, order] = sort (z);
%! assert (vol, slices(:, :, order) * 2 - 1024);
%! assert (info.slice_count, 4);
%! assert (info.sorted_by, "position");
%! assert (info.spacing_between_slices, 2.5, 1e-12);
%! assert ([info.pixel_spacing_row, info.pixel_spacing_column], [0.7 0.8]);
%! assert (info.first_position, [10 -20 -2.5]);
%! assert (info.slice_normal, [0 0 1]);
%! assert (info.orientation, [1 0 0 0 1 0]);
%! assert (info.first.series_instance_uid, "1.2.3.4");
%! assert (! info.uneven_spacing);
%! ## a list of files, stored values
%! files = fullfile (folder, {"im3.dcm", "im1.dcm", "im4.dcm"});
%! assert (orvo_dicomread_series (files, "Rescale", false), slices(:, :, [3 4 1]));
%! ## a second series in the folder: chosen by its UID, else the error lists both
%! write_slice (fullfile (folder, "other.dcm"), "1.2.3.5", 1, 0, slices(:, :, 1));
%! assert (orvo_dicomread_series (folder, "SeriesUID", "1.2.3.5"), slices(:, :, 1) * 2 - 1024);
%! try
%!   orvo_dicomread_series (folder);
%!   error ("no error");
%! catch err
%!   assert (err.identifier, "orvo:dicomread_series");
%!   assert (strncmp (err.message, "orvo_dicomread_series: the input holds 2 DICOM series", 53));
%! end_try_catch
%! ## a missing slice makes the gaps uneven
%! delete (fullfile (folder, "other.dcm"));
%! delete (fullfile (folder, "im4.dcm"));
%! try
%!   orvo_dicomread_series (folder);
%!   error ("no error");
%! catch err
%!   assert (! isempty (strfind (err.message, "DICOM series slice spacing is uneven")));
%! end_try_catch
%! [vol, info] = orvo_dicomread_series (folder, "AllowUneven", true);
%! assert (size (vol), [3 4 3]);
%! assert (info.uneven_spacing);
%! confirm_recursive_rmdir (false, "local");
%! rmdir (folder, "s");
%!error <cannot open DICOM folder> orvo_dicomread_series (tempname ())
%!error <give either a DICOM folder or a list of DICOM files> orvo_dicomread_series ("")
%!error <SOURCE must name at least one file> orvo_dicomread_series ({})
%!error <SOURCE must be a cell array of character row vectors> orvo_dicomread_series ({"a", 3})
%!error <unknown option> orvo_dicomread_series ("x", "Uid", "1")
