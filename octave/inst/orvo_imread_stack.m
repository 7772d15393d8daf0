## STACK = orvo_imread_stack (FILENAME)
## STACK = orvo_imread_stack (FILENAME, FLAGS)
##
## Read every page of a multipage file (for example TIFF) into one array.
##
## STACK is rows x cols x planes x pages of the file's class; planes are 1 (grey) or 3
## (R, G, B). All pages must share size, planes and class. FLAGS as for orvo_imread
## (default -1, unchanged).
##
## Example:
##   pages = orvo_imread_stack ("scan.tif");
##   first = pages(:, :, :, 1);
##
## See also: orvo_imread, orvo_imfinfo.
function stack = orvo_imread_stack (filename, flags)
  if (nargin < 1 || nargin > 2)
    print_usage ();
  endif
  if (nargin < 2)
    flags = -1;
  endif
  stack = __orvo_io__ ("orvo_imread_stack", filename, flags);
endfunction

%!test
%! pkg load image
%! file = [tempname(), ".tif"];
%! pages = uint8 (randi (255, 6, 7, 1, 3));
%! imwrite (pages, file);
%! stack = orvo_imread_stack (file);
%! assert (size (stack), [6 7 1 3]);
%! assert (stack, pages);
%! delete (file);
%!error id=orvo:imread_stack orvo_imread_stack ("")
%!error <empty filename> orvo_imread_stack ("")
