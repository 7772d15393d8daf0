## VALUE = orvo_video_get (H, PROPERTY)
##
## The capture property PROPERTY of the video H: a name ("position" (0-based index of the
## next frame), "width", "height", "fps", "frame-count") or OpenCV's property number.
##
## Example:
##   n = orvo_video_get (h, "frame-count");
##
## See also: orvo_video_set, orvo_video_info.
function value = orvo_video_get (h, property)
  if (nargin != 2)
    print_usage ();
  endif
  value = __orvo_video__ ("orvo_video_get", h, __orvo_capture_property__ (property));
endfunction

%!test
%! h = orvo_video_open (__orvo_sample__ ("Megamind.avi"));
%! info = orvo_video_info (__orvo_sample__ ("Megamind.avi"));
%! assert ([orvo_video_get(h, "width"), orvo_video_get(h, "height")], [info.Width, info.Height]);
%! assert (orvo_video_get (h, 3), info.Width);
%! orvo_video_close (h);
%!error <unknown PROPERTY> orvo_video_get (1, "zoom level")
