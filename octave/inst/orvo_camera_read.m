## FRAME = orvo_camera_read (H)
##
## Grab one frame of camera H (as decoded; colour as R, G, B).
##
## Example:
##   frame = orvo_camera_read (h);
##
## See also: orvo_camera_open.
function frame = orvo_camera_read (h)
  if (nargin != 1)
    print_usage ();
  endif
  frame = __orvo_video__ ("orvo_camera_read", h);
endfunction

%!error <camera is not opened> orvo_camera_read (5)
%!error <camera handle is out of range> orvo_camera_read (0)
