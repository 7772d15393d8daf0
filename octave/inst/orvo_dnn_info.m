## INFO = orvo_dnn_info (H)
##
## Facts about network H: a struct with fields layers (the layer count), names and types
## (column cell arrays of the layer names and of the layer types, each type once) and
## outputs (the names of the unconnected outputs, usable as orvo_dnn_forward's Output).
##
## Example:
##   info = orvo_dnn_info (h); disp (info.outputs);
##
## See also: orvo_dnn_load, orvo_dnn_flops.
function info = orvo_dnn_info (h)
  if (nargin != 1)
    print_usage ();
  endif
  info.layers = __orvo_dnn__ ("orvo_dnn_info__count", h);
  info.names = __orvo_dnn__ ("orvo_dnn_info__names", h);
  info.types = __orvo_dnn__ ("orvo_dnn_info__types", h);
  info.outputs = __orvo_dnn__ ("orvo_dnn_info__outputs", h);
endfunction

%!test
%! orvo_dnn_unload ();
%! h = orvo_dnn_load (__orvo_model__ ("hello_world_float.tflite"));
%! info = orvo_dnn_info (h);
%! assert (info.layers >= 3);
%! assert (numel (info.names), info.layers);
%! assert (iscellstr (info.types) && iscellstr (info.outputs) && numel (info.outputs) == 1);
%! orvo_dnn_unload (h);
%!error <invalid DNN handle> orvo_dnn_info (2)
