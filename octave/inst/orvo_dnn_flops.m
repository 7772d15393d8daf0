## F = orvo_dnn_flops (H, [WIDTH HEIGHT CHANNELS])
##
## Floating-point operations of one forward pass of network H on a 1 x CHANNELS x HEIGHT x
## WIDTH input.
##
## Example:
##   f = orvo_dnn_flops (h, [224 224 3]);
##
## See also: orvo_dnn_info.
function F = orvo_dnn_flops (h, shape)
  if (nargin != 2 || numel (shape) != 3)
    print_usage ();
  endif
  F = __orvo_dnn__ ("orvo_dnn_flops", h, shape(1), shape(2), shape(3));
endfunction

%!test
%! orvo_dnn_unload ();
%! h = orvo_dnn_load (__orvo_model__ ("hello_world_float.tflite"));
%! assert (orvo_dnn_flops (h, [1 1 1]) > 0);
%! fail ("orvo_dnn_flops (h, [0 1 1])", "DNN input width, height, and channels must be positive");
%! orvo_dnn_unload (h);
