## INFO = orvo_video_info (FILENAME)
##
## Frame count, size and frame rate of a video file, opened only for this call: a struct
## with fields FrameCount (as the back end reports it; may be an estimate), Width, Height
## (pixels) and FrameRate.
##
## Example:
##   info = orvo_video_info ("clip.avi");
##
## See also: orvo_video_open.
function info = orvo_video_info (filename)
  if (nargin != 1)
    print_usage ();
  endif
  info = __orvo_video__ ("orvo_video_info", filename);
endfunction

%!test
%! info = orvo_video_info (__orvo_sample__ ("Megamind.avi"));
%! assert (info.Width > 0 && info.Height > 0 && info.FrameCount > 0 && info.FrameRate > 0);
%!error <cannot open video file> orvo_video_info ([tempname(), ".avi"])
