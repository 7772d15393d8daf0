## orvo_video_set (H, PROPERTY, VALUE)
##
## Set the capture property PROPERTY (a name as for orvo_video_get, or OpenCV's number) of
## the video H; for example "position" seeks to the 0-based frame VALUE.
##
## Example:
##   orvo_video_set (h, "position", 0);   # back to the start
##
## See also: orvo_video_get.
function orvo_video_set (h, property, value)
  if (nargin != 3)
    print_usage ();
  endif
  __orvo_video__ ("orvo_video_set", h, __orvo_capture_property__ (property), value);
endfunction

%!test
%! h = orvo_video_open (__orvo_sample__ ("Megamind.avi"));
%! orvo_video_set (h, "position", 7);
%! assert (orvo_video_read (h), orvo_video_read (h, 8));
%! orvo_video_close (h);
%!error <the opened file is not a readable video capture> orvo_video_set (30, 1, 0)
