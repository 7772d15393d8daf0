## H = orvo_video_open (FILENAME)
##
## Open a video file (any format OpenCV's FFmpeg back end reads; image sequences such as
## "frame_%03d.png") for reading and return its handle H, a plain integer 1 to 32. The handle
## stays open until orvo_video_close (H) or orvo_video_close () releases it; video and camera
## handles are separate tables.
##
## Example:
##   h = orvo_video_open ("clip.avi");
##   frame = orvo_video_read (h);
##   orvo_video_close (h);
##
## See also: orvo_video_read, orvo_video_info, orvo_video_close.
function h = orvo_video_open (filename)
  if (nargin != 1)
    print_usage ();
  endif
  h = __orvo_video__ ("orvo_video_open", filename);
endfunction

%!test
%! h = orvo_video_open (__orvo_sample__ ("Megamind.avi"));
%! assert (ismember (h, orvo_video_list ()));
%! frame = orvo_video_read (h);
%! assert (size (frame, 3), 3);
%! orvo_video_close (h);
%! assert (! ismember (h, orvo_video_list ()));
%!error <cannot open video file> orvo_video_open ([tempname(), ".avi"])
