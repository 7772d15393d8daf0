## orvo_dnn_backend (H, BACKEND, TARGET)
##
## Set OpenCV's computation backend and target of network H (cv::dnn::Backend and
## cv::dnn::Target numbers, passed unchanged; 0, 0 is the default). A pair this build cannot
## run fails at the next forward pass.
##
## Example:
##   orvo_dnn_backend (h, 3, 0);   # OpenCV's own backend on the CPU
##
## See also: orvo_dnn_forward.
function orvo_dnn_backend (h, backend, target)
  if (nargin != 3)
    print_usage ();
  endif
  __orvo_dnn__ ("orvo_dnn_backend", h, backend, target);
endfunction

%!test
%! orvo_dnn_unload ();
%! h = orvo_dnn_load (__orvo_model__ ("hello_world_float.tflite"));
%! orvo_dnn_backend (h, 3, 0);
%! assert (orvo_dnn_forward (h, single (0.5)), sin (0.5), 0.1);
%! orvo_dnn_unload (h);
%!error <invalid DNN handle> orvo_dnn_backend (1, 3, 0)
