## orvo_camera_set (H, PROPERTY, VALUE)
##
## Set the capture property PROPERTY (a name as for orvo_video_get, or OpenCV's number) of
## camera H.
##
## Example:
##   orvo_camera_set (h, "fps", 15);
##
## See also: orvo_camera_get.
function orvo_camera_set (h, property, value)
  if (nargin != 3)
    print_usage ();
  endif
  __orvo_video__ ("orvo_camera_set", h, __orvo_capture_property__ (property), value);
endfunction

%!error <camera is not opened> orvo_camera_set (4, "fps", 10)
