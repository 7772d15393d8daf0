## H = orvo_dnn_load (MODEL)
## H = orvo_dnn_load (MODEL, CONFIG, TYPE)
##
## Load a network into the lowest free of the three registry slots and return its handle H
## (1 to 3, a plain integer) until orvo_dnn_unload releases it. TYPE: "auto" (the default:
## .onnx files as ONNX, .tflite files as TFLite), "onnx" or "tflite". CONFIG is unused by
## these formats (default "").
##
## Example:
##   h = orvo_dnn_load ("face_detection_short_range.tflite");
##   out = orvo_dnn_forward (h, img, "Size", [128 128], "Scale", 1/127.5, "Mean", [127.5 127.5 127.5]);
##   orvo_dnn_unload (h);
##
## See also: orvo_dnn_forward, orvo_dnn_info, orvo_dnn_unload.
function h = orvo_dnn_load (model, config, type)
  if (nargin != 1 && nargin != 3)
    print_usage ();
  endif
  if (nargin == 1)
    config = ""; type = "auto";
  endif
  codes = struct ("auto", 0, "onnx", 4, "tflite", 6);
  if (! ischar (type) || ! isfield (codes, lower (type)))
    error ("orvo:dnn_load", "orvo_dnn_load: TYPE must be \"auto\", \"onnx\" or \"tflite\"");
  endif
  h = __orvo_dnn__ ("orvo_dnn_load", model, config, codes.(lower (type)));
endfunction

%!test
%! orvo_dnn_unload ();
%! h = orvo_dnn_load (__orvo_model__ ("hello_world_float.tflite"));
%! assert (h, 1);
%! assert (orvo_dnn_list (), 1);
%! orvo_dnn_unload (h);
%! assert (isempty (orvo_dnn_list ()));
%!error <could not open TFLite file> orvo_dnn_load ([tempname(), ".tflite"])
%!error <TYPE must be> orvo_dnn_load ("a.pb", "", "caffe")
