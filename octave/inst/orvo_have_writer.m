## TF = orvo_have_writer (FILENAME)
##
## True when OpenCV can write files of FILENAME's format (chosen by its extension).
##
## Example:
##   orvo_have_writer ("out.png")   # true
##
## See also: orvo_have_reader, orvo_imwrite.
function tf = orvo_have_writer (filename)
  if (nargin != 1)
    print_usage ();
  endif
  tf = __orvo_io__ ("orvo_have_writer", filename);
endfunction

%!assert (orvo_have_writer ("a.png"))
%!assert (! orvo_have_writer ("a.unknown-format"))
%!error id=orvo:have_writer orvo_have_writer ("")
%!error <empty filename> orvo_have_writer ("")
