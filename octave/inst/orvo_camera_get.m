## VALUE = orvo_camera_get (H, PROPERTY)
##
## The capture property PROPERTY (a name as for orvo_video_get, or OpenCV's number) of
## camera H.
##
## Example:
##   w = orvo_camera_get (h, "width");
##
## See also: orvo_camera_set.
function value = orvo_camera_get (h, property)
  if (nargin != 2)
    print_usage ();
  endif
  value = __orvo_video__ ("orvo_camera_get", h, __orvo_capture_property__ (property));
endfunction

%!error <camera is not opened> orvo_camera_get (4, "width")
