## INFO = orvo_imfinfo (FILENAME)
## INFO = orvo_imfinfo (FILENAME, FLAGS)
##
## Properties of an image file as OpenCV decodes it with FLAGS (default -1, unchanged).
##
## INFO is a struct with fields Width (columns), Height (rows), Channels, Class (the decoded
## class: "uint8", "uint16", "single", ...; single files are read as double by
## orvo_imread) and Pages.
##
## Example:
##   info = orvo_imfinfo ("photo.png");
##   printf ("%d x %d, %d planes\n", info.Height, info.Width, info.Channels);
##
## See also: orvo_imread.
function info = orvo_imfinfo (filename, flags)
  if (nargin < 1 || nargin > 2)
    print_usage ();
  endif
  if (nargin < 2)
    flags = -1;
  endif
  info = __orvo_io__ ("orvo_imfinfo", filename, flags);
endfunction

%!test
%! file = [tempname(), ".png"];
%! orvo_imwrite (zeros (5, 8, 3, "uint16"), file);
%! info = orvo_imfinfo (file);
%! assert ([info.Width, info.Height, info.Channels, info.Pages], [8 5 3 1]);
%! assert (info.Class, "uint16");
%! info = orvo_imfinfo (file, 0);
%! assert ([info.Channels, info.Pages], [1 1]);
%! assert (info.Class, "uint8");
%! delete (file);
%!error id=orvo:imfinfo orvo_imfinfo ("")
%!error <empty filename> orvo_imfinfo ("")
