## H = orvo_video_list ()
##
## The video handles in use (readers and writers), in increasing order, as a row.
##
## Example:
##   for h = orvo_video_list (), orvo_video_close (h); endfor
##
## See also: orvo_video_open, orvo_video_close.
function h = orvo_video_list ()
  if (nargin != 0)
    print_usage ();
  endif
  h = __orvo_video__ ("orvo_video_list");
endfunction

%!test
%! orvo_video_close ();
%! assert (orvo_video_list (), zeros (1, 0));
%! a = orvo_video_open (__orvo_sample__ ("Megamind.avi"));
%! b = orvo_video_open (__orvo_sample__ ("Megamind.avi"));
%! assert (orvo_video_list (), [a b]);
%! orvo_video_close ();
%! assert (isempty (orvo_video_list ()));
