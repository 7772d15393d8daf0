## H = orvo_camera_list ()
##
## The camera handles in use, in increasing order, as a row.
##
## Example:
##   open = orvo_camera_list ();
##
## See also: orvo_camera_open.
function h = orvo_camera_list ()
  if (nargin != 0)
    print_usage ();
  endif
  h = __orvo_video__ ("orvo_camera_list");
endfunction

%!assert (orvo_camera_list (), zeros (1, 0))
