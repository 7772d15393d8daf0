## KEY = orvo_imshow (A)
## KEY = orvo_imshow (A, WINDOW)
##
## Show A (1, 3 (R, G, B) or 4 planes) in the OpenCV window WINDOW (default
## "Display Window") and return at once. With an output, window events are processed for
## 1 ms and KEY is true when a key was pressed then. Without a reachable window system (an X
## server) the call fails with "no window system is reachable for display windows".
##
## Example:
##   orvo_imshow (img, "preview");
##
## See also: orvo_inspect, orvo_close_windows.
function key = orvo_imshow (A, window)
  if (nargin < 1 || nargin > 2)
    print_usage ();
  endif
  if (nargin < 2)
    window = [];
  endif
  key = __orvo_vision__ ("orvo_imshow", A, window, double (nargout > 0));
endfunction

%!test
%! if (isempty (getenv ("DISPLAY")))
%!   fail ("orvo_imshow (ones (8))", "no window system is reachable for display windows");
%! else
%!   assert (! orvo_imshow (uint8 (ones (8)), "orvo test"));
%!   orvo_close_windows ("orvo test");
%! endif
