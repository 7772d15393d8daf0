## orvo_camera_close (H)
## orvo_camera_close ()
##
## Close camera H, or every camera handle.
##
## Example:
##   orvo_camera_close ();
##
## See also: orvo_camera_open.
function orvo_camera_close (h)
  if (nargin > 1)
    print_usage ();
  endif
  if (nargin == 0)
    __orvo_video__ ("orvo_camera_close");
  else
    __orvo_video__ ("orvo_camera_close", h);
  endif
endfunction

%!test
%! orvo_camera_close ();
%! assert (isempty (orvo_camera_list ()));
%!error <camera is not opened> orvo_camera_close (2)
