## orvo_tracker_unload_all ()
##
## Discard every tracker; handles 1 to 3 become free again.
##
## Example:
##   orvo_tracker_unload_all ();
##
## See also: orvo_tracker_init.
function orvo_tracker_unload_all ()
  if (nargin != 0)
    print_usage ();
  endif
  __orvo_vision__ ("orvo_tracker_unload_all");
endfunction

%!test
%! orvo_tracker_unload_all ();
%! A = zeros (40, "uint8"); A(10:20, 10:20) = 255;
%! assert (orvo_tracker_init (A, [8 8 15 15], "mil"), 1);
%! orvo_tracker_unload_all ();
%! assert (orvo_tracker_init (A, [8 8 15 15], "mil"), 1);   # the slot was freed
%! orvo_tracker_unload_all ();
