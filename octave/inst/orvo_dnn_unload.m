## orvo_dnn_unload (H)
## orvo_dnn_unload ()
##
## Free the registry slot H (a network or a super-resolution model), or every slot.
##
## Example:
##   orvo_dnn_unload (h);
##
## See also: orvo_dnn_load, orvo_dnn_superres_load.
function orvo_dnn_unload (h)
  if (nargin > 1)
    print_usage ();
  endif
  if (nargin == 0)
    __orvo_dnn__ ("orvo_dnn_unload");
  else
    __orvo_dnn__ ("orvo_dnn_unload", h);
  endif
endfunction

%!error <DNN handle out of range> orvo_dnn_unload (4)
%!test
%! orvo_dnn_unload ();
%! fail ("orvo_dnn_unload (1)", "DNN model is not loaded");
