## [H, WIDTH, HEIGHT] = orvo_camera_open (DEVICE)
## [H, WIDTH, HEIGHT] = orvo_camera_open (DEVICE, [WIDTH HEIGHT])
##
## Open camera DEVICE (0-based device index, as the platform numbers cameras), optionally
## asking for a frame size, and return its handle H (1 to 32) and the frame size it reports.
## The handle stays open until orvo_camera_close.
##
## Example:
##   h = orvo_camera_open (0); frame = orvo_camera_read (h); orvo_camera_close (h);
##
## See also: orvo_camera_read, orvo_camera_close.
function [h, width, height] = orvo_camera_open (device, sz)
  if (nargin < 1 || nargin > 2)
    print_usage ();
  endif
  if (nargin < 2)
    sz = [];
  endif
  [h, width, height] = __orvo_video__ ("orvo_camera_open", device, sz);
endfunction

%!error <cannot open camera> orvo_camera_open (97)
%!error <SIZE must be a real vector of 2 elements> orvo_camera_open (97, [640 480 3])
