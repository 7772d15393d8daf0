## FRAME = orvo_video_read (H)
## FRAME = orvo_video_read (H, INDEX)
##
## Read the next frame of the video H, or frame INDEX (1-based) after seeking to it. FRAME
## keeps what the back end decodes (usually uint8 R, G, B).
##
## Example:
##   first = orvo_video_read (h, 1);
##
## See also: orvo_video_open, orvo_video_get.
function frame = orvo_video_read (h, index)
  if (nargin < 1 || nargin > 2)
    print_usage ();
  endif
  if (nargin < 2)
    frame = __orvo_video__ ("orvo_video_read", h, 1, 0);
  else
    frame = __orvo_video__ ("orvo_video_read", h, index, 1);
  endif
endfunction

%!test
%! h = orvo_video_open (__orvo_sample__ ("Megamind.avi"));
%! a = orvo_video_read (h, 10);
%! orvo_video_read (h, 1);
%! assert (orvo_video_read (h, 10), a);
%! assert (orvo_video_get (h, 1), 10);    # position: frames read so far
%! fail ("orvo_video_read (h, 0)", "the frame index should be >= 1");
%! orvo_video_close (h);
%!error <the video file is not opened> orvo_video_read (32)
