## H = orvo_tracker_init (A, BOX)
## H = orvo_tracker_init (A, BOX, TYPE)
##
## Start a tracker on the image A and the box BOX = [x y width height] (top-left pixel
## 1-based) and keep it under the handle H (1 to 3, a plain integer). TYPE: "csrt", "kcf"
## (the default), "boosting", "mil", "tld", "medianflow" or "mosse". Trackers live until
## orvo_tracker_unload_all; images of any class are saturated to 8 bits.
##
## Example:
##   h = orvo_tracker_init (frame1, [50 40 30 30], "csrt");
##   box = orvo_tracker_update (h, frame2);
##
## See also: orvo_tracker_update, orvo_tracker_unload_all.
function h = orvo_tracker_init (A, box, type)
  if (nargin < 2 || nargin > 3)
    print_usage ();
  endif
  if (nargin < 3)
    type = "kcf";
  endif
  code = find (strcmpi (type, {"csrt", "kcf", "boosting", "mil", "tld", "medianflow", "mosse"}));
  if (isempty (code))
    error ("orvo:tracker_init", "orvo_tracker_init: unknown TYPE %s", type);
  endif
  h = __orvo_vision__ ("orvo_tracker_init", A, box, code);
endfunction

%!test
%! orvo_tracker_unload_all ();
%! frame = @(x) uint8 (255 * (abs ((1:120)' - 60) <= 10 & abs ((1:160) - x) <= 10));
%! h = orvo_tracker_init (frame (50), [40 50 21 21], "csrt");
%! assert (h, 1);
%! box = orvo_tracker_update (h, frame (54));
%! assert (box(1), 44, 2);
%! assert (box(2), 50, 2);
%! orvo_tracker_unload_all ();
%!error <unknown TYPE> orvo_tracker_init (ones (9), [1 1 3 3], "goturn")
%!error <tracker bounding box must have positive width and height> orvo_tracker_init (ones (9), [1 1 0 3])
