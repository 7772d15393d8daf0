## orvo_inspect (A)
## orvo_inspect (A, WINDOW)
##
## Show A in the resizable window WINDOW (default "Inspect Window") and wait until a key is
## pressed in it, then close it. Fails without a reachable window system, as orvo_imshow.
##
## Example:
##   orvo_inspect (result);
##
## See also: orvo_imshow.
function orvo_inspect (A, window)
  if (nargin < 1 || nargin > 2)
    print_usage ();
  endif
  if (nargin < 2)
    window = [];
  endif
  __orvo_vision__ ("orvo_inspect", A, window);
endfunction

%!test
%! if (isempty (getenv ("DISPLAY")))
%!   fail ("orvo_inspect (ones (8))", "no window system is reachable for display windows");
%! endif
%!error <missing argument A> __orvo_vision__ ("orvo_inspect")
