## H = orvo_dnn_list ()
##
## The handles of the loaded networks (super-resolution models are not listed), in slot
## order, as a row.
##
## Example:
##   loaded = orvo_dnn_list ();
##
## See also: orvo_dnn_load, orvo_dnn_unload.
function h = orvo_dnn_list ()
  if (nargin != 0)
    print_usage ();
  endif
  h = __orvo_dnn__ ("orvo_dnn_list");
endfunction

%!test
%! orvo_dnn_unload ();
%! assert (orvo_dnn_list (), zeros (1, 0));
