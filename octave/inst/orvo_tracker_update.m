## BOX = orvo_tracker_update (H, A)
##
## Feed the next image A to the tracker H and return the box it reports,
## [x y width height] with the top-left pixel 1-based (also when it has lost the target).
##
## Example:
##   box = orvo_tracker_update (h, frame);
##
## See also: orvo_tracker_init.
function box = orvo_tracker_update (h, A)
  if (nargin != 2)
    print_usage ();
  endif
  box = __orvo_vision__ ("orvo_tracker_update", h, A);
endfunction

%!error <could not load tracker> orvo_tracker_update (3, ones (9))
%!error <H must be a real whole number> orvo_tracker_update (1.5, ones (9))
