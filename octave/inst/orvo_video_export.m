## orvo_video_export (H, INDEX, FILENAME)
##
## Write frame INDEX (1-based) of the video H to the image file FILENAME (format from its
## extension) as decoded.
##
## Example:
##   orvo_video_export (h, 25, "frame25.png");
##
## See also: orvo_video_read.
function orvo_video_export (h, index, filename)
  if (nargin != 3)
    print_usage ();
  endif
  __orvo_video__ ("orvo_video_export", h, index, filename);
endfunction

%!test
%! h = orvo_video_open (__orvo_sample__ ("Megamind.avi"));
%! file = [tempname(), ".png"];
%! orvo_video_export (h, 5, file);
%! assert (orvo_imread (file), orvo_video_read (h, 5));
%! orvo_video_close (h);
%! delete (file);
%!error <the video file is not opened for reading> orvo_video_export (31, 1, "a.png")
