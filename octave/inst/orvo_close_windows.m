## orvo_close_windows ()
## orvo_close_windows (WINDOW)
##
## Close the display window WINDOW, or every window. Does nothing without a window system.
##
## Example:
##   orvo_close_windows ();
##
## See also: orvo_imshow.
function orvo_close_windows (window)
  if (nargin > 1)
    print_usage ();
  endif
  if (nargin < 1)
    window = [];
  endif
  __orvo_vision__ ("orvo_close_windows", window);
endfunction

%!test
%! orvo_close_windows ();      # no window is open: nothing to do, no error
%!error <WINDOW must be a character row vector> orvo_close_windows (3)
