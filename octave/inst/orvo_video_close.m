## orvo_video_close (H)
## orvo_video_close ()
##
## Close the video H (a writer's file is completed), or every video handle. A closed
## handle's number is handed out again by the next open.
##
## Example:
##   orvo_video_close (h);
##
## See also: orvo_video_open, orvo_video_create.
function orvo_video_close (h)
  if (nargin > 1)
    print_usage ();
  endif
  if (nargin == 0)
    __orvo_video__ ("orvo_video_close");
  else
    __orvo_video__ ("orvo_video_close", h);
  endif
endfunction

%!error <the video file is not opened> orvo_video_close (29)
%!error <video handle is out of range> orvo_video_close (33)
