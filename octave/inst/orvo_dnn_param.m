## P = orvo_dnn_param (H, LAYER, INDEX)
##
## Learned parameters of a layer. This build's graph engine does not expose them: the call
## always fails with the library's text (after checking H and LAYER).
##
## Example:
##   try, orvo_dnn_param (h, "conv1", 1); catch err, disp (err.message); end
##
## See also: orvo_dnn_info.
function P = orvo_dnn_param (h, layer, index)
  if (nargin != 3)
    print_usage ();
  endif
  P = __orvo_dnn__ ("orvo_dnn_param", h, layer, index - 1);
endfunction

%!test
%! orvo_dnn_unload ();
%! h = orvo_dnn_load (__orvo_model__ ("hello_world_float.tflite"));
%! fail ("orvo_dnn_param (h, orvo_dnn_info (h).names{1}, 1)", "does not expose learned layer parameters");
%! fail ("orvo_dnn_param (h, \"\", 1)", "missing DNN layer name");
%! orvo_dnn_unload (h);
