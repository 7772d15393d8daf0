## TF = orvo_have_reader (FILENAME)
##
## True when OpenCV can read the file FILENAME (it inspects the file's signature).
##
## Example:
##   if (orvo_have_reader ("scan.tif")) img = orvo_imread ("scan.tif"); endif
##
## See also: orvo_have_writer, orvo_imread.
function tf = orvo_have_reader (filename)
  if (nargin != 1)
    print_usage ();
  endif
  tf = __orvo_io__ ("orvo_have_reader", filename);
endfunction

%!test
%! assert (orvo_have_reader (__orvo_sample__ ("baboon.jpg")));
%! file = [tempname(), ".png"];
%! fid = fopen (file, "w"); fputs (fid, "not an image"); fclose (fid);
%! assert (! orvo_have_reader (file));
%! delete (file);
%!error id=orvo:have_reader orvo_have_reader ("")
%!error <empty filename> orvo_have_reader ("")
