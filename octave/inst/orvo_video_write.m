## orvo_video_write (H, FRAME)
##
## Append FRAME (uint8; 1, 3 (R, G, B) or 4 planes, alpha dropped) to the video being written
## under H; a frame of another size is resized to the video's.
##
## Example:
##   orvo_video_write (h, frame);
##
## See also: orvo_video_create.
function orvo_video_write (h, frame)
  if (nargin != 2)
    print_usage ();
  endif
  __orvo_video__ ("orvo_video_write", h, frame);
endfunction

%!error <video handle is out of range> orvo_video_write (0, uint8 (ones (4)))
%!test
%! file = [tempname(), ".avi"];
%! h = orvo_video_create (file, [32 32], 5);
%! fail ("orvo_video_write (h, ones (32))", "the input image must be UINT8");
%! orvo_video_write (h, uint8 (ones (16, 16)));   # resized to the video's size
%! orvo_video_close (h);
%! delete (file);
