## H = orvo_video_create (FILENAME, [WIDTH HEIGHT], FPS)
## H = orvo_video_create (FILENAME, [WIDTH HEIGHT], FPS, FOURCC)
##
## Create a video file for colour frames of WIDTH x HEIGHT pixels at FPS frames per second
## with the four-character codec FOURCC (default "MJPG"; or its number, the characters
## packed low byte first as OpenCV packs them) and return its handle H (1 to 32).
## Add frames with orvo_video_write; orvo_video_close (H) completes the file.
##
## Example:
##   h = orvo_video_create ("out.avi", [320 240], 25);
##   orvo_video_write (h, frame); orvo_video_close (h);
##
## See also: orvo_video_write, orvo_video_close.
function h = orvo_video_create (filename, sz, fps, fourcc)
  if (nargin < 3 || nargin > 4 || numel (sz) != 2)
    print_usage ();
  endif
  if (nargin < 4)
    fourcc = "MJPG";
  endif
  h = __orvo_video__ ("orvo_video_create", filename, sz(1), sz(2), fps, fourcc);
endfunction

%!test
%! file = [tempname(), ".avi"];
%! h = orvo_video_create (file, [64 48], 10);
%! for k = 1:5
%!   orvo_video_write (h, uint8 (40 * k * ones (48, 64, 3)));
%! endfor
%! orvo_video_close (h);
%! info = orvo_video_info (file);
%! assert ([info.Width, info.Height, info.FrameCount], [64 48 5]);
%! r = orvo_video_open (file);
%! third = orvo_video_read (r, 3);
%! assert (abs (mean (double (third(:))) - 120) < 4);
%! orvo_video_close (r);
%! delete (file);
%!test
%! file = [tempname(), ".avi"];
%! h = orvo_video_create (file, [32 32], 5, double ("MJPG") * 256 .^ (0:3)');
%! orvo_video_write (h, uint8 (ones (32, 32, 3)));
%! orvo_video_close (h);
%! assert (orvo_video_info (file).FrameCount, 1);
%! delete (file);
%!error <fourcc must contain at least four characters> orvo_video_create ([tempname(), ".avi"], [64 48], 10, "MJ")
%!error <invalid video writer input> orvo_video_create ([tempname(), ".avi"], [0 48], 10)
